/*
 * Builds a frameless callout dialog in code, where one span's begin and end are set through four
 * combo boxes. Construction has a fixed order: widgets first, then styling, mask and box items,
 * then signals. Save turns the boxes into minutes of the day and accepts only an ordered span,
 * Delete accepts at once, and the close button rejects. A caller fills the boxes, runs the dialog
 * and, once it is accepted, asks isDeleted or isSaved before reading the times back.
 */
#include "scheduleedit.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPolygon>
#include <QPushButton>
#include <QRegion>
#include <QVBoxLayout>

#include <tuple>
#include <utility>

#include "helper/quihelper.h"

namespace {

constexpr int kLastBegin = 1439;  // a span needs one minute before 24:00
constexpr int kDayEnd = 1440;

QLabel *namedLabel(const QString &name, const QString &text, int minimumWidth, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setMinimumWidth(minimumWidth);
    return label;
}

QComboBox *timeBox(const QString &name, QWidget *parent)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(name);
    box->setMinimumWidth(65);
    return box;
}

// Adds 00, 01 and so on up to count - 1, so that an item's index equals its number. The setters,
// the getters and the Save check all rely on that.
void fill(QComboBox *box, int count)
{
    for (int i = 0; i < count; ++i) {
        box->addItem(QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')));
    }
}

}  // namespace

ScheduleEdit::ScheduleEdit(QWidget *parent) : QDialog(parent)
{
    buildWidgets();
    initForm();
    initSignalSlots();
    // Connects the three buttons to their on_..._clicked slots by object name, so they must
    // already exist and be named; a renamed button would lose its slot.
    QMetaObject::connectSlotsByName(this);
}

const QString &ScheduleEdit::invalidStyleSheet()
{
    static const QString sheet = QStringLiteral("QComboBox{ border:1px solid red }");
    return sheet;
}

