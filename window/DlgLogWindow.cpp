// The log window's life: construction, paths and settings, start-up, auto-hide and sizing.
#include "window/DlgLogWindow.h"

#include <charconv>
#include <clocale>
#include <cstdio>

#include "engine/DefaultLogDir.h"
#include "platform/Console.h"
#include "platform/FileSystem.h"
#include "platform/LocalTime.h"
#include "platform/Text.h"
#include "platform/WideFormat.h"
#include "settings/RegistryIO.h"
#include "settings/SettingsKeys.h"
#include "window/LogWindowTemplate.h"

namespace {

constexpr UINT LOG_WINDOW_POOL_SIZE = 0x8000;
constexpr int MAX_HIDE_DELAY_MS = 5000;
constexpr int MIN_DISPLAY_LINES = 1000;

CString WithSeparator(CString strDir) {
  if (strDir.empty() || strDir.back() != L'/') strDir += L'/';
  return strDir;
}

}  // namespace

IMPLEMENT_DYNAMIC(CDlgLogWindow, CDialog)

BEGIN_MESSAGE_MAP(CDlgLogWindow, CDialog)
  ON_WM_SIZE()
  ON_WM_TIMER()
  ON_WM_ERASEBKGND()
  ON_MESSAGE(WM_UPDATECTRLDATA, &CDlgLogWindow::OnUpdateCtrlData)
  ON_MESSAGE(WM_SHOWQUEUEDLINES, &CDlgLogWindow::OnShowQueuedLines)
END_MESSAGE_MAP()

CDlgLogWindow::CDlgLogWindow(CString strProgramName, CWnd* pParent)
    : CDialog(IDD_LOG_WINDOW, pParent), m_LogEngine(LOG_WINDOW_POOL_SIZE) {
  // A host may print before SetLogPath; the engine keeps those messages until its file is open.
  m_LogEngine.HoldRecords();
  RegisterLogWindowTemplate();
  m_strProgramName = strProgramName;
  // No configuration directory yet: this reads the settings file at the file system's root.
  m_bPrefixTimeStamp =
      ReadSetting(SETTINGS_KEY_PREFIX_TIME_STAMP, SETTINGS_DEFAULT_PREFIX_TIME_STAMP) != 0;
  m_nPrintCount = 0;
  std::setlocale(LC_ALL, "ko_KR.UTF-8");
}

CDlgLogWindow::~CDlgLogWindow() {
  // First of all: a Qt message handler on another thread may be printing here.
  StopRoutingQtMessages();
  // Before any member goes: on another thread this keeps the window's thread out of the handlers
  // and hands it the widget to destroy.
  ReleaseFromOtherThread();
  m_bWindowReady = false;
}

int CDlgLogWindow::ReadSetting(const wchar_t* szKey, int nDefault) const {
  return CRegistryIO(m_strConfigDir, SETTINGS_FILE_NAME, 0)
      .ReadInt(SETTINGS_SECTION_GENERAL, szKey, nDefault);
}

