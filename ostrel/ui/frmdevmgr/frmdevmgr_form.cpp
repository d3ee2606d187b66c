// The form of the device manager page, built as its form description lays
// it out; the page's on_<object>_clicked slots are bound by object name.

#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QToolButton>

#include "frmdevmgr.h"

namespace {

constexpr int kButtonWidth = 120;
constexpr int kButtonHeight = 30;
constexpr int kPanelMinHeight = 150;
constexpr int kFilterMinHeight = 30;
constexpr int kFilterMaxWidth = 200;

// The form's texts are translated in the form's own context.
QString formText(const char *text)
{
    return QCoreApplication::translate("FrmDevMgrClass", text);
}

template <typename T>
T *named(QWidget *parent, const char *name)
{
    auto *w = new T(parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

QGridLayout *plainGrid(QWidget *owner)
{
    auto *grid = new QGridLayout(owner);
    grid->setSpacing(6);
    grid->setContentsMargins(0, 0, 0, 0);
    return grid;
}

QPushButton *panelButton(QWidget *parent, const char *name, const QString &text)
{
    auto *b = named<QPushButton>(parent, name);
    b->setText(text);
    b->setFixedSize(kButtonWidth, kButtonHeight);
    return b;
}

QLineEdit *filterEdit(QWidget *parent, const char *name)
{
    auto *edit = named<QLineEdit>(parent, name);
    edit->setPlaceholderText(formText("Search"));
    edit->setMinimumHeight(kFilterMinHeight);
    edit->setMaximumWidth(kFilterMaxWidth);
    return edit;
}

QFrame *tableFrame(QWidget *parent, const char *name)
{
    auto *frame = named<QFrame>(parent, name);
    auto *grid = new QGridLayout(frame);
    grid->setContentsMargins(3, 3, 3, 3);
    return frame;
}

QWidget *panel(QSplitter *splitter, const char *name)
{
    auto *w = named<QWidget>(splitter, name);
    w->setMinimumHeight(kPanelMinHeight);
    w->setProperty("form", "context");
    return w;
}

// The panel's row of count label, buttons and filter above its table frame.
void layOutPanel(QWidget *owner, QLabel *count, const QList<QPushButton *> &buttons, QLineEdit *filter,
                 QFrame *frame)
{
    QGridLayout *grid = plainGrid(owner);
    auto *row = new QHBoxLayout;
    row->setSpacing(30);
    row->addWidget(count);
    for (QPushButton *b : buttons) {
        row->addWidget(b);
    }
    row->addStretch();
    row->addWidget(filter);
    grid->addLayout(row, 0, 0);
    grid->addWidget(frame, 1, 0);
}

}  // namespace

void FrmDevMgr::buildForm()
{
    setObjectName(QStringLiteral("FrmDevMgrClass"));
    resize(1139, 699);
    QGridLayout *outer = plainGrid(this);
    splitter = named<QSplitter>(this, "splitter");
    splitter->setOrientation(Qt::Vertical);
    splitter->setHandleWidth(2);
    splitter->setChildrenCollapsible(false);
    outer->addWidget(splitter, 0, 0);

    widgetAdded = panel(splitter, "widgetAdded");
    labelAddedCount = named<QLabel>(widgetAdded, "labelAddedCount");
    btnOnlineDevice = panelButton(widgetAdded, "btnOnlineDevice", formText("Online Device"));
    btnBatchDelete = panelButton(widgetAdded, "btnBatchDelete", formText("Batch Delete"));
    btnAddManually = panelButton(widgetAdded, "btnAddManually", formText("Add Manually"));
    btnRefreshAdd = panelButton(widgetAdded, "btnRefreshAdd", formText("Refresh"));
    btnUpgrade = panelButton(widgetAdded, "btnUpgrade", formText("Upgrade"));
    btnOneClickIPSetup = panelButton(widgetAdded, "btnOneClickIPSetup", formText("One-click IP setup"));
    lEditAddedTabFilter = filterEdit(widgetAdded, "lEditAddedTabFilter");
    addedGridFrame = tableFrame(widgetAdded, "addedGridFrame");
    layOutPanel(widgetAdded, labelAddedCount,
                {btnOnlineDevice, btnBatchDelete, btnAddManually, btnRefreshAdd, btnUpgrade, btnOneClickIPSetup},
                lEditAddedTabFilter, addedGridFrame);

    widgetSearched = panel(splitter, "widgetSearched");
    labelSearchedCount = named<QLabel>(widgetSearched, "labelSearchedCount");
    btnSearch = panelButton(widgetSearched, "btnSearch", formText("Refresh"));
    btnBatchAdd = panelButton(widgetSearched, "btnBatchAdd", formText("Batch Add"));
    btnCloseSearchTable = panelButton(widgetSearched, "btnCloseSearchTable", formText("Close"));
    lEditSearchTabFilter = filterEdit(widgetSearched, "lEditSearchTabFilter");
    srchGridFrame = tableFrame(widgetSearched, "srchGridFrame");
    layOutPanel(widgetSearched, labelSearchedCount, {btnSearch, btnBatchAdd, btnCloseSearchTable},
                lEditSearchTabFilter, srchGridFrame);

    QMetaObject::connectSlotsByName(this);
}

QToolButton *FrmDevMgr::addClearButton(QLineEdit *edit)
{
    auto *row = new QHBoxLayout(edit);
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    auto *clear = new QToolButton(edit);
    clear->setProperty("func", "clear");
    clear->setProperty("name", "tbtnFilterClose");
    clear->setToolTip(formText("Clear"));
    clear->setCursor(Qt::ArrowCursor);
    row->addWidget(clear, 0, Qt::AlignRight | Qt::AlignVCenter);
    clear->hide();
    connect(clear, &QToolButton::clicked, edit, &QLineEdit::clear);
    return clear;
}