void ScheduleEdit::buildWidgets()
{
    setObjectName(QStringLiteral("ScheduleEditClass"));
    setWindowTitle(QStringLiteral("ScheduleEdit"));
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    resize(291, 208);
    auto *outer = new QVBoxLayout(this);
    // Room for the callout's frame and pointer cut by the mask.
    outer->setContentsMargins(5, 5, 5, 15);
    outer->setSpacing(0);

    widgetTitle = new QWidget(this);
    widgetTitle->setObjectName(QStringLiteral("QUIWidgetTitle"));
    widgetTitle->setMinimumHeight(30);
    auto *title = new QHBoxLayout(widgetTitle);
    title->setContentsMargins(0, 0, 0, 0);
    labIco = new QLabel(widgetTitle);
    labIco->setObjectName(QStringLiteral("QUILabIco"));
    labIco->setMaximumSize(30, 30);
    labTitle = new QLabel(tr("Edit Time"), widgetTitle);
    labTitle->setObjectName(QStringLiteral("QUILabTitle"));
    btnMenuClose = new QPushButton(widgetTitle);
    btnMenuClose->setObjectName(QStringLiteral("btnMenuClose"));
    btnMenuClose->setFixedSize(30, 30);
    btnMenuClose->setProperty("class", "close");
    title->addWidget(labIco);
    title->addWidget(labTitle, 1);
    title->addWidget(btnMenuClose);
    outer->addWidget(widgetTitle);

    widgetMain = new QWidget(this);
    widgetMain->setObjectName(QStringLiteral("QUIWidgetMain"));
    auto *grid = new QGridLayout(widgetMain);
    // One row per end of the span: caption, hour box, ":", minute box.
    auto timeRow = [&](int row, const char *captionName, const QString &caption, const char *colonName,
                       const char *hourName, const char *minuteName) {
        grid->addWidget(namedLabel(QLatin1String(captionName), caption, 70, widgetMain), row, 0);
        QComboBox *hour = timeBox(QLatin1String(hourName), widgetMain);
        grid->addWidget(hour, row, 1);
        grid->addWidget(namedLabel(QLatin1String(colonName), QStringLiteral(":"), 0, widgetMain), row, 2);
        QComboBox *minute = timeBox(QLatin1String(minuteName), widgetMain);
        grid->addWidget(minute, row, 3);
        return std::make_pair(hour, minute);
    };
    std::tie(comboBoxBeginHour, comboBoxBeginMinute) =
        timeRow(0, "label", tr("Begin Time"), "label_2", "comboBoxBeginHour", "comboBoxBeginMinute");
    std::tie(comboBoxEndHour, comboBoxEndMinute) =
        timeRow(1, "label_4", tr("End Time"), "label_3", "comboBoxEndHour", "comboBoxEndMinute");
    auto *buttons = new QHBoxLayout;
    btnDelete = new QPushButton(tr("Delete"), widgetMain);
    btnDelete->setObjectName(QStringLiteral("btnDelete"));
    btnSave = new QPushButton(tr("Save"), widgetMain);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    for (QPushButton *button : {btnDelete, btnSave}) {
        button->setMinimumWidth(70);
        // Enter in a box must not press an action for the user.
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    grid->addLayout(buttons, 2, 0, 1, 4);
    outer->addWidget(widgetMain, 1);
}

void ScheduleEdit::initForm()
{
    for (QWidget *widget : {widgetTitle, static_cast<QWidget *>(btnMenuClose), widgetMain,
                            static_cast<QWidget *>(btnDelete), static_cast<QWidget *>(btnSave)}) {
        widget->setProperty("form", "titleBar");
    }
    labIco->setVisible(false);
    QUIHelper::setSvgIcon(btnMenuClose, QStringLiteral(":/primary/mw_close.svg"), 14, 14, 14);

    // The outline uses the size set in buildWidgets: at 291 by 208 the body runs from 5,5 to
    // 286,193 and the pointer's tip is at 145,208. It is computed once, so a later resize would
    // need a new mask.
    const int w = width();
    const int h = height();
    QPolygon callout;
    callout << QPoint(5, 5) << QPoint(w - 5, 5) << QPoint(w - 5, h - 15) << QPoint(w / 2 + 20, h - 15)
            << QPoint(w / 2, h) << QPoint(w / 2 - 20, h - 15) << QPoint(5, h - 15) << QPoint(5, 5);
    setMask(QRegion(callout));

    fill(comboBoxBeginHour, 24);
    fill(comboBoxEndHour, 24);
    // Only the end can be 24:00, the close of the day. Its index 24 is what
    // onComboBoxCurrentIndexChanged looks for.
    comboBoxEndHour->addItem(QStringLiteral("24"));
    fill(comboBoxBeginMinute, 60);
    fill(comboBoxEndMinute, 60);
}

void ScheduleEdit::initSignalSlots()
{
    // Connected after initForm, so the index change caused by the first item added to a box does
    // not reach the slot.
    for (QComboBox *box : {comboBoxBeginHour, comboBoxBeginMinute, comboBoxEndHour, comboBoxEndMinute}) {
        connect(box, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                &ScheduleEdit::onComboBoxCurrentIndexChanged);
    }
}

// Takes hour 0 to 23 and minute 0 to 59; another value matches no item and leaves that box without
// a selection.
void ScheduleEdit::setBeginTime(int hour, int minute)
{
    comboBoxBeginHour->setCurrentIndex(hour);
    comboBoxBeginMinute->setCurrentIndex(minute);
}

void ScheduleEdit::setEndTime(int hour, int minute)
{
    // The hour goes first: a change to 24 resets the minute box through the change slot, and the
    // given minute is then applied on top.
    comboBoxEndHour->setCurrentIndex(hour);
    comboBoxEndMinute->setCurrentIndex(minute);
}

void ScheduleEdit::getBeginTime(int &hour, int &minute) const
{
    hour = comboBoxBeginHour->currentIndex();
    minute = comboBoxBeginMinute->currentIndex();
}

void ScheduleEdit::getEndTime(int &hour, int &minute) const
{
    hour = comboBoxEndHour->currentIndex();
    minute = comboBoxEndMinute->currentIndex();
}

void ScheduleEdit::on_btnDelete_clicked()
{
    // Delete and Save both end the dialog as Accepted, so this value is what tells the caller
    // which one was pressed.
    chosen = Deleted;
    accept();
}

void ScheduleEdit::on_btnSave_clicked()
{
    const int begin = comboBoxBeginHour->currentIndex() * 60 + comboBoxBeginMinute->currentIndex();
    const int end = comboBoxEndHour->currentIndex() * 60 + comboBoxEndMinute->currentIndex();
    // A begin of 23:59 is refused whatever the end is, and here the begin boxes get the mark.
    if (begin == kLastBegin) {
        chosen = Nothing;
        comboBoxBeginHour->setStyleSheet(invalidStyleSheet());
        comboBoxBeginMinute->setStyleSheet(invalidStyleSheet());
        return;
    }
    // 08:30 to 24:00 gives 510 and 1440 and passes. An end of 24:30 gives 1470, and an end equal
    // to the begin gives an empty span; both fall through and mark the end boxes.
    if (begin < end && end <= kDayEnd) {
        chosen = Saved;
        accept();
        return;
    }
    chosen = Nothing;
    comboBoxEndHour->setStyleSheet(invalidStyleSheet());
    comboBoxEndMinute->setStyleSheet(invalidStyleSheet());
}

void ScheduleEdit::on_btnMenuClose_clicked()
{
    reject();
}

void ScheduleEdit::onComboBoxCurrentIndexChanged(int index)
{
    // A change at either end can make the span valid, so all four marks go and the next Save
    // judges afresh.
    for (QComboBox *box : {comboBoxBeginHour, comboBoxBeginMinute, comboBoxEndHour, comboBoxEndMinute}) {
        box->setStyleSheet(QString());
    }
    // Hour 24 goes only with minute 00. A minute picked afterwards is not reset here, but Save
    // refuses it as past 1440.
    if (sender() == comboBoxEndHour && index == 24) {
        comboBoxEndMinute->setCurrentIndex(0);
    }
}
