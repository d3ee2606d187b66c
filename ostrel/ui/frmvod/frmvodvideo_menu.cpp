// The playback cell's context menu: the snapshot and the digital zoom, both
// refused while nothing plays.

#include <QAction>
#include <QCursor>
#include <QMenu>

#include "app/appdata.h"
#include "core_vod/vodwidget.h"
#include "frmvdv_log.h"
#include "frmvodvideo.h"

template <>
int FrmVodVideo::handleMenuActionImpl<FrmVodVideo::ACT_DIGITAL_ZOOM>()
{
    if (!vodWidget->getIsRunning()) {
        frmvdv::warn(QStringLiteral("not running"));
        return -1;
    }
    vodWidget->setDigitalZoom(!vodWidget->isDigitalZoom());
    return 0;
}

template <>
int FrmVodVideo::handleMenuActionImpl<FrmVodVideo::ACT_SNAPSHOT>()
{
    if (!vodWidget->getIsRunning()) {
        frmvdv::warn(QStringLiteral("not running"));
        return -1;
    }
    const QString folder = deviceFolder(AppData::systemConfig().path.SnapshotPath);
    if (folder.isEmpty()) {
        return -1;
    }
    if (!vodWidget->snap(folder, true)) {
        frmvdv::warn(QStringLiteral("snapshot refused: no stream shown"));
        return -1;
    }
    return 0;
}

void FrmVodVideo::initMenu()
{
    menuHandlers[ACT_DIGITAL_ZOOM] = [this] { return handleMenuActionImpl<ACT_DIGITAL_ZOOM>(); };
    menuHandlers[ACT_SNAPSHOT] = [this] { return handleMenuActionImpl<ACT_SNAPSHOT>(); };

    menu = new QMenu(this);
    const QString texts[] = {tr("Snapshot"), tr("Disable Digital Zoom")};
    menuActions.clear();
    for (int id = ACT_SNAPSHOT; id <= ACT_DIGITAL_ZOOM; ++id) {
        auto *action = new QAction(texts[id], this);
        menuActions.push_back(action);
        menu->addAction(action);
        connect(action, &QAction::triggered, this, [this, id] {
            const auto it = menuHandlers.constFind(id);
            if (it != menuHandlers.constEnd()) {
                it.value()();
            }
        });
    }
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &FrmVodVideo::onMenuRequested);
}

void FrmVodVideo::onMenuRequested()
{
    menuActions[ACT_DIGITAL_ZOOM]->setText(vodWidget->isDigitalZoom() ? tr("Disable Digital Zoom")
                                                                      : tr("Enable Digital Zoom"));
    const bool running = vodWidget->getIsRunning();
    for (QAction *action : menuActions) {
        action->setEnabled(running);
    }
    menu->exec(QCursor::pos());
}
