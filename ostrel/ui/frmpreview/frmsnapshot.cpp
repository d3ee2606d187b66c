#include "frmsnapshot.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QPixmap>
#include <QPropertyAnimation>
#include <QShowEvent>

#include "app/appdata.h"
#include "helper/quihelper.h"
#include "helper/sharedinstance.h"
#include "ostrel/showinfolder.h"
#include "ui_frmsnapshot.h"

namespace {

constexpr int kSlideMs = 500;
// The title bar's icon size less a pixel on each side.
const QSize kCloseIconSize(AppData::TitleIconSize - 2, AppData::TitleIconSize - 2);

}  // namespace

FrmSnapshot *FrmSnapshot::Instance()
{
    return varnel::SharedInstance<FrmSnapshot>::get();
}

FrmSnapshot::FrmSnapshot(QWidget *parent) : QDialog(parent), ui(new Ui::FrmSnapshotClass)
{
    ui->setupUi(this);
    initForm();
}

FrmSnapshot::~FrmSnapshot()
{
    delete ui;
}

void FrmSnapshot::initForm()
{
    duration = 5000;
    ui->QUIWidgetTitle->setProperty("form", "titleBar");
    ui->btnMenuClose->setProperty("form", "titleBar");
    ui->QUIWidgetMain->setProperty("form", "context");
    ui->QUILabInfo->setProperty("form", "context");

    ui->QUILabIco->setVisible(false);
    ui->QUILabTitle->setText(tr("Snapshot"));
    setWindowTitle(ui->QUILabTitle->text());

    QUIHelper::setFramelessForm(this, ui->QUIWidgetTitle, ui->QUILabIco, ui->btnMenuClose, true, true, false, true);

    ui->btnMenuClose->setProperty("btnMenuClose", true);
    ui->btnMenuClose->setIconSize(kCloseIconSize);
    ui->btnMenuClose->setIcon(QUIHelper::svg2ico(QStringLiteral(":/primary/mw_close.svg"), kCloseIconSize));
    connect(ui->btnMenuClose, &QPushButton::clicked, this, &FrmSnapshot::close);

    QFont font = ui->QUILabInfo->font();
    font.setPixelSize(AppData::FontPixelSize);
    font.setWeight(QFont::Bold);
    ui->QUILabInfo->setFont(font);

    slideAnimation = new QPropertyAnimation(this, "pos", this);
    slideAnimation->setDuration(kSlideMs);
    slideAnimation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(slideAnimation, &QPropertyAnimation::valueChanged, this, [this] { update(); });

    fadeAnimation = new QPropertyAnimation(this, "windowOpacity", this);
    fadeAnimation->setStartValue(1.0);
    fadeAnimation->setEndValue(0.0);
    fadeAnimation->setEasingCurve(QEasingCurve::InQuint);
    connect(fadeAnimation, &QPropertyAnimation::valueChanged, this, [this](const QVariant &value) {
        if (qRound(value.toDouble()) == 0) {
            hide();
        }
    });
}

void FrmSnapshot::setDuration(int ms)
{
    duration = ms;
}

void FrmSnapshot::setImage(QImage image, QString snapName, int timeout)
{
    Q_UNUSED(timeout)
    this->snapName = snapName;
    fullScreenRect = false;

    // The label stretches the picture over itself anyway; a camera's full
    // frame is brought down to the window first so that a huge one does not
    // become a huge pixmap.
    if (image.width() > popupSize.width() || image.height() > popupSize.height()) {
        image = image.scaled(popupSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    ui->QUILabInfo->setScaledContents(true);
    ui->QUILabInfo->setAlignment(Qt::AlignCenter);
    ui->QUILabInfo->setPixmap(QPixmap::fromImage(image));
    QCoreApplication::processEvents();

    setFixedSize(popupSize);

    const QRect rect = QUIHelper::getScreenRect(!fullScreenRect);
    const int x = rect.x() + rect.width() - width();
    slideAnimation->stop();
    slideAnimation->setStartValue(QPoint(x, rect.height()));
    slideAnimation->setEndValue(QPoint(x, rect.height() - height()));
    slideAnimation->start();

    fadeAnimation->setDuration(duration);
    fadeAnimation->stop();
    fadeAnimation->start();
}

void FrmSnapshot::setImage(QImage image, QString snapName)
{
    setImage(image, snapName, 0);
}

void FrmSnapshot::openDirectory(const QString &snapName)
{
    ostrel::desktop::showInFolder(QDir::toNativeSeparators(snapName));
}

void FrmSnapshot::on_btnOpenDir_clicked()
{
    openDirectory(snapName);
}

// While the pointer is over the window it stays opaque; leaving starts the
// whole fade again.
void FrmSnapshot::enterEvent(QEvent *event)
{
    if (fadeAnimation) {
        fadeAnimation->stop();
        fadeAnimation->start();
        fadeAnimation->pause();
    }
    QDialog::enterEvent(event);
}

void FrmSnapshot::leaveEvent(QEvent *event)
{
    if (fadeAnimation && fadeAnimation->state() == QAbstractAnimation::Paused) {
        fadeAnimation->resume();
    }
    QDialog::leaveEvent(event);
}

void FrmSnapshot::closeEvent(QCloseEvent *event)
{
    if (fadeAnimation) {
        fadeAnimation->stop();
    }
    QDialog::closeEvent(event);
}

void FrmSnapshot::showEvent(QShowEvent *event)
{
    setAttribute(Qt::WA_Mapped);
    QDialog::showEvent(event);
}
