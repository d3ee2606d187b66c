#include "daemonmain.h"

#include <QApplication>

#include <memory>

#include "appinit.h"
#include "ostreltray.h"
#include "helper/quihelper.h"
#include "singleinstance.h"
#include "stopsignals.h"
#include "tarvlog/logger.h"
#include "traylog.h"

int ostrelDaemonMain(int argc, char *argv[])
{
    QUIHelper::initMain(true, false, true);
    QApplication app(argc, argv);
    // Log, settings and translations first, so that a second copy about to
    // give up can still say so in the log and in the user's language.
    AppInit::Instance()->init();

    SingleInstance instance;
    if (!instance.tryLock()) {
        const QString text = QStringLiteral("%1 already started!").arg(QStringLiteral("Ostrel"));
        LOG_CWARNING(kTrayLogCategory) << "(main)" << text;
        QUIHelper::showMessageBoxWarning(QObject::tr("Alert"), QObject::tr("%1 already started!").arg(QStringLiteral("Ostrel")),
                                         0, true);
        return -1;
    }

    // Before the client starts: a stop signal from then on takes it along.
    StopSignals stopSignals;
    auto tray = std::make_unique<OstrelTray>();
    QObject::connect(&stopSignals, &StopSignals::stopRequested, tray.get(), &OstrelTray::endOnSignal);
    const int result = app.exec();
    instance.unlock();
    tray.reset();
    return result;
}
