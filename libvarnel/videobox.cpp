/*
 * Arranges a list of video windows in a grid layout, one page at a time. A page is named by a key
 * of 1-based window numbers such as "5_8", and types maps a page size to its keys. A menu entry
 * stores its page in the action's properties; show_video() reads them, records the key in
 * videoType and calls the overload taking a type and a 0-based index, which picks a change_video
 * method and emits changeVideo. Those methods end in change_video_normal for square grids or
 * placeSpecial for mixed cell sizes, and both hide the old page first. Layout and windows must be
 * set beforehand, or nothing is arranged.
 */
#include "videobox.h"

#include <limits>

#include <QAction>
#include <QGridLayout>
#include <QMenu>
#include <QSet>
#include <QVariant>

namespace {

// Number before the first underscore, after the last one; false when the text
// there is not a decimal number.
bool firstNumber(const QString &key, int *value)
{
    // For "13_16" this gives 13 and lastNumber gives 16. A key without an underscore is read whole
    // by both.
    bool ok = false;
    *value = key.section(QLatin1Char('_'), 0, 0).toInt(&ok);
    return ok;
}

bool lastNumber(const QString &key, int *value)
{
    bool ok = false;
    *value = key.section(QLatin1Char('_'), -1, -1).toInt(&ok);
    return ok;
}

// 1-based window number to 0-based index, without overflow at the bottom end.
int toIndex(int number)
{
    // Window 1 becomes index 0. The smallest int stays as it is: still negative, so window() finds
    // nothing for it.
    return number == std::numeric_limits<int>::min() ? number : number - 1;
}

}  // namespace

VideoBox::VideoBox(QObject *parent)
    : QObject(parent),
      videoType(QStringLiteral("1_16")),
      menuFlag(QStringLiteral("画面")),
      actionFlag(QStringLiteral("通道"))
{
    // The 0 marks a window shown alone: show_video_all treats a key beginning with "0_" separately
    // and takes the window from its last number.
    types.insert(1, {"0_1"});
    types.insert(4, {"1_4", "5_8", "9_12", "13_16", "17_20", "21_24", "25_28", "29_32", "33_36", "37_40", "41_44",
                     "45_48", "49_52", "53_56", "57_60", "61_64"});
    types.insert(6, {"1_6", "7_12", "13_18", "19_24", "25_30", "31_36", "37_42", "43_48", "49_54", "55_60", "61_64"});
    types.insert(8, {"1_8", "9_16", "17_24", "25_32", "33_40", "41_48", "49_56", "57_64"});
    // The last page of a type may be short: nine per page leaves window 64 alone in "64_64".
    types.insert(9, {"1_9", "10_18", "19_27", "28_36", "37_45", "46_54", "55_63", "64_64"});
    types.insert(10, {"1_10", "11_20", "21_30", "31_40", "41_50", "51_60", "61_64"});
    types.insert(13, {"1_13", "14_26", "27_39", "40_52", "53_64"});
    types.insert(16, {"1_16", "17_32", "33_48", "49_64"});
    types.insert(25, {"1_25", "26_50", "51_64"});
    types.insert(36, {"1_36", "37_64"});
    types.insert(49, {"1_49", "50_64"});
    types.insert(64, {"1_64"});
}

VideoBox::~VideoBox() = default;

// ---- stored values ----

void VideoBox::setVideoType(const QString &videoType)
{
    // Only stored; show_video_all applies the key to the layout.
    this->videoType = videoType;
}

void VideoBox::setLayout(QGridLayout *gridLayout)
{
    this->gridLayout = gridLayout;
}

void VideoBox::setMenuFlag(const QString &menuFlag)
{
    this->menuFlag = menuFlag;
}

void VideoBox::setActionFlag(const QString &actionFlag)
{
    this->actionFlag = actionFlag;
}

void VideoBox::setWidgets(QWidgetList widgets)
{
    this->widgets = widgets;
    videoCount = this->widgets.size();
}

void VideoBox::setTypes(const QMap<int, QStringList> &types)
{
    // Replaces the whole table. Menu entries built earlier keep the pages stored in their
    // properties.
    this->types = types;
}

// ---- look-ups ----

// Nothing is laid out before the caller has handed over the layout and the
// windows.
bool VideoBox::ready() const
{
    return gridLayout && !widgets.isEmpty();
}

int VideoBox::windowCount() const
{
    // Limits the count to the list, so indexes below it are valid for widgets.at().
    return qBound(0, videoCount, widgets.size());
}

