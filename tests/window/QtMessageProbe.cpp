// A host that routes Qt's messages into a log window of the shared library and then ends, for the
// tests that need a process of its own. Run from a directory of its own, its log file goes to
// Log/ there.
//   qt_message_probe fatal [own-previous]
//                            a qFatal, under Qt's own handler, which returns and leaves Qt to
//                            abort, or under a previous handler that aborts as soon as it is called
//   qt_message_probe rules   a warning in a category that QT_LOGGING_RULES may switch off, one in a
//                            category it leaves on; then an orderly exit
//   qt_message_probe warnings|criticals N
//                            N warnings (criticals) "probe: message 1" and so on at once, which
//                            QT_FATAL_WARNINGS (QT_FATAL_CRITICALS) may make fatal; then an orderly
//                            exit
#include <QLoggingCategory>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "window/DlgLogWindow.h"

namespace {

Q_LOGGING_CATEGORY(lcMuted, "probe.muted")
Q_LOGGING_CATEGORY(lcHeard, "probe.heard")

void AbortAtOnce(QtMsgType, const QMessageLogContext&, const QString& strMessage) {
  std::fprintf(stderr, "previous handler: %s\n", strMessage.toUtf8().constData());
  std::abort();
}

}  // namespace

int main(int argc, char** argv) {
  const char* szMode = argc > 1 ? argv[1] : "";
  CDlgLogWindow window(L"Probe", nullptr);
  window.SetLogPath(L"./", L"./");
  if (std::strcmp(szMode, "fatal") == 0) {
    if (argc > 2 && std::strcmp(argv[2], "own-previous") == 0) {
      qInstallMessageHandler(&AbortAtOnce);
    }
    window.RouteQtMessages();
    qFatal("%s", "probe: the last words");
    return 3;
  }
  const bool bWarnings = std::strcmp(szMode, "warnings") == 0;
  if ((bWarnings || std::strcmp(szMode, "criticals") == 0) && argc > 2) {
    window.RouteQtMessages();
    const int nCount = std::atoi(argv[2]);
    for (int n = 1; n <= nCount; ++n) {
      if (bWarnings) {
        qWarning("probe: message %d", n);
      } else {
        qCritical("probe: message %d", n);
      }
    }
    return 0;
  }
  if (std::strcmp(szMode, "rules") == 0) {
    window.RouteQtMessages();
    qCWarning(lcMuted, "%s", "probe: muted by the rules");
    qCWarning(lcHeard, "%s", "probe: heard");
    return 0;  // the window's destruction writes what was queued
  }
  return 2;
}
