// The PTZ panel's behaviour: folding, and the pad, buttons and presets
// reported on the application hub.

#include "frmipcptz.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>

#include "app/appevent.h"
#include "gaugecloud4.h"
#include "helper/quihelper.h"

namespace {

// Reports the PTZ panel's input on the application hub as numbers. The pad's signals are passed on
// as they are, zoom and focus buttons send 9 to 12 on both press and release, and the preset
// buttons send 0, 1 or 2 with the chosen preset. The device tree's command tables use the same
// numbers, so a change here needs one there.
const QString kFoldDown = QStringLiteral(":/primary/fold-down.svg");
const QString kFoldUp = QStringLiteral(":/primary/fold-up.svg");

}  // namespace

// buildForm comes first, as the other two use the widgets it creates.
FrmIpcPtz::FrmIpcPtz(QWidget *parent) : QWidget(parent)
{
    buildForm();
    initForm();
    initWidget();
}

void FrmIpcPtz::initForm()
{
    labTitle->setText(tr("PTZ Control"));
    QUIHelper::setSvgIcon(btnFold, kFoldDown);
    gaugeCloud->setAutoRepeat(false);
    // Signal to signal: the pad's own reports are the hub's.
    connect(gaugeCloud, SIGNAL(mousePressed(int, QString)), AppEvent::Instance(),
            SIGNAL(sig_ptzMousePressed(int, QString)));
    // String-based connections are checked only at run time, so a changed signature on either side
    // compiles but no longer connects.
    connect(gaugeCloud, SIGNAL(mouseReleased(int, QString)), AppEvent::Instance(),
            SIGNAL(sig_ptzMouseReleased(int, QString)));
    btnPtzFocusLock->setVisible(false);
    // The panel starts folded; showEvent replaces the fold-down icon set above with the fold-up
    // one.
    widget->setVisible(false);
}

void FrmIpcPtz::initWidget()
{
    for (int i = 1; i <= PresetCount; ++i) {
        comboPresetPos->addItem(QString::number(i));
    }
}

void FrmIpcPtz::setFoldIcon()
{
    // isVisibleTo ignores whether the panel itself is on screen, so the answer is right even
    // during showEvent or under a hidden parent.
    QUIHelper::setSvgIcon(btnFold, widget->isVisibleTo(this) ? kFoldDown : kFoldUp);
}

void FrmIpcPtz::showEvent(QShowEvent *event)
{
    setFoldIcon();
    QWidget::showEvent(event);
}

void FrmIpcPtz::on_btnFold_clicked()
{
    widget->setVisible(!widget->isVisibleTo(this));
    setFoldIcon();
}

// Relies on initWidget's order: index 0 holds "1", so index 4 gives preset 5. Without a selection
// the index is -1 and the result 0.
int FrmIpcPtz::currentPreset() const
{
    return comboPresetPos->currentIndex() + 1;
}

void FrmIpcPtz::on_btnPtzZoomIn_pressed()
{
    emit AppEvent::Instance()->sig_ptzMousePressed(9, QString());
}

void FrmIpcPtz::on_btnPtzZoomOut_pressed()
{
    emit AppEvent::Instance()->sig_ptzMousePressed(10, QString());
}

void FrmIpcPtz::on_btnPtzFocusIn_pressed()
{
    emit AppEvent::Instance()->sig_ptzMousePressed(11, QString());
}

void FrmIpcPtz::on_btnPtzFocusOut_pressed()
{
    emit AppEvent::Instance()->sig_ptzMousePressed(12, QString());
}

void FrmIpcPtz::on_btnPtzZoomIn_released()
{
    emit AppEvent::Instance()->sig_ptzMouseReleased(9, QString());
}

void FrmIpcPtz::on_btnPtzZoomOut_released()
{
    emit AppEvent::Instance()->sig_ptzMouseReleased(10, QString());
}

void FrmIpcPtz::on_btnPtzFocusIn_released()
{
    emit AppEvent::Instance()->sig_ptzMouseReleased(11, QString());
}

void FrmIpcPtz::on_btnPtzFocusOut_released()
{
    emit AppEvent::Instance()->sig_ptzMouseReleased(12, QString());
}

void FrmIpcPtz::on_btnAddPresetPos_clicked()
{
    emit AppEvent::Instance()->sig_ptzPresetPostionCmd(0, currentPreset());
}

void FrmIpcPtz::on_btnDelPresetPos_clicked()
{
    emit AppEvent::Instance()->sig_ptzPresetPostionCmd(1, currentPreset());
}

void FrmIpcPtz::on_btnCallPresetPos_clicked()
{
    emit AppEvent::Instance()->sig_ptzPresetPostionCmd(2, currentPreset());
}

// Sends no matching release, as position 13 is not among those that stop a move.
void FrmIpcPtz::on_btnPtzFocusLock_clicked()
{
    emit AppEvent::Instance()->sig_ptzMousePressed(13, QString());
}
