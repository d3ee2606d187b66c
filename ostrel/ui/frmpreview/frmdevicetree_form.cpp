// The device tree's widgets: the search box with its clear button inside,
// and the one-column tree whose viewport this widget filters.

#include <QCoreApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "frmdevicetree.h"

// Builds the device column's widgets in steps. buildForm creates the search box and the tree,
// initForm then sets the tree up and makes this widget the event filter of its viewport, and
// initWidget places the clear button inside the search box. The later two dereference lEditSearch
// and treeWidget, so buildForm has to run before them.
void FrmDeviceTree::buildForm()
{
    setObjectName(QStringLiteral("FrmDeviceTreeClass"));
    resize(287, 400);
    setWindowTitle(QStringLiteral("FrmDeviceTree"));

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(6);
    layout->setContentsMargins(0, 6, 0, 0);

    lEditSearch = new QLineEdit(this);
    lEditSearch->setObjectName(QStringLiteral("lEditSearch"));
    lEditSearch->setMinimumHeight(30);
    lEditSearch->setPlaceholderText(QCoreApplication::translate("FrmDeviceTreeClass", "Search"));
    layout->addWidget(lEditSearch);

    treeWidget = new QTreeWidget(this);
    treeWidget->setObjectName(QStringLiteral("treeWidget"));
    layout->addWidget(treeWidget);
}

void FrmDeviceTree::initForm()
{
    treeWidget->setColumnCount(1);
    treeWidget->header()->setVisible(false);
    treeWidget->setAnimated(false);
    treeWidget->setDragEnabled(true);
    // No click or key opens an editor. A group name becomes editable only through editItem, called
    // from the add and rename entries.
    treeWidget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    treeWidget->setProperty("form", "context");
    // An item view receives its mouse events on the viewport, not on the tree itself, and
    // eventFilter compares against this same object.
    treeWidget->viewport()->installEventFilter(this);
}

void FrmDeviceTree::initWidget()
{
    tbtnFilterClose = new QToolButton(lEditSearch);
    tbtnFilterClose->setProperty("func", "clear");
    tbtnFilterClose->setProperty("name", "tbtnFilterClose");
    tbtnFilterClose->setToolTip(tr("Clear"));
    tbtnFilterClose->setCursor(Qt::ArrowCursor);
    tbtnFilterClose->setVisible(false);

    // The layout belongs to the line edit itself, so the button keeps to the right edge when the
    // box is resized.
    auto *inside = new QHBoxLayout(lEditSearch);
    inside->setSpacing(0);
    inside->setContentsMargins(0, 0, 0, 0);
    inside->addStretch();
    inside->addWidget(tbtnFilterClose, 0, Qt::AlignRight | Qt::AlignVCenter);

    connect(tbtnFilterClose, &QToolButton::clicked, this, &FrmDeviceTree::slot_tBtnSearchClose_clicked);
}
