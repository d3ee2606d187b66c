// The preview page's form, its full-screen and collapse handling, and the
// calls passed on to the grid panel.

#include "frmvideopreview.h"

#include "app/appevent.h"
#include "frmvideopanel.h"
#include "ui_frmvideopreview.h"

FrmVideoPreview::FrmVideoPreview(QWidget *parent) : QWidget(parent), ui(new Ui::FrmVideoPreviewClass)
{
    // The form creates the grid panel before the tree, so the panel and its
    // tool bar listen already when the tree announces its groups.
    ui->setupUi(this);
    initForm();
    initWidget();
    initSignalSlots();
}

FrmVideoPreview::~FrmVideoPreview()
{
    delete ui;
}

void FrmVideoPreview::initForm()
{
    ui->widgetRight->setProperty("form", QStringLiteral("toolBar"));
    ui->widgetTree->setProperty("form", QStringLiteral("toolBar"));
}

void FrmVideoPreview::initWidget()
{
    gridPanel = ui->widgetPanel;
}

void FrmVideoPreview::initSignalSlots()
{
    connect(AppEvent::Instance(), &AppEvent::sig_videoFullScreen, this, &FrmVideoPreview::slot_videoFullScreen,
            Qt::UniqueConnection);
}

void FrmVideoPreview::slot_videoFullScreen(bool full)
{
    ui->tbtnStretch->setVisible(!full);
    // A collapsed column (arrow left) stays hidden when full screen ends.
    const bool collapsed = ui->tbtnStretch->arrowType() == Qt::LeftArrow;
    ui->widgetRight->setVisible(!full && !collapsed);
}

void FrmVideoPreview::on_tbtnStretch_clicked()
{
    if (ui->tbtnStretch->arrowType() == Qt::RightArrow) {
        ui->tbtnStretch->setArrowType(Qt::LeftArrow);
        ui->widgetRight->hide();
    } else {
        ui->tbtnStretch->setArrowType(Qt::RightArrow);
        ui->widgetRight->show();
    }
}

void FrmVideoPreview::closeAllVideo()
{
    if (gridPanel) {
        gridPanel->closeAllVideo();
    }
}

void FrmVideoPreview::refreshPreviewVisible(bool visible)
{
    if (gridPanel) {
        gridPanel->refreshPreviewVisible(visible);
    }
}
