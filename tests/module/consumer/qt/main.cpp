// A Qt Widgets host of the installed library: a main window, the log window as its tool window
// and then docked in it, Qt's texts printed as they stand, leveled lines, Qt's messages with their
// place in the code, and the log file where the settings put it, found through GetLogFilePath.
// Prints "qt consumer ok" once every check held; exits non-zero otherwise.
//   qt_consumer <work directory>
#include <QApplication>
#include <QByteArray>
#include <QDockWidget>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLatin1String>
#include <QMainWindow>
#include <QRegularExpression>
#include <QString>
#include <QTimer>

#include <cstdio>

#include "window/LogWindowQt.h"

namespace {

int g_nFailures = 0;

void Check(bool bHolds, const char* szWhat) {
  if (bHolds) return;
  std::printf("failed: %s\n", szWhat);
  ++g_nFailures;
}

CString Wide(const QString& strText) { return strText.toStdWString(); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  QApplication app(argc, argv);
  const QString strDir = QString::fromLocal8Bit(argv[1]);
  QFile settings(strDir + "/config/QuorinLog.ini");
  if (!settings.open(QIODevice::WriteOnly)) return 2;
  // A log directory relative to the configuration directory, which the window makes.
  settings.write("[General]\nLog Directory=../qt-logs/deep\nLog File Prefix=QtConsumer\n"
                 "Auto Conceal Time=200\n");
  settings.close();

  QMainWindow host;
  host.show();
  CDlgLogWindow logWindow(L"QtConsumer", &host);
  Check(logWindow.GetLogFilePath().empty(), "no log file path before SetLogPath");
  logWindow.SetLogPath(Wide(strDir + "/logs"), Wide(strDir + "/config"));
  const QString strLogFile = QString::fromStdWString(logWindow.GetLogFilePath());
  Check(QFileInfo(strLogFile).canonicalFilePath().startsWith(QDir(strDir).canonicalPath() +
                                                             "/qt-logs/deep/QtConsumer_"),
        "GetLogFilePath names the file in the settings' directory");

  // None of these "%" signs is a conversion.
  Check(logWindow.Printf(QString("qstring 100%d")) == 14, "Printf(QString)'s length");
  logWindow.Printf(QByteArray("bytes %s caf\xc3\xa9"));
  logWindow.Printf(QLatin1String("latin1 caf\xe9"));
  logWindow.Log(LOGLEVEL_ERROR, QString("error %x"));
  logWindow.Log(LOGLEVEL_WARNING, "warning %d", 7);
  logWindow.Print(LOGLEVEL_INFO, "{} joined", QString("Zo\u00eb"));

  logWindow.RouteQtMessages(false);
  qWarning("context %d", 9);  // from this function, on a line of this file
  logWindow.StopRoutingQtMessages();

  // Docked in the host; its hide timer leaves it there.
  QWidget* pPane = quorinlog::LogWindowWidget(logWindow);
  Check(pPane && pPane->isWindow(), "a window of its own before it is docked");
  auto* pDock = new QDockWidget(QStringLiteral("Log"), &host);
  pDock->setWidget(pPane);
  host.addDockWidget(Qt::BottomDockWidgetArea, pDock);
  // The host's last window closing ends the event loop: the log window does not hold it.
  QTimer::singleShot(600, &host, &QMainWindow::close);
  QTimer::singleShot(10000, &app, [] { std::printf("failed: the event loop went on\n"); });
  app.exec();
  Check(pPane->isVisibleTo(pDock), "still shown in its dock after its hide delay");

  pDock->setWidget(nullptr);
  Check(logWindow.Flush(), "Flush");
  QFile log(strLogFile);
  Check(log.open(QIODevice::ReadOnly), "the log file opens");
  const QString strLog = QString::fromUtf8(log.readAll());
  for (const char* szLine : {"DEBUG   qstring 100%d\r\n", "DEBUG   bytes %s caf\u00e9\r\n",
                             "DEBUG   latin1 caf\u00e9\r\n", "ERROR   error %x\r\n",
                             "WARNING warning 7\r\n", "INFO    Zo\u00eb joined\r\n"}) {
    if (!strLog.contains(QString::fromUtf8(szLine))) {
      std::printf("failed: no \"%s\" in the log:\n%s\n", szLine, qPrintable(strLog));
      ++g_nFailures;
    }
  }
  Check(strLog.contains(QRegularExpression(
            R"(WARNING context 9 \(\S*main\.cpp:\d+, int main\(int, char\*\*\)\)\r\n)")),
        "qWarning's line carries its place in the code");
  if (g_nFailures == 0) std::printf("qt consumer ok\n");
  return g_nFailures == 0 ? 0 : 1;
}
