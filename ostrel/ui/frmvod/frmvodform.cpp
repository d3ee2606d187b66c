#include "frmvodform.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "timebarplot.h"

namespace {

template <typename W>
W *named(QWidget *parent, const char *name)
{
    W *w = new W(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

QPushButton *toolButton(QWidget *parent, QHBoxLayout *row, const char *name, const QString &tip)
{
    QPushButton *b = named<QPushButton>(parent, name);
    b->setFixedSize(35, 35);
    b->setToolTip(tip);
    row->addWidget(b);
    return b;
}

QHBoxLayout *row(QHBoxLayout *parent)
{
    auto *r = new QHBoxLayout;
    parent->addLayout(r);
    return r;
}

}  // namespace

void FrmVodForm::setupUi(QWidget *page)
{
    page->setObjectName(QStringLiteral("FrmVodClass"));
    page->setWindowTitle(QStringLiteral("FrmVod"));
    page->resize(1187, 722);
    auto *columns = new QHBoxLayout(page);
    columns->setSpacing(0);
    columns->setContentsMargins(3, 3, 3, 3);

    widgetLeft = named<QWidget>(page, "widgetLeft");
    auto *left = new QVBoxLayout(widgetLeft);
    left->setContentsMargins(0, 0, 0, 0);
    gridWidget = named<QWidget>(widgetLeft, "gridWidget");
    auto *grid = new QGridLayout(gridWidget);
    grid->setSpacing(6);
    grid->setHorizontalSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    left->addWidget(gridWidget, 1);

    widgetBottom = named<QWidget>(widgetLeft, "widgetBottom");
    widgetBottom->setMaximumHeight(100);
    auto *bottom = new QVBoxLayout(widgetBottom);
    bottom->setContentsMargins(0, 0, 0, 0);
    widgetTool = named<QWidget>(widgetBottom, "widgetTool");
    auto *tools = new QHBoxLayout(widgetTool);
    tools->setContentsMargins(0, 0, 0, 0);

    // The tool bar's first two groups, each followed by an expanding spacer;
    // the tool tips are translated where they are set.
    struct Button {
        QPushButton *FrmVodForm::*member;
        const char *name;
        const char *tip;
    };
    const Button display[] = {
        {&FrmVodForm::btnVodFullscreen, "btnVodFullscreen", QT_TRANSLATE_NOOP("QObject", "Fullscreen")},
        {&FrmVodForm::btnVodPavedDisplay, "btnVodPavedDisplay", QT_TRANSLATE_NOOP("QObject", "Paved Display")},
        {&FrmVodForm::btnVodCustomDisplay, "btnVodCustomDisplay", QT_TRANSLATE_NOOP("QObject", "Custom Display")},
        {&FrmVodForm::btnVodDownload, "btnVodDownload", QT_TRANSLATE_NOOP("QObject", "Download")},
    };
    const Button play[] = {
        {&FrmVodForm::btnVodPlay, "btnVodPlay", QT_TRANSLATE_NOOP("QObject", "Play")},
        {&FrmVodForm::btnVodPause, "btnVodPause", QT_TRANSLATE_NOOP("QObject", "Pause")},
        {&FrmVodForm::btnVodResume, "btnVodResume", nullptr},
        {&FrmVodForm::btnVodStop, "btnVodStop", QT_TRANSLATE_NOOP("QObject", "Stop")},
        {&FrmVodForm::btnVodSnapshot, "btnVodSnapshot", QT_TRANSLATE_NOOP("QObject", "Snapshot")},
        {&FrmVodForm::btnVodStartRecord, "btnVodStartRecord", QT_TRANSLATE_NOOP("QObject", "Start Record")},
        {&FrmVodForm::btnVodStopRecord, "btnVodStopRecord", QT_TRANSLATE_NOOP("QObject", "Stop Record")},
    };
    auto group = [&](const auto &buttons, int spacerWidth) {
        QHBoxLayout *r = row(tools);
        for (const Button &b : buttons) {
            this->*b.member = toolButton(widgetTool, r, b.name, b.tip ? QObject::tr(b.tip) : QString());
        }
        tools->addSpacerItem(new QSpacerItem(spacerWidth, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    };
    group(display, 228);
    group(play, 117);

    QHBoxLayout *sound = row(tools);
    comboBoxRate = named<QComboBox>(widgetTool, "comboBoxRate");
    comboBoxRate->setFixedHeight(30);
    comboBoxRate->setMinimumWidth(60);
    comboBoxRate->addItems({QStringLiteral("1X"), QStringLiteral("2X"), QStringLiteral("4X")});
    sound->addWidget(comboBoxRate);
    btnVodVolume = toolButton(widgetTool, sound, "btnVodVolume", QObject::tr("Volume"));
    btnVodVolumeMuted = toolButton(widgetTool, sound, "btnVodVolumeMuted", QObject::tr("Mute"));
    horSliderVolume = named<QSlider>(widgetTool, "horSliderVolume");
    horSliderVolume->setOrientation(Qt::Horizontal);
    horSliderVolume->setMaximumWidth(120);
    sound->addWidget(horSliderVolume);

    bottom->addWidget(widgetTool);
    timeBar = named<TimeBarPlot>(widgetBottom, "timeBar");
    bottom->addWidget(timeBar, 1);
    left->addWidget(widgetBottom);
    columns->addWidget(widgetLeft, 1);

    tbtnStretch = named<QToolButton>(page, "tbtnStretch");
    tbtnStretch->setMaximumWidth(15);
    tbtnStretch->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    tbtnStretch->setArrowType(Qt::RightArrow);
    columns->addWidget(tbtnStretch);

    widgetRight = named<QWidget>(page, "widgetRight");
    widgetRight->setFixedWidth(270);
    auto *right = new QVBoxLayout(widgetRight);
    right->setSpacing(3);
    right->setContentsMargins(3, 3, 3, 3);
    groupBox_2 = named<QGroupBox>(widgetRight, "groupBox_2");
    auto *devices = new QVBoxLayout(groupBox_2);
    devices->setSpacing(6);
    devices->setContentsMargins(2, 2, 2, 2);
    lineEditSrch = named<QLineEdit>(groupBox_2, "lineEditSrch");
    lineEditSrch->setMinimumHeight(30);
    lineEditSrch->setPlaceholderText(QObject::tr("Search"));
    devices->addWidget(lineEditSrch);
    treeWidget = named<QTreeWidget>(groupBox_2, "treeWidget");
    treeWidget->setHeaderHidden(true);
    devices->addWidget(treeWidget);
    right->addWidget(groupBox_2, 1);

    groupBox = named<QGroupBox>(widgetRight, "groupBox");
    groupBox->setMinimumHeight(80);
    groupBox->setTitle(QObject::tr("Date Time"));
    auto *date = new QVBoxLayout(groupBox);
    dateEdit = named<QDateEdit>(groupBox, "dateEdit");
    dateEdit->setMinimumHeight(35);
    date->addWidget(dateEdit);
    right->addWidget(groupBox);
    columns->addWidget(widgetRight);
}
