// Mouse work on the grid: selection, dragging a cell onto another or out of
// the view, and enlarging a cell with a double-click.

#include "frmvideopanel.h"

#include <QCursor>
#include <QEvent>
#include <QGridLayout>
#include <QMouseEvent>

#include "app/appdata.h"
#include "app/appevent.h"
#include "frmvideopaneltool.h"
#include "helper/quihelper.h"
#include "ipc/ipcevent.h"
#include "ui_frmvideopanel.h"
#include "videobox.h"

// Each path ends in the base filter, so watching a cell never swallows its events; a widget that
// is not in the cell list passes straight through.
bool FrmVideoPanel::eventFilter(QObject *watched, QEvent *event)
{
    auto *wgt = qobject_cast<FrmVideoWidget *>(watched);
    if (!wgt || positionOf(wgt) < 0) {
        return QWidget::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // Set before the cell itself handles the press, because the drag code below works on
        // currentWidget.
        currentWidget = wgt;
        wgt->setFocus();
        break;
    case QEvent::FocusIn: {
        const int position = positionOf(wgt);
        // Cells behind the 64 positions can take the focus but are not announced.
        if (position < kPositions) {
            emit AppEvent::Instance()->sig_videoWidgetFocusIn(wgt->serialNumber());
        }
        break;
    }
    case QEvent::MouseButtonDblClick:
        // An exact comparison: a double-click made while a second button is held does nothing.
        if (static_cast<QMouseEvent *>(event)->buttons() == Qt::LeftButton) {
            handleDoubleClick(wgt);
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void FrmVideoPanel::handleDoubleClick(FrmVideoWidget *wgt)
{
    if (isPatrolling) {
        QUIHelper::showSplashInfo(tr("Please turn off the patrol first"), AppData::FontPixelSize + 2, 0, 3, false,
                                  false);
        return;
    }
    // The clicked cell matters only when enlarging; from the enlarged state the current page comes
    // back whichever cell was hit.
    if (isMaximized) {
        showCurrentPage();
        updateWidgetsPreview(true);
    } else {
        enlargeWidget(wgt);
    }
    wgt->setFocus();
    doStopAlarmPopupTimer();
}

void FrmVideoPanel::enlargeWidget(FrmVideoWidget *wgt)
{
    isMaximized = true;
    // All cells are hidden before the one is placed and shown; the other way round it would be
    // hidden again. The order of videoWidgets is not touched, so the cell keeps its position.
    videoBox->hide_video_all();
    ui->gridLayout->addWidget(wgt, 0, 0);
    wgt->setVisible(true);
    wgt->switchStream(WYV_STREAM_MAIN, true);
    wgt->setPreviewVisible(true);
    updateWidgetsPreview(true, wgt);
}

void FrmVideoPanel::mousePressEvent(QMouseEvent *event)
{
    QWidget::mousePressEvent(event);
    // The tool bar is measured in global coordinates to match globalPos(); a press on it never
    // begins a drag.
    const QRect toolBar(panelToolBar->mapToGlobal(QPoint(0, 0)), panelToolBar->size());
    if (event->button() != Qt::LeftButton || toolBar.contains(event->globalPos())) {
        return;
    }
    if (currentWidget && !currentWidget->isDigitalZoom() && !isPatrolling) {
        mousePressed = true;
        dragging = false;
    }
}

void FrmVideoPanel::mouseMoveEvent(QMouseEvent *event)
{
    QWidget::mouseMoveEvent(event);
    if (!mousePressed) {
        return;
    }
    setCursor(QCursor(dragPixmap, dragPixmap.width() / 2, dragPixmap.height() / 2));
    dragging = true;
    dropTargetFound = false;
    dropTargetWidget = nullptr;
    for (int i = 0; i < kPositions; ++i) {
        FrmVideoWidget *wgt = videoWidgets.at(i);
        // Hidden cells are skipped, since their geometry may still cover the pointer. The dragged
        // cell itself can be the target.
        if (wgt->isVisible() && QRect(wgt->mapToGlobal(QPoint(0, 0)), wgt->size()).contains(event->globalPos())) {
            dropTargetWidget = wgt;
            dropTargetFound = true;
            break;
        }
    }
}

void FrmVideoPanel::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    // Dropped on another cell, the two swap; dropped where no visible cell lies, the device is
    // asked to stop. A drop back onto the dragged cell matches neither branch and changes nothing.
    if (dragging && dropTargetFound && dropTargetWidget && dropTargetWidget != currentWidget && currentWidget) {
        FrmVideoWidget *moved = currentWidget;
        FrmVideoWidget *target = dropTargetWidget;
        exchangeVideoWidgets(moved, target);
        refreshVideoBox();
        updateWidgetStreamType(moved);
        updateWidgetStreamType(target);
        showCurrentPage();
    } else if (dragging && !dropTargetFound && currentWidget) {
        emit IPCEvent::Instance()->sig_stopPreviewDevice(currentWidget->serialNumber(), true, true);
    }
    endDrag();
}

void FrmVideoPanel::endDrag()
{
    // dropTargetFound may keep its old value: a release reads it only when dragging is set, and
    // the move that sets dragging also works out the target afresh.
    mousePressed = false;
    dragging = false;
    dropTargetWidget = nullptr;
    setCursor(Qt::ArrowCursor);
}