QWidget *VideoBox::window(int index) const
{
    // The result can also be null for a valid index when the list holds a null entry, so callers
    // test it.
    return index >= 0 && index < windowCount() ? widgets.at(index) : nullptr;
}

// Types in ascending order, first list holding the key.
bool VideoBox::findType(const QString &key, int *type) const
{
    // A key may stand under several types: in the built-in table "61_64" belongs to 4, 6 and 10,
    // and 4 is returned.
    for (auto it = types.cbegin(); it != types.cend(); ++it) {
        if (it.value().contains(key)) {
            *type = it.key();
            return true;
        }
    }
    return false;
}

// Tells whether a window takes a main position in the current arrangement, from its 0-based index
// modulo the page size. This relies on pages starting at multiples of that size, as the built-in
// ones do. The remainders must match the cell lists of the change_video methods.
bool VideoBox::isMainWidget(int index)
{
    int type = 0;
    if (!findType(videoType, &type))
        return false;
    switch (type) {
    case 1:
    case 4:
        return true;
    case 6:
        return index % 6 == 0;
    case 8:
        return index % 8 == 0;
    case 10:
        return index % 10 == 0 || index % 10 == 1;
    case 13:
        // Position 5 is the 2 by 2 cell in the middle. On page "14_26", which starts at index 13,
        // that is index 18, and 18 % 13 is 5.
        return index % 13 == 5;
    default:
        return false;
    }
}

// ---- menu ----

void VideoBox::initMenu(QMenu *menu, QList<bool> enable)
{
    // One flag is needed for each offered size; a shorter list adds nothing, and further flags are
    // ignored.
    if (!menu || enable.size() < 9)
        return;
    // The order ties each flag to a size: enable.at(4), for example, switches the entry for 13.
    static const int offered[9] = {4, 6, 8, 9, 13, 16, 25, 36, 64};
    for (int i = 0; i < 9; ++i) {
        if (enable.at(i))
            addMenu(menu, offered[i]);
    }
}

void VideoBox::addMenu(QMenu *menu, int type)
{
    // Both texts are filled in one pass, so a percent sign in menuFlag is not taken for another
    // placeholder.
    const QString title = QStringLiteral("切换到%1%2").arg(QString::number(type), menuFlag);
    const QStringList pages = types.value(type);
    // Several pages get a submenu, while a single page becomes a direct entry carrying the title.
    // A type without pages adds nothing.
    QMenu *target = pages.size() > 1 ? menu->addMenu(title) : menu;
    for (const QString &key : pages) {
        const QString first = key.section(QLatin1Char('_'), 0, 0);
        const QString last = key.section(QLatin1Char('_'), -1, -1);
        const QString text =
            pages.size() == 1 ? title : QStringLiteral("%1%2-%1%3").arg(actionFlag, first, last);
        QAction *action = target->addAction(text);
        connect(action, &QAction::triggered, this, qOverload<>(&VideoBox::show_video));
        // The number is stored as 1-based text and becomes an index only when the entry is
        // triggered.
        action->setProperty("index", first);
        action->setProperty("type", type);
        action->setProperty("flag", key);
    }
}

void VideoBox::show_video()
{
    const QObject *entry = sender();
    // There is no sender when the slot is called directly instead of through a signal.
    if (!entry)
        return;
    const QString flag = entry->property("flag").toString();
    // Choosing the page already recorded neither rearranges the windows nor emits changeVideo.
    if (flag == videoType)
        return;
    // Stored before the call because the overload emits videoType with changeVideo. For "5_8" the
    // call is type 4, index 4.
    videoType = flag;
    show_video(entry->property("type").toInt(), toIndex(entry->property("index").toInt()));
}

// ---- showing by type and key ----

void VideoBox::show_video(int type, int index)
{
    if (!ready())
        return;
    switch (type) {
    case 1:
        change_video_1(index);
        break;
    case 4:
        change_video_4(index);
        break;
    case 6:
        change_video_6(index);
        break;
    case 8:
        change_video_8(index);
        break;
    case 9:
        change_video_9(index);
        break;
    case 10:
        change_video_10(index);
        break;
    case 13:
        change_video_13(index);
        break;
    case 16:
        change_video_16(index);
        break;
    case 25:
        change_video_25(index);
        break;
    case 36:
        change_video_36(index);
        break;
    case 49:
        change_video_49(index);
        break;
    case 64:
        change_video_64(index);
        break;
    default:
        break;
    }
    // Also emitted for an unknown type, which leaves the arrangement alone. The key is the stored
    // one and is not derived from index.
    emit changeVideo(type, videoType, false);
}

