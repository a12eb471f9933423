#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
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

// The application the layer made goes only when nothing needs it any more: not while a widget
// lives, not from another thread and not from inside its event loop. Afterwards the next window
// brings a new one, with the layer's handlers on it.
TEST(ApplicationStart, TheLayersOwnApplicationIsDestroyedOnlyWhenNothingNeedsIt) {
  for (const char* szName : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) qunsetenv(szName);
  {
    CAnswering wnd;
    ASSERT_TRUE(wnd.CreateIndirect(uitest::kEmptyDialog));
    ASSERT_NE(QCoreApplication::instance(), nullptr);
    EXPECT_FALSE(platform::ui::DestroyOwnApplication());
    EXPECT_NE(QCoreApplication::instance(), nullptr);
  }
  platform::ui::PumpMessages();
  ASSERT_TRUE(QApplication::allWidgets().isEmpty());

  bool bFromOtherThread = true;
  std::thread([&] { bFromOtherThread = platform::ui::DestroyOwnApplication(); }).join();
  EXPECT_FALSE(bFromOtherThread);

  bool bFromEventLoop = true;
  QEventLoop loop;
  QTimer::singleShot(0, &loop, [&] {
    bFromEventLoop = platform::ui::DestroyOwnApplication();
    loop.quit();
  });
  loop.exec();
  EXPECT_FALSE(bFromEventLoop);
  ASSERT_NE(QCoreApplication::instance(), nullptr);

  EXPECT_TRUE(platform::ui::DestroyOwnApplication());
  EXPECT_EQ(QCoreApplication::instance(), nullptr);
  EXPECT_TRUE(platform::ui::DestroyOwnApplication());

  CAnswering wnd;
  ASSERT_TRUE(wnd.CreateIndirect(uitest::kEmptyDialog));
  ASSERT_NE(QCoreApplication::instance(), nullptr);
  EXPECT_EQ(platform::SendMessageW(&wnd, WM_ANSWER, 1, 0), 2);
  wnd.DestroyWindow();
  EXPECT_TRUE(platform::ui::DestroyOwnApplication());
  EXPECT_EQ(QCoreApplication::instance(), nullptr);
}

}  // namespace
