// The PTZ panel's widgets, by the names the style sheet and the by-name
// connections use.

#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "frmipcptz.h"
#include "gaugecloud4.h"
#include "helper/quihelper.h"

namespace {

QString formText(const char *text)
{
    return QCoreApplication::translate("FrmIpcPtzClass", text);
}

// A button that shows only its icon.
QPushButton *makeButton(QWidget *parent, const char *name, const QSize &size, const char *toolTip, const char *icon)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setFixedSize(size);
    button->setToolTip(formText(toolTip));
    QUIHelper::setSvgIcon(button, QLatin1String(icon));
    return button;
}

}  // namespace

void FrmIpcPtz::buildForm()
{
    setObjectName(QStringLiteral("FrmIpcPtzClass"));
    resize(295, 350);
    setMaximumHeight(390);
    setWindowTitle(QStringLiteral("FrmIpcPtz"));

    auto *grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout_2"));
    grid->setContentsMargins(0, 0, 0, 0);

    widgetTitle = new QWidget(this);
    widgetTitle->setObjectName(QStringLiteral("QUIWidgetTitle"));
    widgetTitle->setProperty("form", "titleBar");
    auto *titleLayout = new QHBoxLayout(widgetTitle);
    titleLayout->setSpacing(0);
    titleLayout->setContentsMargins(3, 0, 3, 0);
    labTitle = new QLabel(widgetTitle);
    labTitle->setObjectName(QStringLiteral("QUILabTitle"));
    titleLayout->addWidget(labTitle);
    btnFold = new QPushButton(widgetTitle);
    btnFold->setObjectName(QStringLiteral("btnFold"));
    btnFold->setFixedSize(30, 30);
    btnFold->setFlat(true);
    btnFold->setFocusPolicy(Qt::NoFocus);
    btnFold->setProperty("form", "titleBar");
    titleLayout->addWidget(btnFold);
    grid->addWidget(widgetTitle, 0, 0);

    widget = new QWidget(this);
    widget->setObjectName(QStringLiteral("widget"));
    widget->setAutoFillBackground(true);
    widget->setProperty("form", "context");
    auto *body = new QVBoxLayout(widget);
    body->setContentsMargins(3, 9, 3, 3);

    gaugeCloud = new GaugeCloud4(widget);
    gaugeCloud->setObjectName(QStringLiteral("gaugeCloud"));
    gaugeCloud->setMaximumSize(170, 170);
    body->addWidget(gaugeCloud, 0, Qt::AlignHCenter);

    widgetPtz = new QWidget(widget);
    widgetPtz->setObjectName(QStringLiteral("widgetPtz"));
    widgetPtz->setProperty("form", "context");
    auto *ptzLayout = new QVBoxLayout(widgetPtz);
    auto *zoomRow = new QHBoxLayout;
    auto *focusRow = new QHBoxLayout;
    const QSize buttonSize(36, 34);
    btnPtzZoomIn = makeButton(widgetPtz, "btnPtzZoomIn", buttonSize, "Zoom In", ":/primary/ptz_zoom_in.svg");
    btnPtzZoomOut = makeButton(widgetPtz, "btnPtzZoomOut", buttonSize, "Zoom Out", ":/primary/ptz_zoom_out.svg");
    btnPtzFocusIn =
        makeButton(widgetPtz, "btnPtzFocusIn", buttonSize, "Focus Forward", ":/primary/ptz_focus_in.svg");
    btnPtzFocusOut =
        makeButton(widgetPtz, "btnPtzFocusOut", buttonSize, "Focus Backward", ":/primary/ptz_focus_out.svg");
    btnPtzFocusLock =
        makeButton(widgetPtz, "btnPtzFocusLock", QSize(34, 34), "Focus Lock", ":/primary/ptz_focus_lock.svg");
    zoomRow->addWidget(btnPtzZoomIn);
    zoomRow->addWidget(btnPtzZoomOut);
    focusRow->addWidget(btnPtzFocusIn);
    focusRow->addWidget(btnPtzFocusOut);
    ptzLayout->addLayout(zoomRow);
    ptzLayout->addLayout(focusRow);
    ptzLayout->addWidget(btnPtzFocusLock, 0, Qt::AlignHCenter);
    body->addWidget(widgetPtz);

    groupBox = new QGroupBox(widget);
    groupBox->setObjectName(QStringLiteral("groupBox"));
    groupBox->setTitle(formText("Preset Position"));
    groupBox->setMaximumHeight(70);
    auto *presetRow = new QHBoxLayout(groupBox);
    presetRow->setContentsMargins(3, 3, 3, 3);
    comboPresetPos = new QComboBox(groupBox);
    comboPresetPos->setObjectName(QStringLiteral("comboPresetPos"));
    comboPresetPos->setMinimumSize(60, 30);
    comboPresetPos->setMaximumWidth(80);
    presetRow->addWidget(comboPresetPos);
    const QSize presetSize(30, 30);
    btnAddPresetPos = makeButton(groupBox, "btnAddPresetPos", presetSize, "Add", ":/primary/preset_add.svg");
    btnDelPresetPos = makeButton(groupBox, "btnDelPresetPos", presetSize, "Delete", ":/primary/preset_delete.svg");
    btnCallPresetPos = makeButton(groupBox, "btnCallPresetPos", presetSize, "Execute", ":/primary/preset_call.svg");
    btnAddPresetPos->setProperty("class", "plus");
    btnDelPresetPos->setProperty("class", "minus");
    btnCallPresetPos->setProperty("class", "call");
    presetRow->addWidget(btnAddPresetPos);
    presetRow->addWidget(btnDelPresetPos);
    presetRow->addWidget(btnCallPresetPos);
    body->addWidget(groupBox);

    grid->addWidget(widget, 1, 0);
    QMetaObject::connectSlotsByName(this);
}
