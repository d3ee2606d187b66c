#include "versionnotice.h"

#include <QGuiApplication>
#include <QMessageBox>

#include "app/appdata.h"
#include "frmupgrade.h"
#include "helper/quihelper.h"
#include "presk/toolota.h"
#include "tarvlog/logger.h"
#include "versiontext.h"

VersionNotice::Decision VersionNotice::decide(const QString &version, const QString &own, bool active)
{
    if (version.isEmpty()) {
        return active ? Decision::FailedTip : Decision::Nothing;
    }
    VersionNumbers latest;
    VersionNumbers current;
    if (!readVersionText(version, latest) || !readVersionText(own, current)) {
        return Decision::Nothing;
    }
    if (compareVersions(latest, current) > 0) {
        return Decision::Offer;
    }
    return active ? Decision::LatestTip : Decision::Nothing;
}

VersionNotice::VersionNotice(QObject *parent) : QObject(parent) {}

void VersionNotice::receive(const QString &version, bool active)
{
    LOG_CINFO("main").noquote() << "(frmostrel)"
                                << QStringLiteral("[%1] detected by active %2").arg(version).arg(active ? 1 : 0);
    if (handling) {
        return;
    }
    handling = true;
    switch (decide(version, AppData::VersionText, active)) {
    case Decision::Nothing:
        break;
    case Decision::FailedTip:
        QUIHelper::showTipBox2(tr("Check for Updates"), tr("Check for updates fail!"), false, true, 5);
        break;
    case Decision::LatestTip:
        QUIHelper::showTipBox2(tr("Check for Updates"), tr("This is the lastest version."), false, true, 5);
        break;
    case Decision::Offer:
        if (!active) {
            // A cursor hidden in full screen shows again for the question.
            QGuiApplication::restoreOverrideCursor();
        }
        QMetaObject::invokeMethod(ToolOTA::Instance(), "stopAutoCheck", Qt::QueuedConnection);
        if (QUIHelper::showMessageBoxQuestion(tr("Ostrel"),
                                              tr("A new version has been detected. Do you want to upgrade ?")) ==
            QMessageBox::Yes) {
            FrmUpgrade upgrade(nullptr);
            upgrade.exec();
        }
        break;
    }
    handling = false;
}