void VideoBox::show_video_all()
{
    if (!ready())
        return;
    resetStretches();
    // "0_5" shows index 4 alone in the first cell. If the number is unreadable or names no window,
    // all windows stay hidden, yet the signal is still sent, with true as its last argument.
    if (videoType.startsWith(QLatin1String("0_"))) {
        int number = 0;
        const bool ok = lastNumber(videoType, &number);
        hide_video_all();
        if (QWidget *alone = ok ? window(toIndex(number)) : nullptr) {
            gridLayout->addWidget(alone, 0, 0);
            alone->setVisible(true);
        }
        emit changeVideo(1, videoType, true);
        return;
    }
    int type = 0;
    int first = 0;
    // A key that is in no list, or has no leading number, leaves the windows where they are and
    // sends no signal.
    if (!findType(videoType, &type) || !firstNumber(videoType, &first))
        return;
    show_video(type, toIndex(first));
}

// ---- arrangements ----

void VideoBox::resetStretches()
{
    // A grid layout keeps its row and column counts and stretches after its widgets are removed.
    // Without this reset, the 2:1:1 rows of the ten-window page would distort the next one.
    for (int row = 0; row < gridLayout->rowCount(); ++row)
        gridLayout->setRowStretch(row, 0);
    for (int column = 0; column < gridLayout->columnCount(); ++column)
        gridLayout->setColumnStretch(column, 0);
}

void VideoBox::hide_video_all()
{
    if (!ready())
        return;
    resetStretches();
    for (int i = 0; i < windowCount(); ++i) {
        if (QWidget *w = widgets.at(i)) {
            // The window only leaves the layout and is not deleted, so it can be placed again in
            // another cell.
            gridLayout->removeWidget(w);
            w->setVisible(false);
        }
    }
}

// Fills a square grid of flag by flag cells row by row, starting at window index. Index 4 with
// flag 2 puts windows 4 to 7 at (0,0), (0,1), (1,0) and (1,1). A flag below 1 leaves everything
// hidden.
void VideoBox::change_video_normal(int index, int flag)
{
    if (!ready())
        return;
    hide_video_all();
    if (flag < 1)
        return;
    // Computed in 64 bits because a large side would overflow int: 50000 squared is 2500000000.
    const qint64 cells = qint64(flag) * flag;
    qint64 placed = 0;
    int row = 0;
    int column = 0;
    // A negative index starts at the first window. The loop ends when the page is full or the
    // windows run out.
    for (int j = qMax(index, 0); j < windowCount() && placed < cells; ++j) {
        QWidget *w = widgets.at(j);
        if (w) {
            gridLayout->addWidget(w, row, column);
            w->setVisible(true);
        }
        // A missing window still takes its cell, so the page keeps its shape.
        ++placed;
        if (++column == flag) {
            column = 0;
            ++row;
        }
    }
}

void VideoBox::change_video_1(int index)
{
    if (!ready())
        return;
    hide_video_all();
    // An index outside the list leaves all windows hidden.
    if (QWidget *w = window(index)) {
        gridLayout->addWidget(w, 0, 0);
        w->setVisible(true);
    }
}

void VideoBox::change_video_4(int index)
{
    // The second argument is the side of the grid, not the number of windows: 2 gives four cells.
    change_video_normal(index, 2);
}

void VideoBox::change_video_9(int index)
{
    change_video_normal(index, 3);
}

void VideoBox::change_video_16(int index)
{
    change_video_normal(index, 4);
}

void VideoBox::change_video_25(int index)
{
    change_video_normal(index, 5);
}

void VideoBox::change_video_36(int index)
{
    change_video_normal(index, 6);
}

void VideoBox::change_video_49(int index)
{
    change_video_normal(index, 7);
}

void VideoBox::change_video_64(int index)
{
    change_video_normal(index, 8);
}

// Lists count indexes from index upwards: 6 and 6 give 6 to 11. Near the int limits the values
// stick at the limit instead of wrapping round, so they cannot turn into valid low indexes.
QList<int> VideoBox::consecutive(int index, int count)
{
    QList<int> list;
    for (int i = 0; i < count; ++i)
        list << int(qBound<qint64>(std::numeric_limits<int>::min(), qint64(index) + i, std::numeric_limits<int>::max()));
    return list;
}