void CDlgLogWindow::OpenSyslogFromSettings() {
  const CRegistryIO settings(m_strConfigDir, SETTINGS_FILE_NAME, 0);
  const CString strTarget =
      platform::Trim(settings.ReadString(SETTINGS_SECTION_GENERAL, SETTINGS_KEY_SYSLOG_TARGET, L""));
  if (strTarget.empty()) return;
  const CString strFacility = platform::Trim(
      settings.ReadString(SETTINGS_SECTION_GENERAL, SETTINGS_KEY_SYSLOG_FACILITY, L""));
  const int nFacility =
      strFacility.empty() ? SYSLOG_FACILITY_USER : ParseSyslogFacility(platform::ToUtf8(strFacility));
  // The collector's largest message in bytes, for one configured beyond the default.
  const std::string strMaxSize = platform::ToUtf8(platform::Trim(
      settings.ReadString(SETTINGS_SECTION_GENERAL, SETTINGS_KEY_SYSLOG_MAX_SIZE, L"")));
  std::size_t nMaxSize = SYSLOG_MESSAGE_BYTES;
  if (!strMaxSize.empty()) {
    const auto [pEnd, ec] =
        std::from_chars(strMaxSize.data(), strMaxSize.data() + strMaxSize.size(), nMaxSize);
    if (ec != std::errc() || pEnd != strMaxSize.data() + strMaxSize.size()) nMaxSize = 0;
  }
  const std::string strFile = platform::ToUtf8(m_strConfigDir + SETTINGS_FILE_NAME);
  if (nFacility < 0) {
    std::fprintf(stderr, "QuorinLog: syslog output off: \"%s\" in %s is no syslog facility\n",
                 platform::ToUtf8(strFacility).c_str(), strFile.c_str());
  } else if (nMaxSize < SYSLOG_MESSAGE_BYTES_MIN || nMaxSize > SYSLOG_MESSAGE_BYTES_MAX) {
    std::fprintf(stderr,
                 "QuorinLog: syslog output off: \"%s\" in %s is no message size from %zu to %zu "
                 "bytes\n",
                 strMaxSize.c_str(), strFile.c_str(), SYSLOG_MESSAGE_BYTES_MIN,
                 SYSLOG_MESSAGE_BYTES_MAX);
  } else if (!m_LogEngine.OpenSyslogTarget(strTarget, nFacility, m_strProgramName, nMaxSize)) {
    std::fprintf(stderr,
                 "QuorinLog: syslog output off: \"%s\" in %s is not udp://host:port or "
                 "tcp://host:port\n",
                 platform::ToUtf8(strTarget).c_str(), strFile.c_str());
  }
}

CString CDlgLogWindow::ModuleDirectory() {
  // Without a module file name the fallbacks are relative to the current directory.
  const CString strModule = platform::GetModuleFileName(GetDLLInstance()).value_or(CString());
  return strModule.substr(0, strModule.rfind(L'/') + 1);
}

void CDlgLogWindow::SetLogPath(CString strLogDir, CString strConfigDir) {
  if (GetSafeHwnd()) return;
  if (m_strProgramName.empty()) m_strProgramName = L"Default";

  if (!platform::PathExists(strLogDir)) {
    // Beside a library installed under /usr/lib a normal user can make nothing: the engine's own
    // choice for that case is taken, and where nothing can be used the directory stays as named.
    const CString strBesideModule = ModuleDirectory() + L"Log/";
    const LogDirChoice choice =
        ChooseLogDir(strBesideModule, platform::GetModuleFileName(nullptr).value_or(CString()));
    strLogDir = choice.nError == 0 ? choice.strDir : strBesideModule;
  }
  m_strLogFolder = WithSeparator(strLogDir);
  CreateDir(m_strLogFolder);

  // The configuration directory is never created.
  if (!platform::PathExists(strConfigDir)) strConfigDir = ModuleDirectory() + L"../../Config/";
  m_strConfigDir = WithSeparator(strConfigDir);

  const int nConcealMs =
      ReadSetting(SETTINGS_KEY_AUTO_CONCEAL_TIME, SETTINGS_DEFAULT_AUTO_CONCEAL_TIME);
  Create(IDD_LOG_WINDOW, nullptr);
  ShowWindow(SW_SHOW);
  HideAfterMilliSec(nConcealMs);
}

void CDlgLogWindow::CreateDir(CString strPath) {
  strPath = WithSeparator(strPath);
  if (platform::PathExists(strPath)) return;
  // Every level in turn; levels that exist fail harmlessly, and a level that cannot be made
  // makes the deeper ones fail too.
  for (std::size_t nSlash = strPath.find(L'/'); nSlash != CString::npos;
       nSlash = strPath.find(L'/', nSlash + 1)) {
    if (nSlash > 0) platform::CreateDirectory(strPath.substr(0, nSlash));
  }
}

BOOL CDlgLogWindow::OnInitDialog() {
  CDialog::OnInitDialog();
  m_ctrlHistory.SubclassDlgItem(IDC_LOG_HISTORY, this);
  m_ctrlHistory.SetSplitOnComma(0);
  m_ctrlHistory.SetAcceptFocus(1);

  const SYSTEMTIME st = platform::GetLocalTime();
  const CString strDateTime = platform::Format(L"%04u%02u%02u_%02u%02u%02u", st.wYear, st.wMonth,
                                               st.wDay, st.wHour, st.wMinute, st.wSecond);
  const CString sTmp =
      platform::Format(L"%s_%s.log", m_strProgramName.c_str(), strDateTime.c_str());

  m_LogEngine.m_nLevelMask =
      static_cast<UINT>(ReadSetting(SETTINGS_KEY_LOG_LEVEL, SETTINGS_DEFAULT_LOG_LEVEL));
  m_LogEngine.SetCallback(nullptr);
  OpenLogFileFromSettings();
  OpenSyslogFromSettings();
  // What was printed before goes to the outputs now, ahead of the banner, as it was printed.
  m_LogEngine.ReleaseRecords();
  Initialize(m_strLogFolder + sTmp);
  m_bWindowReady = true;
  return TRUE;
}

