#include "quiwidget.h"

#include <QMouseEvent>

#include "helper/quihelper.h"
#include "ui_quiwidget.h"

QUIWidget::QUIWidget(QWidget *parent) : WyvFramelessDialog(parent), ui(new Ui::QUIWidget)
{
    ui->setupUi(this);
    initForm();
}

QUIWidget::~QUIWidget()
{
    delete ui;
}

void QUIWidget::initForm()
{
    ui->QUIWidgetTitle->setProperty("form", QStringLiteral("titleBar"));
    ui->QUILabTitle->setProperty("form", QStringLiteral("titleBar"));
    ui->QUILabIco->setVisible(false);
    QUIHelper::setSvgIcon(ui->btnMenu_Close, QStringLiteral(":/primary/mw_close.svg"));

    // The whole title bar but its buttons drags the window.
    setTitleBar(ui->QUIWidgetTitle);
    setResizeable(false);
    addIgnoreWidget(ui->QUILabIco);
    addIgnoreWidget(ui->QUILabTitle);

    maximized = false;
    normalRect = geometry();
    mainWidget = nullptr;
    setWidgetData(QUIWidgetData());
}

void QUIWidget::setWidgetData(const QUIWidgetData &widgetData)
{
    this->widgetData = widgetData;

    ui->QUILabTitle->setText(widgetData.title);
    setWindowTitle(ui->QUILabTitle->text());

    ui->QUIWidgetTitle->setFixedHeight(widgetData.titleHeight);
    ui->QUILabTitle->setAlignment(widgetData.titleAlignment);

    setWindowFlag(Qt::WindowStaysOnTopHint, widgetData.onTop);
    setWindowModality(widgetData.modal ? Qt::ApplicationModal : Qt::NonModal);
    setSizeGripEnabled(widgetData.sizeGrip);

    ui->QUILabIco->setFixedWidth(widgetData.btnWidth);
    ui->btnMenu->setFixedWidth(widgetData.btnWidth);
    ui->btnMenu_Min->setFixedWidth(widgetData.btnWidth);
    ui->btnMenu_Max->setFixedWidth(widgetData.btnWidth);
    ui->btnMenu_Close->setFixedWidth(widgetData.btnWidth);
    ui->QUILabIco->setVisible(false);

    QUIHelper::setSvgIcon(ui->btnMenu_Min, QStringLiteral(":/primary/mw_minimize.svg"));
    QUIHelper::setSvgIcon(ui->btnMenu_Max, QStringLiteral(":/primary/mw_maximize.svg"));
    QUIHelper::setSvgIcon(ui->btnMenu_Close, QStringLiteral(":/primary/mw_close.svg"));

    ui->btnMenu->setVisible(widgetData.btnMenuVisible);
    ui->btnMenu_Min->setVisible(widgetData.btnMinVisible);
    ui->btnMenu_Max->setVisible(widgetData.btnMaxVisible);
    ui->btnMenu_Close->setVisible(widgetData.btnCloseVisible);
}

void QUIWidget::setMainWidget(QWidget *mainWidget)
{
    if (!mainWidget) {
        this->mainWidget = nullptr;
        return;
    }
    if (this->mainWidget)
        return;
    ui->verticalLayout_2->addWidget(mainWidget);
    resize(mainWidget->width(), ui->QUIWidgetTitle->height() + mainWidget->height());
    this->mainWidget = mainWidget;
    QUIHelper::setFormInCenter(this);
}

// ---- title buttons ----

void QUIWidget::on_btnMenu_Min_clicked()
{
    if (widgetData.minHide)
        hide();
    else
        showMinimized();
}

void QUIWidget::on_btnMenu_Max_clicked()
{
    if (maximized) {
        setGeometry(normalRect);
        QUIHelper::setSvgIcon(ui->btnMenu_Max, QStringLiteral(":/primary/mw_normal.svg"), widgetData.btnWidth,
                              widgetData.btnHeight, widgetData.iconSize);
    } else {
        normalRect = geometry();
        setGeometry(QUIHelper::getScreenRect(true));
        QUIHelper::setSvgIcon(ui->btnMenu_Max, QStringLiteral(":/primary/mw_maximize.svg"), widgetData.btnWidth,
                              widgetData.btnHeight, widgetData.iconSize);
    }
    maximized = !maximized;
    setProperty("canMove", !maximized);
}

void QUIWidget::on_btnMenu_Close_clicked()
{
    emit closing();
    if (widgetData.closeAll) {
        if (mainWidget)
            mainWidget->close();
        close();
    }
}

// ---- events ----

bool QUIWidget::eventFilter(QObject *watched, QEvent *event)
{
    // One drag at a time in the whole program: the state is shared by all shells.
    static bool mousePressed = false;
    static QPoint mousePoint;

    if (watched == this) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() == Qt::LeftButton) {
                mousePressed = true;
                mousePoint = mouse->globalPos() - pos();
                return true;
            }
            break;
        }
        case QEvent::MouseButtonRelease:
            mousePressed = false;
            return true;
        case QEvent::MouseMove:
            if (mousePressed) {
                move(static_cast<QMouseEvent *>(event)->globalPos() - mousePoint);
                return true;
            }
            break;
        default:
            break;
        }
    } else if (watched == ui->QUIWidgetTitle) {
        if (event->type() == QEvent::MouseButtonDblClick && ui->btnMenu_Max->isVisible())
            on_btnMenu_Max_clicked();
    } else if (mainWidget && watched == mainWidget) {
        if (event->type() == QEvent::Hide)
            hide();
        else if (event->type() == QEvent::Close)
            close();
    }
    return WyvFramelessDialog::eventFilter(watched, event);
}

QSize QUIWidget::sizeHint() const
{
    return QSize(600, 450);
}

QSize QUIWidget::minimumSizeHint() const
{
    return QSize(200, 150);
}

void QUIWidget::showFullScreen()
{
    ui->QUIWidgetTitle->setVisible(false);
    QWidget::showFullScreen();
}

void QUIWidget::showNormal()
{
    ui->QUIWidgetTitle->setVisible(true);
    QWidget::showNormal();
}

void QUIWidget::changeStyle() {}

void QUIWidget::setQssChecked(const QString &qssFile)
{
    Q_UNUSED(qssFile);
}