void VideoBox::change_video_custom(int index, int type)
{
    // Only the sizes with mixed cells are handled; any other type changes nothing.
    if (type == 6 || type == 8 || type == 10 || type == 13) {
        const QList<int> indexs = consecutive(index, type);
        switch (type) {
        case 6:
            change_video_6(indexs);
            break;
        case 8:
            change_video_8(indexs);
            break;
        case 10:
            change_video_10(indexs);
            break;
        default:
            change_video_13(indexs);
            break;
        }
    }
}

void VideoBox::change_video_6(int index)
{
    change_video_6(consecutive(index, 6));
}

void VideoBox::change_video_8(int index)
{
    change_video_8(consecutive(index, 8));
}

void VideoBox::change_video_10(int index)
{
    change_video_10(consecutive(index, 10));
}

void VideoBox::change_video_13(int index)
{
    change_video_13(consecutive(index, 13));
}

// Puts the window named by entry i into cell i, so the order of the cells decides who gets a large
// one. Entries beyond the last cell are ignored.
bool VideoBox::placeSpecial(const QList<int> &indexs, const QList<Cell> &cells)
{
    // Checked before anything is hidden, so a list that is too short leaves the old arrangement
    // intact and returns false.
    if (!ready() || indexs.size() < cells.size())
        return false;
    hide_video_all();
    // Entries naming no window leave their cells empty (the last pages run
    // past the last window); a window named twice keeps its first cell.
    QSet<QWidget *> placed;
    for (int i = 0; i < cells.size(); ++i) {
        QWidget *w = window(indexs.at(i));
        if (!w || placed.contains(w))
            continue;
        const Cell &cell = cells.at(i);
        gridLayout->addWidget(w, cell.row, cell.column, cell.rowSpan, cell.columnSpan);
        placed.insert(w);
    }
    // Only the windows laid out are shown, so that nothing outside the page
    // stays visible whatever the list holds.
    for (QWidget *w : qAsConst(placed))
        w->setVisible(true);
    return true;
}

void VideoBox::change_video_6(const QList<int> &indexs)
{
    // A 3 by 3 grid: the first entry covers 2 by 2 cells at the top left, and five single cells
    // fill the rest.
    placeSpecial(indexs, {{0, 0, 2, 2}, {0, 2, 1, 1}, {1, 2, 1, 1}, {2, 0, 1, 1}, {2, 1, 1, 1}, {2, 2, 1, 1}});
}

void VideoBox::change_video_8(const QList<int> &indexs)
{
    // A 4 by 4 grid: the first entry covers 3 by 3 cells, and seven single cells run down the
    // right side and along the bottom.
    placeSpecial(indexs, {{0, 0, 3, 3},
                          {0, 3, 1, 1},
                          {1, 3, 1, 1},
                          {2, 3, 1, 1},
                          {3, 0, 1, 1},
                          {3, 1, 1, 1},
                          {3, 2, 1, 1},
                          {3, 3, 1, 1}});
}

void VideoBox::change_video_10(const QList<int> &indexs)
{
    // Four columns: two double-width windows on top and eight single ones below, hence the two
    // main positions in isMainWidget.
    const bool done = placeSpecial(indexs, {{0, 0, 1, 2},
                                            {0, 2, 1, 2},
                                            {1, 0, 1, 1},
                                            {1, 1, 1, 1},
                                            {1, 2, 1, 1},
                                            {1, 3, 1, 1},
                                            {2, 0, 1, 1},
                                            {2, 1, 1, 1},
                                            {2, 2, 1, 1},
                                            {2, 3, 1, 1}});
    // The stretches come after placeSpecial, which resets them. They are skipped on failure, when
    // the old arrangement is still in place. At 2:1:1 the top row gets about half of the height.
    if (done) {
        gridLayout->setRowStretch(0, 2);
        gridLayout->setRowStretch(1, 1);
        gridLayout->setRowStretch(2, 1);
    }
}

void VideoBox::change_video_13(const QList<int> &indexs)
{
    // A 4 by 4 grid whose sixth entry, at position 5, covers the middle four cells; the other
    // twelve form the border.
    placeSpecial(indexs, {{0, 0, 1, 1},
                          {0, 1, 1, 1},
                          {0, 2, 1, 1},
                          {0, 3, 1, 1},
                          {1, 0, 1, 1},
                          {1, 1, 2, 2},
                          {1, 3, 1, 1},
                          {2, 0, 1, 1},
                          {2, 3, 1, 1},
                          {3, 0, 1, 1},
                          {3, 1, 1, 1},
                          {3, 2, 1, 1},
                          {3, 3, 1, 1}});
}
