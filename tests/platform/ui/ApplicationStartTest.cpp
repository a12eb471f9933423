#include <QGuiApplication>
#include <thread>

#include "platform/MessageBox.h"
#include "platform/WindowMessage.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/QtMessageBox.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace {

constexpr UINT WM_ANSWER = WM_USER + 1;

class CAnswering : public CDialog {
 protected:
  LRESULT OnAnswer(WPARAM wParam, LPARAM) { return static_cast<LRESULT>(wParam) + 1; }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CAnswering, CDialog)
  ON_MESSAGE(WM_ANSWER, &CAnswering::OnAnswer)
END_MESSAGE_MAP()

// A host with neither a display nor a QApplication of its own.
TEST(ApplicationStart, TheFirstWindowBringsAnOffscreenApplicationAndTheLayersHandlers) {
  ASSERT_EQ(QCoreApplication::instance(), nullptr);
  for (const char* szName : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) qunsetenv(szName);
  // Before the layer is used, the engine's window messages go nowhere.
  CAnswering wnd;
  EXPECT_EQ(platform::SendMessageW(&wnd, WM_ANSWER, 1, 0), 0);

  ASSERT_TRUE(wnd.CreateIndirect(uitest::kEmptyDialog));
  ASSERT_NE(QCoreApplication::instance(), nullptr);
  EXPECT_EQ(QGuiApplication::platformName(), "offscreen");

  EXPECT_EQ(platform::SendMessageW(&wnd, WM_ANSWER, 41, 0), 42);
  EXPECT_TRUE(platform::IsWindowThread(&wnd));
  std::atomic<LRESULT> lFromWorker{0};
  std::atomic<bool> bDone{false};
  std::jthread worker([&] {
    lFromWorker = platform::SendMessageW(&wnd, WM_ANSWER, 6, 0);
    bDone = true;
  });
  ASSERT_TRUE(uitest::WaitFor([&] { return bDone.load(); }));
  EXPECT_EQ(lFromWorker, 7);

  const auto pfnHandler = platform::SetMessageBoxHandler(nullptr);
  EXPECT_EQ(pfnHandler, &platform::ui::ShowMessageBoxOverQt);
}

}  // namespace