void CDlgLogWindow::Initialize(CString strLogFilePath) {
  platform::SetConsoleTitle(L"Debug Window");
  m_strLogFilePath = strLogFilePath;

  // The banner shows without the pane's own time prefix.
  const BOOL bTimePrefix = m_ctrlHistory.GetTimePrefix();
  m_ctrlHistory.SetTimePrefix(0);
  const CString strStars = CString(55, L'*') + L"\n";
  const auto showLine = [this](const CString& strLine) {
    m_ctrlHistory.AppendText(strLine);
    m_LogEngine.Log(LOGLEVEL_INFO, L"%s", strLine.c_str());
  };
  showLine(strStars);
  const SYSTEMTIME st = platform::GetLocalTime();
  showLine(platform::Format(L"Year:%d,\tMonth:%d,\tDay:%d\n", st.wYear, st.wMonth, st.wDay));
  showLine(platform::Format(L"Hour:%04d,\tMinute:%d,\tSecond:%d\n", st.wHour, st.wMinute,
                            st.wSecond));
  showLine(L"Format: (Current time)  a printed message\n");
  showLine(strStars);
  m_ctrlHistory.SetTimePrefix(bTimePrefix);

  m_bPrefixTimeStamp =
      ReadSetting(SETTINGS_KEY_PREFIX_TIME_STAMP, SETTINGS_DEFAULT_PREFIX_TIME_STAMP) != 0;
}

void CDlgLogWindow::HideAfterMilliSec(int nMilliSec) {
  if (nMilliSec > MAX_HIDE_DELAY_MS) nMilliSec = MAX_HIDE_DELAY_MS;
  // A negative delay, taken as an unsigned count, becomes a very long one.
  SetTimer(HIDE_TIMER_ID, static_cast<UINT>(nMilliSec));
}

void CDlgLogWindow::OnTimer(UINT_PTR nIDEvent) {
  KillTimer(nIDEvent);
  if (nIDEvent == SHOW_TIMER_ID) {
    m_bShowTimerSet = false;
    OnShowQueuedLines(0, 0);
    return;
  }
  // Placed in a host's dock or layout, the pane is the host's to show and hide.
  if (!IsEmbedded()) ShowWindow(SW_HIDE);
}

void CDlgLogWindow::OnSize(UINT nType, int cx, int cy) {
  CDialog::OnSize(nType, cx, cy);
  // Size messages come during creation too, before the pane is attached.
  if (m_ctrlHistory.GetSafeHwnd()) {
    CRect rcClient;
    GetClientRect(&rcClient);
    m_ctrlHistory.MoveWindow(&rcClient, TRUE);
  }
}

BOOL CDlgLogWindow::OnEraseBkgnd(CDC* /*pDC*/) { return TRUE; }

void CDlgLogWindow::DoDataExchange(CDataExchange* pDX) { CDialog::DoDataExchange(pDX); }

void CDlgLogWindow::ShowLogFile() { m_LogEngine.OpenInEditor(); }

bool CDlgLogWindow::SetDisplayLogLineCnt(int nLineCnt) {
  return m_ctrlHistory.SetMaxLines(nLineCnt < MIN_DISPLAY_LINES ? MIN_DISPLAY_LINES : nLineCnt);
}

void CDlgLogWindow::SetDLLInstance(HINSTANCE hInstance) { m_hDLLInstance = hInstance; }

HINSTANCE CDlgLogWindow::GetDLLInstance() { return m_hDLLInstance; }

bool CDlgLogWindow::SetParentWidgetHandle(void* pParent) {
  if (GetSafeHwnd()) return false;
  SetHostWidget(static_cast<QWidget*>(pParent));
  return true;
}
