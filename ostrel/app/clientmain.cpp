#include "clientmain.h"

#include <QApplication>
#include <QProcess>

#include "appdata.h"
#include "appinit.h"
#include "helper/quihelper.h"
#include "quitsignals.h"
#include "skiplogin.h"
#include "tarvlog/logger.h"

namespace {

const char kSetupIni[] = "./config/setup.ini";
const char kWatchdogProgram[] = "OstrelDaemon";

bool skipFlag(const char *text)
{
    bool ok = false;
    const int value = QString::fromLocal8Bit(text).toInt(&ok, 10);
    return ok && value != 0;
}

bool runLoginDialog(const ClientWindows &windows)
{
    std::unique_ptr<QDialog> dialog = windows.login ? windows.login() : nullptr;
    if (!dialog) {
        return false;
    }
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    return dialog->exec() == QDialog::Accepted;
}

int runMainWindow(const ClientWindows &windows)
{
    std::unique_ptr<QWidget> window = windows.main ? windows.main() : nullptr;
    if (window) {
        window->showMaximized();
        AppData::Maximized = true;
    }
    return QApplication::exec();
}

}  // namespace

int ostrelMain(int argc, char *argv[], const ClientWindows &windows)
{
    // Before anything else, so no thread and no child ever sees it.
    const QByteArray token = skiplogin::takeToken();

    QUIHelper::initMain(true, false, true);
    QApplication app(argc, argv);
    if (argc < 3) {
        QProcess::startDetached(AppInit::appDir() + QLatin1Char('/') + QLatin1String(kWatchdogProgram), {});
        return 0;
    }
    AppData::ServerName = QString::fromLocal8Bit(argv[1]);
    const bool skipLogin = skipFlag(argv[2]);

    QuitSignals quitSignals;
    AppInit *init = AppInit::Instance();
    init->init();

    bool loggedIn = false;
    if (skipLogin) {
        // Only the watchdog's confirmation of its token lets a start skip
        // the dialog; a local login then, as after init().
        loggedIn = skiplogin::confirm(AppData::ServerName, token);
        if (!loggedIn) {
            LOG_CWARNING("main").noquote() << "(main)" << "skip login not confirmed";
        }
    }
    if (!loggedIn) {
        loggedIn = runLoginDialog(windows);
    }

    int exitCode = 0;
    if (loggedIn) {
        skiplogin::announceLoggedIn(AppData::ServerName);
        AppInit::writeSetupIni(AppInit::resolvePath(QLatin1String(kSetupIni)));
        init->start();
        QObject::connect(&app, &QCoreApplication::aboutToQuit, init, &AppInit::stop, Qt::UniqueConnection);
        exitCode = runMainWindow(windows);
        init->stop();  // a no-op once aboutToQuit ran it
    }

    init->deinit();
    LOG_CINFO("main").noquote() << "(main)" << "ostrel exited ...";
    return exitCode;
}
