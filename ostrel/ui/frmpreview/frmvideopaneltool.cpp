#include "frmvideopaneltool.h"

#include "helper/quihelper.h"
#include "ui_frmvideopaneltool.h"

namespace {

constexpr int kToolIcon = 23;
constexpr int kSmallIcon = 20;

}  // namespace

FrmVideoPanelTool::FrmVideoPanelTool(QWidget *parent) : QWidget(parent), ui(new Ui::FrmVideoPanelToolClass)
{
    ui->setupUi(this);
    initForm();
}

FrmVideoPanelTool::~FrmVideoPanelTool()
{
    delete ui;
}

void FrmVideoPanelTool::initForm()
{
    setAttribute(Qt::WA_StyledBackground);

    const struct {
        QAbstractButton *button;
        const char *file;
    } tools[] = {
        {ui->btnFull, ":/primary/fullscreen.svg"},
        {ui->btnCustomDisplay, ":/primary/custom_display.svg"},
        {ui->btnPavedDisplay, ":/primary/paved_display.svg"},
        {ui->btnStop, ":/primary/stop.svg"},
        {ui->btnStartPatrol, ":/primary/start_patrol.svg"},
        {ui->btnStopPatrol, ":/primary/stop_patrol.svg"},
    };
    for (const auto &tool : tools) {
        QUIHelper::setSvgIcon(tool.button, QLatin1String(tool.file), kToolIcon, kToolIcon, 0);
    }
    QUIHelper::setSvgIcon(ui->btnPagePrev, QStringLiteral(":/primary/page-prev.svg"),
                          QStringLiteral(":/disabled/page-prev.svg"), kSmallIcon, kSmallIcon, 0);
    QUIHelper::setSvgIcon(ui->btnPageNext, QStringLiteral(":/primary/page-next.svg"),
                          QStringLiteral(":/disabled/page-next.svg"), kSmallIcon, kSmallIcon, 0);

    const QList<QAbstractButton *> layouts = {ui->btnChannel_1,  ui->btnChannel_4,  ui->btnChannel_6,
                                              ui->btnChannel_8,  ui->btnChannel_9,  ui->btnChannel_10,
                                              ui->btnChannel_13, ui->btnChannel_16, ui->btnChannel_25,
                                              ui->btnChannel_36, ui->btnChannel_49, ui->btnChannel_64};
    for (QAbstractButton *button : layouts) {
        const QString count = button->objectName().section(QLatin1Char('_'), 1);
        QUIHelper::setSvgIcon(button, QStringLiteral(":/primary/number_%1.svg").arg(count), kSmallIcon, kSmallIcon, 0);
    }
}
