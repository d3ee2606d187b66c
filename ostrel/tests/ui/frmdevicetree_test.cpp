// The device tree offscreen over scripted devices in the device tables and
// a real per-user database file: items built from the hub's signals, their
// icons and names, the mouse, the menus of a local and a platform login,
// group edits and deletes, the search filter, moves and patrols, the PTZ
// routing, and a device dragged onto a live cell.
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMetaMethod>
#include <QMimeData>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

#include "app/appdata.h"
#include "db/userdbv2.h"
#include "frmdevicetree_testing.h"
#include "helper/quihelper.h"
#include "ipc/ipchelper.h"
#include "quisplash.h"
#include "quitipbox.h"
#include "support/boxanswerer.h"
#include "support/capturedlog.h"
#include "support/datahome.h"
#include "support/devicehandles.h"
#include "support/sqlitefile.h"
#include "testgui/dragdrop.h"
#include "testgui/helpertest.h"
#include "testgui/xvfbchild.h"
#include "ui/frmpreview/frmdevicetree.h"
#include "ui/frmpreview/frmvideowidget.h"

// The macro declares an external init function at the place of use, so this wrapper has to stay at
// global scope rather than move into the unnamed namespace.
static void initClientResources()
{
    Q_INIT_RESOURCE(ostrel);
}

namespace {

using devtree_test::flushQueued;
using devtree_test::HubLog;
using devtree_test::Ptz;
using ostrel::testsupport::waitUntilPumping;
using ostrel_test::Box;
using ostrel_test::BoxAnswerer;

// Prepares the process once, before the first test: the application object, the client's resources
// and a data home. It is registered while globals are initialised, and GoogleTest owns and deletes
// it. The data directory lives as long as this object, whereas the user database sits in each
// case's own directory.
class TreeApp : public ::testing::Environment
{
public:
    void SetUp() override
    {
        helpertest::ensureApp();
        initClientResources();
        ASSERT_TRUE(data.isValid());
        ostrel_test::useDataHome(data.path());
    }

private:
    QTemporaryDir data;
};
::testing::Environment *const treeApp = ::testing::AddGlobalTestEnvironment(new TreeApp);

// QIcon has no equality operator, so icons are compared as pixels. Both this and svgImage render
// at 20 by 20; a different size on one side would make equal icons compare unequal.
QImage iconImage(const QIcon &icon)
{
    return icon.pixmap(QSize(20, 20)).toImage();
}

QImage svgImage(const char *file)
{
    return QUIHelper::svg2pix(QLatin1String(file), QSize(20, 20)).toImage();
}

// The tree hears a request before the log does (it connected first), so a
// request and its fan-out are compared without their order.
QStringList sorted(QStringList lines)
{
    // The list is taken by value, so sorting it leaves the caller's log or expected row in its
    // original order.
    lines.sort();
    return lines;
}

// The shared tip box slides away rather than hiding, and the splash may be
// up from an earlier case: their texts are what a case reads, after it
// emptied them.
QLabel *boxLabel(QWidget *box, const char *name)
{
    return box->findChild<QLabel *>(QLatin1String(name));
}

// Both boxes are process-wide, so a text from an earlier case or table row would otherwise be read
// as a new one. Call this before the action whose message is to be checked.
void resetBoxes()
{
    boxLabel(QUITipBox::Instance(), "QUILabTitle")->clear();
    boxLabel(QUITipBox::Instance(), "QUILabInfo")->clear();
    boxLabel(QUISplash::Instance(), "QUILabInfo")->clear();
}

Box shownTip()
{
    QUITipBox *box = QUITipBox::Instance();
    return {boxLabel(box, "QUILabTitle")->text(), boxLabel(box, "QUILabInfo")->text()};
}

QString shownSplash()
{
    return boxLabel(QUISplash::Instance(), "QUILabInfo")->text();
}

// Fixture for the tree over state that is shared by the process: the device tables, AppData, the
// user database object and the two boxes. SetUp puts that state to known values and TearDown
// undoes what the case added, so cases do not depend on their order. Each case has its own
// database file in its own temporary directory.
class DeviceTree : public ::testing::Test
{
protected:
    // The database has to be open before the groups can be read from it into AppData. No tree is
    // made here, because a case may first have to set the login method or attach a HubLog that
    // hears what the tree emits while it is built.
    void SetUp() override
    {
        capturedLog()->clear();
        AppData::LoginMethod = 0;
        AppData::setPatrolPara(PatrolPara());
        ASSERT_TRUE(UserDBV2::Instance()->open(dbPath()));
        QList<GroupPara> groups;
        ASSERT_TRUE(UserDBV2::Instance()->getGroups(groups));
        AppData::setGroups(groups);
        resetBoxes();
    }

    void TearDown() override
    {
        // The tree goes first: it listens to the hubs, and it should not react while the devices
        // and groups it shows are taken away.
        tree.reset();
        // A serial number stays in the list even when the case has already deleted its device
        // through the tree. The status and the flags are kept by serial number apart from the
        // device table, so they are put back separately; a later case using the same number would
        // otherwise inherit them.
        for (const QString &sn : qAsConst(added)) {
            IPCHelper::removeDevice(DEV_LIST_ADDED, sn);
            IPCHelper::setDeviceConnectStatus(sn, Connecting);
            IPCHelper::clearDeviceFlags(sn, DEV_FLAG_PREVIEW | DEV_FLAG_RECORD);
        }
        QUIHelper::hideSplashInfo();
        UserDBV2::Instance()->close();
        AppData::LoginMethod = 0;
        AppData::setGroups({});
        AppData::setPatrolPara(PatrolPara());
    }

    QString dbPath() const { return dir.filePath(QStringLiteral("user_admin.db")); }

    FrmDeviceTree &makeTree()
    {
        // The new tree is built before the assignment destroys a previous one, so two trees would
        // listen to the hubs for a moment. A case that makes a second tree resets the first
        // beforehand. The tree is shown because the mouse helpers work from the items' positions
        // on screen.
        tree = std::make_unique<FrmDeviceTree>();
        tree->resize(300, 600);
        tree->show();
        return *tree;
    }

    QTreeWidget *view() const { return tree->findChild<QTreeWidget *>(QStringLiteral("treeWidget")); }

    // Fills the device table and the status only; the tree shows nothing until sig_addDevice is
    // emitted for the serial number. The number is noted for TearDown after the insert has
    // succeeded, and an online device starts without flags, so its icon is the idle one.
    void addDevice(const QString &sn, const QString &alias, bool online = true)
    {
        ostrel_test::DeviceFields fields;
        fields.sn = sn;
        fields.alias = alias;
        ASSERT_TRUE(IPCHelper::insertDeviceToHash(DEV_LIST_ADDED, ostrel_test::makeDevice(fields)));
        IPCHelper::setDeviceConnectStatus(sn, online ? ConnectSucceed : Connecting);
        added << sn;
    }

    // Devices added to the tables and announced in their groups, as the
    // main window does at start-up.
    void announce(const QString &group, const QStringList &serials)
    {
        // The group and device signals reach the tree directly, so its items exist when announce
        // returns and no flush is needed. Name, status and preview changes, by contrast, are
        // queued. An empty serial list just announces the group.
        emit IPCEvent::Instance()->sig_addGroup(group);
        for (const QString &sn : serials) {
            // The device must be in the table before it is announced: the signal carries a serial
            // number alone, and the tree looks up the rest. A number it cannot find is logged and
            // gets no item.
            addDevice(sn, QStringLiteral("Cam ") + sn);
            emit IPCEvent::Instance()->sig_addDevice(group, sn);
        }
    }

    // With false a group that does not exist gives null, which the delete test relies on to see
    // that a group is gone.
    QTreeWidgetItem *group(const QString &name) const { return tree->getTreeGroupItem(name, false); }

    QTreeWidgetItem *device(const QString &sn) const
    {
        // Walks the fixed three levels, root, groups, devices, and returns the first match. When a
        // device was announced twice this is the earlier item. The result is null when there is no
        // root yet or no item has the serial number.
        QTreeWidgetItem *top = view()->topLevelItem(0);
        for (int g = 0; top && g < top->childCount(); ++g) {
            for (int i = 0; i < top->child(g)->childCount(); ++i) {
                if (top->child(g)->child(i)->data(0, Qt::UserRole).toString() == sn) {
                    return top->child(g)->child(i);
                }
            }
        }
        return nullptr;
    }

    QStringList childTexts(QTreeWidgetItem *item) const
    {
        QStringList texts;
        // A null item gives an empty list, so a missing group shows up as a failed comparison and
        // not as a crash.
        for (int i = 0; item && i < item->childCount(); ++i) {
            texts << item->child(i)->text(0);
        }
        return texts;
    }

    QStringList storedGroups()
    {
        QStringList names;
        // The names are read from the database file itself, not through UserDBV2 or the tree, so a
        // group held only in memory does not appear. Ordering by rowid makes the result repeatable
        // and lets cases compare whole lists.
        SqliteFile file(dbPath());
        for (const QStringList &row : file.rows(QStringLiteral("SELECT Name FROM GroupTable ORDER BY rowid"))) {
            names << row.at(0);
        }
        return names;
    }

    int storedDevices(const QString &sn)
    {
        SqliteFile file(dbPath());
        return file.value(QStringLiteral("SELECT COUNT(*) FROM DeviceTable WHERE SN = ?"), {sn}).toInt();
    }

    void press(QTreeWidgetItem *item, Qt::MouseButton button = Qt::LeftButton)
    {
        // visualItemRect answers in viewport coordinates, so the events go to the viewport and not
        // to the tree widget. The item has to be laid out and in view, with its parents expanded,
        // for the point to hit it.
        const QPoint at = view()->visualItemRect(item).center();
        QTest::mousePress(view()->viewport(), button, Qt::NoModifier, at);
        QTest::mouseRelease(view()->viewport(), button, Qt::NoModifier, at);
    }

    // Right-clicks the item; while its menu runs, notes the visible entries
    // and picks the one with the text `choose` (none: closes the menu).
    QStringList rightClick(QTreeWidgetItem *item, const QString &choose = QString())
    {
        QStringList shown;
        bool seen = false;
        QTimer poll;
        // An open menu runs its own event loop, so the test is held inside press() until the menu
        // closes. This timer fires within that loop and acts on the menu; it must be started
        // before the press. `seen` limits it to one menu, even if the popup is still up at the
        // next tick.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu || seen) {
                return;
            }
            seen = true;
            QAction *pick = nullptr;
            for (QAction *action : menu->actions()) {
                // Hidden entries are neither reported nor picked. That is how the same menu is
                // checked for both logins: an entry a platform login may not use has to be absent
                // from the returned list.
                if (action->isVisible()) {
                    shown << action->text();
                    if (action->text() == choose) {
                        pick = action;
                    }
                }
            }
            // The entry is triggered with the keyboard, as a user would, which also closes the
            // menu. If no visible entry has the text, the menu is closed without a choice, and the
            // caller notices from the hub lines that nothing was requested.
            if (pick) {
                menu->setActiveAction(pick);
                QTest::keyClick(menu, Qt::Key_Return);
            } else {
                menu->close();
            }
        });
        poll.start(5);
        press(item, Qt::RightButton);
        return shown;
    }

    QLineEdit *openEditor()
    {
        QLineEdit *editor = nullptr;
        // The editor may open a little after the menu has closed, so events are pumped until a
        // visible line edit appears in the viewport. If none comes before the wait gives up, the
        // result is null.
        waitUntilPumping([&] {
            for (QLineEdit *e : view()->viewport()->findChildren<QLineEdit *>()) {
                if (e->isVisible()) {
                    editor = e;
                }
            }
            return editor != nullptr;
        });
        return editor;
    }

    // Types the name into the open editor and closes it with Return, or with
    // Escape when the name is null.
    void finishEdit(const QString &name)
    {
        // The view deletes its editor some time after closing it. The QPointer turns null then, so
        // the wait below can test for a deleted or a hidden editor without touching freed memory.
        QPointer<QLineEdit> editor = openEditor();
        ASSERT_FALSE(editor.isNull()) << "no editor opened";
        // Null and empty differ here. QString() is null and leaves with Escape, while
        // QStringLiteral("") is empty but not null, so the text is wiped and confirmed with
        // Return.
        if (name.isNull()) {
            QTest::keyClick(editor, Qt::Key_Escape);
        } else {
            editor->setText(name);
            QTest::keyClick(editor, Qt::Key_Return);
        }
        ASSERT_TRUE(waitUntilPumping([&] { return editor.isNull() || !editor->isVisible(); }));
    }

    QTemporaryDir dir;
    std::unique_ptr<FrmDeviceTree> tree;
    QStringList added;
};

// The slots' own signatures, in order: other screens and the hubs connect
// some of them by name.
QStringList ownSlots(const QMetaObject &meta)
{
    QStringList names;
    // Starting at methodOffset leaves out the slots inherited from QWidget and QObject, and the
    // access check leaves out the class's private and protected ones.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        if (method.methodType() == QMetaMethod::Slot && method.access() == QMetaMethod::Public) {
            names << QString::fromLatin1(method.methodSignature());
        }
    }
    return names;
}

TEST(DeviceTreeForm, SlotsAndWidgets)
{
    // The comparison covers names, argument types and order. A slot with a default argument is
    // listed twice by moc, once with and once without it: onStopPreviewAll(bool) is followed by
    // onStopPreviewAll(), and onStopPreviewGroup likewise. Adding, renaming or moving a public
    // slot therefore means updating this list.
    const QStringList expected{
        "initForm()", "initWidget()", "initSignalSlots()", "initAction()", "initOthers()",
        "on_lEditSearch_textChanged(QString)", "slot_tBtnSearchClose_clicked()", "onAddDevice(QString,QString)",
        "onRemoveDevice(QString)", "slot_deviceStatusChaned(QString)", "slot_deviceNameChaned(QString,QString)",
        "slot_videoWidgetFocusIn(QString)", "slot_ptzMousePressed(int,QString)", "slot_ptzMouseReleased(int,QString)",
        "slot_ptzPresetPostionCmd(int,int)", "onStartPreviewAll()", "onStopPreviewAll(bool)", "onStopPreviewAll()",
        "onStartPreviewGroup(QString)", "onStopPreviewGroup(QString,bool)", "onStopPreviewGroup(QString)",
        "onStartPatrolAll()", "onStopPatrolAll()", "onStartPatrolGroup(QString)", "onStartRecordAll()",
        "onStopRecordAll()", "onStartRecordGroup(QString)", "onStopRecordGroup(QString)",
        "onSwitchDevGroup(QString,QString,QString)", "onAddGroup(QString)",
        "onTreeItemCloseEditor(QWidget*,QAbstractItemDelegate::EndEditHint)"};
    EXPECT_EQ(ownSlots(FrmDeviceTree::staticMetaObject), expected);

    FrmDeviceTree tree;
    EXPECT_EQ(tree.objectName(), QStringLiteral("FrmDeviceTreeClass"));
    EXPECT_EQ(tree.size(), QSize(287, 400));
    EXPECT_EQ(tree.windowTitle(), QStringLiteral("FrmDeviceTree"));
    auto *search = tree.findChild<QLineEdit *>(QStringLiteral("lEditSearch"));
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->placeholderText(), QStringLiteral("Search"));
    EXPECT_GE(search->minimumHeight(), 30);
    const QList<QToolButton *> buttons = search->findChildren<QToolButton *>();
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons.at(0)->property("func").toString(), QStringLiteral("clear"));
    // The filter test finds the button by this property, not by an object name.
    EXPECT_EQ(buttons.at(0)->property("name").toString(), QStringLiteral("tbtnFilterClose"));
    EXPECT_EQ(buttons.at(0)->toolTip(), QStringLiteral("Clear"));
    EXPECT_EQ(buttons.at(0)->cursor().shape(), Qt::ArrowCursor);
    // isHidden tells that the button itself was hidden. isVisible would say nothing here, since it
    // is false for each child of a form that has not been shown.
    EXPECT_TRUE(buttons.at(0)->isHidden());
    auto *view = tree.findChild<QTreeWidget *>(QStringLiteral("treeWidget"));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->columnCount(), 1);
    EXPECT_TRUE(view->isHeaderHidden());
    EXPECT_FALSE(view->isAnimated());
    EXPECT_TRUE(view->dragEnabled());
    EXPECT_EQ(view->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(view->property("form").toString(), QStringLiteral("context"));
    EXPECT_EQ(view->topLevelItemCount(), 0);  // the root comes with the first group
}

// ---- items ----

TEST_F(DeviceTree, ItemsComeFromTheHubWithTheirRolesAndRows)
{
    makeTree();
    HubLog hub;
    announce(QStringLiteral("Hall"), {QStringLiteral("SN-A1"), QStringLiteral("SN-A2")});

    QTreeWidgetItem *top = view()->topLevelItem(0);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(view()->topLevelItemCount(), 1);
    EXPECT_EQ(top->text(0), QStringLiteral("Device List"));
    EXPECT_EQ(top->data(0, FrmDeviceTree::KindRole).toInt(), 0);
    QTreeWidgetItem *hall = group(QStringLiteral("Hall"));
    ASSERT_NE(hall, nullptr);
    EXPECT_EQ(hall->parent(), top);
    EXPECT_EQ(hall->data(0, FrmDeviceTree::KindRole).toInt(), 1);
    EXPECT_EQ(iconImage(hall->icon(0)), svgImage(":/primary/dev_group.svg"));
    ASSERT_EQ(hall->childCount(), 2);
    QTreeWidgetItem *a1 = hall->child(0);
    EXPECT_EQ(a1->text(0), QStringLiteral("Cam SN-A1"));
    EXPECT_EQ(a1->toolTip(0), QStringLiteral("Cam SN-A1"));
    EXPECT_EQ(a1->data(0, Qt::UserRole).toString(), QStringLiteral("SN-A1"));
    EXPECT_EQ(a1->data(0, FrmDeviceTree::KindRole).toInt(), 2);
    EXPECT_TRUE(hall->isExpanded());
    // A local login keeps a row per device; the second announcement updates it.
    EXPECT_EQ(storedDevices(QStringLiteral("SN-A1")), 1);
    // The new alias is set on the device in the table and is not part of the signal. Seeing it in
    // the new item and in the stored row shows that both are filled from the device at the moment
    // of the announcement.
    IPCHelper::getAddedDevice(QStringLiteral("SN-A1"))->setAlias(QStringLiteral("Renamed"));
    emit IPCEvent::Instance()->sig_addDevice(QStringLiteral("Hall"), QStringLiteral("SN-A1"));
    EXPECT_EQ(hall->childCount(), 3);  // a repeated announcement adds a second item
    EXPECT_EQ(hall->child(2)->text(0), QStringLiteral("Renamed"));
    EXPECT_EQ(storedDevices(QStringLiteral("SN-A1")), 1);
    SqliteFile file(dbPath());
    EXPECT_EQ(file.value(QStringLiteral("SELECT DeviceName FROM DeviceTable WHERE SN = 'SN-A1'")),
              QStringLiteral("Renamed"));

    // An unknown serial number: logged, no item, the group is there.
    emit IPCEvent::Instance()->sig_addDevice(QStringLiteral("Yard"), QStringLiteral("SN-NOWHERE"));
    EXPECT_EQ(capturedLog()->count(QStringLiteral("(frmdvtr) SN-NOWHERE not find"), Logger::Error), 1);
    ASSERT_NE(group(QStringLiteral("Yard")), nullptr);
    EXPECT_EQ(group(QStringLiteral("Yard"))->childCount(), 0);
    EXPECT_EQ(storedDevices(QStringLiteral("SN-NOWHERE")), 0);

    // The name change arrives queued.
    emit IPCEvent::Instance()->sig_deviceNameChanged(QStringLiteral("SN-A2"), QStringLiteral("Gate"));
    ASSERT_TRUE(flushQueued(tree.get()));
    EXPECT_EQ(device(QStringLiteral("SN-A2"))->text(0), QStringLiteral("Gate"));
    EXPECT_EQ(device(QStringLiteral("SN-A2"))->toolTip(0), QStringLiteral("Gate"));

    // A name of 5000 characters has to come back uncut. It is replaced by "Gate" again because the
    // list of texts at the end of the case expects that name; the change for SN-NONE must leave
    // that list untouched.
    const QString longName(5000, QChar(0x6444));
    emit IPCEvent::Instance()->sig_deviceNameChanged(QStringLiteral("SN-A2"), longName);
    ASSERT_TRUE(flushQueued(tree.get()));
    EXPECT_EQ(device(QStringLiteral("SN-A2"))->text(0), longName);
    emit IPCEvent::Instance()->sig_deviceNameChanged(QStringLiteral("SN-A2"), QStringLiteral("Gate"));
    emit IPCEvent::Instance()->sig_deviceNameChanged(QStringLiteral("SN-NONE"), QStringLiteral("Ghost"));
    ASSERT_TRUE(flushQueued(tree.get()));

    // Removed: the first item goes, and so does the row; an unknown serial
    // number removes nothing.
    emit IPCEvent::Instance()->sig_removeDevice(QStringLiteral("SN-NONE"));
    EXPECT_EQ(hall->childCount(), 3);
    emit IPCEvent::Instance()->sig_removeDevice(QStringLiteral("SN-A1"));
    // SN-A1 has two items at this point, at rows 0 and 2, with SN-A2 between them. One removal
    // takes row 0, which leaves "Gate" and the later "Renamed" item. The stored row goes with this
    // first removal although an item is still shown.
    EXPECT_EQ(childTexts(hall), (QStringList{QStringLiteral("Gate"), QStringLiteral("Renamed")}));
    EXPECT_EQ(storedDevices(QStringLiteral("SN-A1")), 0);
    EXPECT_EQ(capturedLog()->count(QStringLiteral("(frmdvtr) del dev tree SN-A1"), Logger::Info), 1);
}

TEST_F(DeviceTree, APlatformLoginStoresNoRowsAndStartsWithDefault)
{
    // The login method is set and the log attached before the tree is made, because the tree
    // announces the Default group while it is being built. Attached afterwards, as in most cases
    // here, the log would miss that line.
    AppData::LoginMethod = 1;
    HubLog hub;
    makeTree();
    EXPECT_EQ(hub.lines, QStringList{QStringLiteral("addGroup Default")});
    ASSERT_NE(group(QStringLiteral("Default")), nullptr);
    EXPECT_TRUE(IPCHelper::isGroupExist(QStringLiteral("Default")));
    addDevice(QStringLiteral("SN-P1"), QStringLiteral("Cloud cam"));
    emit IPCEvent::Instance()->sig_addDevice(QStringLiteral("Default"), QStringLiteral("SN-P1"));
    ASSERT_NE(device(QStringLiteral("SN-P1")), nullptr);
    EXPECT_EQ(storedDevices(QStringLiteral("SN-P1")), 0);
}

TEST_F(DeviceTree, IconsFollowTheRunState)
{
    makeTree();
    const QString sn = QStringLiteral("SN-ICON");
    announce(QStringLiteral("Hall"), {sn});
    EXPECT_EQ(iconImage(view()->topLevelItem(0)->icon(0)), svgImage(":/primary/dev_list.svg"));
    const QImage abnormal = svgImage(":/primary/ipc_abnormal.svg");
    const QImage preview = svgImage(":/primary/ipc_preview.svg");
    const QImage idle = svgImage(":/primary/ipc_idle.svg");
    // The three pictures must differ from each other, or the comparisons below could pass with the
    // wrong icon. This also catches pictures that all fail to load and come out alike.
    ASSERT_NE(abnormal, preview);
    ASSERT_NE(abnormal, idle);
    ASSERT_NE(preview, idle);
    EXPECT_EQ(iconImage(device(sn)->icon(0)), idle);

    // The connection decides first, then the preview flag: a device that is not connected is
    // abnormal even while previewing, and a connected one shows the preview picture only if it
    // previews. Recording has no picture of its own, so the recording-only row expects the idle
    // one.
    struct Row {
        const char *name;
        WyvChannelStatus status;
        int flags;
        bool previewSignal;  // else the status signal
        QImage icon;
    } rows[] = {
        {"connecting", Connecting, 0, false, abnormal},
        {"offline, previewing", AbnormalDisconnect, DEV_FLAG_PREVIEW, true, abnormal},
        {"online, previewing", ConnectSucceed, DEV_FLAG_PREVIEW, true, preview},
        {"online, recording only", ConnectSucceed, DEV_FLAG_RECORD, false, idle},
        {"online, previewing and recording", ConnectSucceed, DEV_FLAG_PREVIEW | DEV_FLAG_RECORD, false, preview},
        {"online", ConnectSucceed, 0, true, idle},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        IPCHelper::setDeviceConnectStatus(sn, row.status);
        // setDeviceFlags adds to the flags already there, so the previous row's have to go first.
        // Otherwise the recording-only row would keep the preview flag of the row before it and
        // show the preview picture.
        IPCHelper::clearDeviceFlags(sn, DEV_FLAG_PREVIEW | DEV_FLAG_RECORD);
        IPCHelper::setDeviceFlags(sn, row.flags);
        // The static function reads the tables and answers at once, while the item changes after a
        // queued signal. Checking both separates a wrong choice of icon from an item that was not
        // refreshed.
        EXPECT_EQ(iconImage(FrmDeviceTree::getDeviceIcon(sn)), row.icon);
        if (row.previewSignal) {
            emit IPCEvent::Instance()->sig_devicePreviewChanged(sn);
        } else {
            emit IPCEvent::Instance()->sig_deviceStatusChaned(sn);
        }
        ASSERT_TRUE(flushQueued(tree.get()));
        EXPECT_EQ(iconImage(device(sn)->icon(0)), row.icon);
    }
    // No item has this serial number; the case just has to get through the handler.
    emit IPCEvent::Instance()->sig_deviceStatusChaned(QStringLiteral("SN-UNKNOWN"));
    ASSERT_TRUE(flushQueued(tree.get()));
}

// ---- mouse ----

TEST_F(DeviceTree, PressesFocusDoubleClicksPreviewAndCellsSelect)
{
    makeTree();
    announce(QStringLiteral("Hall"), {QStringLiteral("SN-M1"), QStringLiteral("SN-M2")});
    // The log starts after the announcements, so it holds nothing but the results of the mouse
    // actions.
    HubLog hub;
    press(device(QStringLiteral("SN-M2")));
    EXPECT_EQ(view()->currentItem(), device(QStringLiteral("SN-M2")));
    press(group(QStringLiteral("Hall")));
    press(view()->topLevelItem(0));
    // Three items were pressed but one line is expected: the group and the root have no device
    // whose cell could take the focus.
    EXPECT_EQ(hub.lines, QStringList{QStringLiteral("focusDeviceWidget SN-M2")});

    hub.clear();
    QTreeWidgetItem *hall = group(QStringLiteral("Hall"));
    ASSERT_TRUE(hall->isExpanded());
    const QPoint at = view()->visualItemRect(device(QStringLiteral("SN-M1"))).center();
    QTest::mouseDClick(view()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_TRUE(hub.lines.contains(QStringLiteral("startPreviewDevice SN-M1 0 -1")));
    // The list is not compared as a whole, so other lines from the double click are allowed, but a
    // second start of the same preview is not.
    EXPECT_EQ(hub.lines.count(QStringLiteral("startPreviewDevice SN-M1 0 -1")), 1);
    EXPECT_TRUE(hall->isExpanded());

    // The opposite direction: a cell that gets the focus selects its device in the tree. A serial
    // number without an item leaves the selection on SN-M2, while an empty one, from a cell
    // without a device, clears the current item and the selection.
    emit AppEvent::Instance()->sig_videoWidgetFocusIn(QStringLiteral("SN-M2"));
    ASSERT_TRUE(flushQueued(tree.get()));
    EXPECT_EQ(view()->currentItem(), device(QStringLiteral("SN-M2")));
    emit AppEvent::Instance()->sig_videoWidgetFocusIn(QStringLiteral("SN-NOT-HERE"));
    ASSERT_TRUE(flushQueued(tree.get()));
    EXPECT_EQ(view()->currentItem(), device(QStringLiteral("SN-M2")));
    emit AppEvent::Instance()->sig_videoWidgetFocusIn(QString());
    ASSERT_TRUE(flushQueued(tree.get()));
    EXPECT_EQ(view()->currentItem(), nullptr);
    EXPECT_TRUE(view()->selectedItems().isEmpty());
}

// ---- menus ----

const QStringList kListEntries{"Add Group", "Start All Preview", "Stop All Preview", "Start All Record",
                               "Stop All Record"};
// The order is the menu's own, and the menu test cuts these lists by position: a platform login
// loses the first list entry and the last two group entries. A new entry must be put where the
// menu shows it, and the cuts adjusted if needed.
const QStringList kGroupEntries{"Start Group Preview", "Stop Group Preview", "Start Group Record", "Stop Group Record",
                                "Descending Order",    "Ascending Order",    "Rename Group",       "Delete Group"};
const QStringList kDeviceEntries{"Delete Device", "Reboot", "Factory Reset"};

TEST_F(DeviceTree, MenusOfALocalAndAPlatformLogin)
{
    struct Row {
        int login;
        QStringList list, group, device;
    } rows[] = {
        {0, kListEntries, kGroupEntries, kDeviceEntries},
        {1, kListEntries.mid(1), kGroupEntries.mid(0, 6), {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.login);
        // Set before the tree is built, since the tree already behaves by login method during
        // construction.
        AppData::LoginMethod = row.login;
        makeTree();
        // Each row has its own serial number, SN-MENU-0 and then SN-MENU-1, because the first
        // device stays in the table until TearDown and is not to be inserted twice.
        const QString sn = QStringLiteral("SN-MENU-%1").arg(row.login);
        announce(QStringLiteral("Hall"), {sn});
        EXPECT_EQ(rightClick(view()->topLevelItem(0)), row.list);
        EXPECT_EQ(rightClick(group(QStringLiteral("Hall"))), row.group);
        // For a platform login the expected list is empty. rightClick gives the same result
        // whether no menu opens or a menu opens with no visible entry.
        EXPECT_EQ(rightClick(device(sn)), row.device);
        tree.reset();
    }
}

TEST_F(DeviceTree, EveryEntryPostsItsRequest)
{
    makeTree();
    announce(QStringLiteral("Hall"), {QStringLiteral("SN-E1"), QStringLiteral("SN-E2")});
    announce(QStringLiteral("Yard"), {QStringLiteral("SN-E3")});
    // The rows share one tree and run in order. Deleting SN-E3 comes last because the rows for all
    // devices and for Yard still expect it. The Hall rows list SN-E1 and SN-E2 but not SN-E3,
    // which shows that a group request stays within its group.
    struct Row {
        const char *item;  // "list", a group name or a serial number
        const char *entry;
        QStringList lines;  // what the hub carries, the fan-outs included
    } rows[] = {
        {"list", "Start All Preview",
         {"startPreviewAll", "startPreviewDevice SN-E1 2 -1", "startPreviewDevice SN-E2 2 -1",
          "startPreviewDevice SN-E3 2 -1"}},
        {"list", "Stop All Preview",
         {"stopPreviewAll 1", "stopPreviewDevice SN-E1 1 1", "stopPreviewDevice SN-E2 1 1",
          "stopPreviewDevice SN-E3 1 1"}},
        {"list", "Start All Record", {"startRecordAll", "startRecord SN-E1", "startRecord SN-E2", "startRecord SN-E3"}},
        {"list", "Stop All Record", {"stopRecordAll", "stopRecord SN-E1", "stopRecord SN-E2", "stopRecord SN-E3"}},
        {"Hall", "Start Group Preview",
         {"startPreviewGroup Hall", "startPreviewDevice SN-E1 2 -1", "startPreviewDevice SN-E2 2 -1"}},
        {"Hall", "Stop Group Preview",
         {"stopPreviewGroup Hall 1", "stopPreviewDevice SN-E1 1 1", "stopPreviewDevice SN-E2 1 1"}},
        {"Yard", "Start Group Record", {"startRecordGroup Yard", "startRecord SN-E3"}},
        {"Yard", "Stop Group Record", {"stopRecordGroup Yard", "stopRecord SN-E3"}},
        {"SN-E2", "Reboot", {"sendCommand2 2 SN-E2"}},
        {"SN-E2", "Factory Reset", {"sendCommand2 4 SN-E2"}},
        {"SN-E3", "Delete Device", {"removeDevice SN-E3"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.entry);
        const QString item = QLatin1String(row.item);
        QTreeWidgetItem *target = item == QLatin1String("list") ? view()->topLevelItem(0)
                                  : item.startsWith(QLatin1String("SN-")) ? device(item)
                                                                          : group(item);
        ASSERT_NE(target, nullptr);
        // A new log per row keeps out what earlier rows sent.
        HubLog hub;
        rightClick(target, QLatin1String(row.entry));
        EXPECT_EQ(sorted(hub.lines), sorted(row.lines));
    }
    EXPECT_EQ(device(QStringLiteral("SN-E3")), nullptr);

    // Sorting changes only the tree.
    IPCHelper::getAddedDevice(QStringLiteral("SN-E1"))->setAlias(QStringLiteral("b"));
    // The names run against the order of arrival: SN-E1 becomes "b" and SN-E2 "a". Ascending order
    // therefore has to swap the two items, and descending order has to swap them back; a sort that
    // did nothing would fail the first check.
    emit IPCEvent::Instance()->sig_deviceNameChanged(QStringLiteral("SN-E1"), QStringLiteral("b"));
    emit IPCEvent::Instance()->sig_deviceNameChanged(QStringLiteral("SN-E2"), QStringLiteral("a"));
    ASSERT_TRUE(flushQueued(tree.get()));
    HubLog hub;
    rightClick(group(QStringLiteral("Hall")), QStringLiteral("Ascending Order"));
    EXPECT_EQ(childTexts(group(QStringLiteral("Hall"))), (QStringList{"a", "b"}));
    rightClick(group(QStringLiteral("Hall")), QStringLiteral("Descending Order"));
    EXPECT_EQ(childTexts(group(QStringLiteral("Hall"))), (QStringList{"b", "a"}));
    EXPECT_TRUE(hub.lines.isEmpty());
}

TEST_F(DeviceTree, PreviewEntriesWaitForThePatrolToStop)
{
    makeTree();
    announce(QStringLiteral("Hall"), {QStringLiteral("SN-T1")});
    // State 2 with a group name is what a running group patrol leaves in AppData. It is set after
    // the tree was made, so the entries have to look it up when they are chosen. The patrol covers
    // Hall, yet the entries for all devices are refused as well.
    PatrolPara patrol;
    patrol.State = 2;
    patrol.Group = QStringLiteral("Hall");
    AppData::setPatrolPara(patrol);
    struct Row {
        bool list;
        const char *entry;
        QStringList lines;
    } rows[] = {
        {true, "Start All Preview", {}},
        {true, "Stop All Preview", {}},
        {false, "Start Group Preview", {}},
        {false, "Stop Group Preview", {}},
        {true, "Start All Record", {"startRecordAll", "startRecord SN-T1"}},  // no patrol check
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.entry);
        resetBoxes();
        HubLog hub;
        rightClick(row.list ? view()->topLevelItem(0) : group(QStringLiteral("Hall")), QLatin1String(row.entry));
        EXPECT_EQ(sorted(hub.lines), sorted(row.lines));
        // An empty row stands for a refused entry, which must show the splash text. The recording
        // row goes through and must leave the splash text empty, which is why the boxes are reset
        // for each row.
        EXPECT_EQ(shownSplash(), row.lines.isEmpty() ? QStringLiteral("Please turn off the patrol first") : QString());
    }
}

// ---- groups ----

TEST_F(DeviceTree, NewGroupsAreStoredOnlyWithAValidName)
{
    makeTree();
    announce(QStringLiteral("Default"), {});
    // The final check counts from here, so it does not depend on which groups a new database
    // starts with.
    const QStringList before = storedGroups();
    // The editor starts with "NewGroupName", so that text counts as no name, whether left or typed
    // again. The two names of the default group are refused as whole words only: "默认组 2" is
    // accepted. The row with quotes and SQL shows that a name is stored as plain text and does not
    // become part of a statement.
    struct Row {
        const char *name;
        QString typed;  // null: the editor is left with Escape
        bool stored;
    } rows[] = {
        {"left unchanged", QString(), false},
        {"typed unchanged", QStringLiteral("NewGroupName"), false},
        {"emptied", QStringLiteral(""), false},
        {"an existing name", QStringLiteral("Default"), false},
        {"the default group's other name", QStringLiteral("默认组"), false},
        {"All", QStringLiteral("All"), true},
        {"a new name", QStringLiteral("Lobby"), true},
        {"quotes", QStringLiteral("It's \"ours\"; DROP TABLE GroupTable"), true},
        {"other letters", QStringLiteral("默认组 2"), true},
        {"long", QString(300, QLatin1Char('g')), true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        HubLog hub;
        // The editor sits on an item in the tree, so after a refused name the count must be back
        // where it was, with no leftover item.
        const int groupsBefore = view()->topLevelItem(0)->childCount();
        rightClick(view()->topLevelItem(0), QStringLiteral("Add Group"));
        finishEdit(row.typed);
        if (row.stored) {
            EXPECT_EQ(hub.lines, QStringList{QStringLiteral("addGroup ") + row.typed});
            EXPECT_EQ(view()->topLevelItem(0)->childCount(), groupsBefore + 1);
            ASSERT_NE(group(row.typed), nullptr);
            // An accepted name has to arrive in three places: the tree, the database file and the
            // group list that IPCHelper keeps. Checking one would not show that the others follow.
            EXPECT_TRUE(storedGroups().contains(row.typed));
            EXPECT_TRUE(IPCHelper::isGroupExist(row.typed));
        } else {
            EXPECT_TRUE(hub.lines.isEmpty());
            EXPECT_EQ(view()->topLevelItem(0)->childCount(), groupsBefore);
        }
    }
    // Five of the ten rows are marked as stored.
    EXPECT_EQ(storedGroups().size(), before.size() + 5);
}

TEST_F(DeviceTree, RenamesRevertOnABadNameAndStoreAGoodOne)
{
    makeTree();
    announce(QStringLiteral("Default"), {});
    IPCHelper::addGroup(QStringLiteral("Hall"), true);
    announce(QStringLiteral("Hall"), {QStringLiteral("SN-R1")});
    // A taken name is refused with a box, and so is the group's own name, since it exists already.
    // The placeholder text gets a different message, and an empty name goes back to the old one
    // without a box. The last row is the one that changes the group, so the rows before it can all
    // start from "Hall".
    struct Row {
        const char *name;
        QString typed;
        QString box;  // empty: none
        QString after;
    } rows[] = {
        {"its own name", QStringLiteral("Hall"), QStringLiteral("The group has been added!"), QStringLiteral("Hall")},
        {"another group's", QStringLiteral("Default"), QStringLiteral("The group has been added!"),
         QStringLiteral("Hall")},
        {"the new-group text", QStringLiteral("NewGroupName"), QStringLiteral("Invalid group name!"),
         QStringLiteral("Hall")},
        {"empty", QStringLiteral(""), QString(), QStringLiteral("Hall")},
        {"valid, with quotes", QStringLiteral("O'Brien \"Hall\""), QString(), QStringLiteral("O'Brien \"Hall\"")},
    };
    QString current = QStringLiteral("Hall");
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Answers a message box that opens while the edit is being finished and records its title
        // and text. It has to exist before the rename starts, because the box appears inside
        // finishEdit.
        BoxAnswerer boxes([](const Box &) { return QMessageBox::Yes; });
        HubLog hub;
        // The pointer stays valid across the edit, because a rename changes the text of the same
        // item. It is looked up by `current`, which follows the group's name from row to row.
        QTreeWidgetItem *item = group(current);
        ASSERT_NE(item, nullptr);
        rightClick(item, QStringLiteral("Rename Group"));
        finishEdit(row.typed);
        EXPECT_EQ(item->text(0), row.after);
        if (row.box.isEmpty()) {
            EXPECT_TRUE(boxes.boxes.empty());
        } else {
            ASSERT_EQ(boxes.boxes.size(), 1u);
            EXPECT_EQ(boxes.boxes.at(0).title, QStringLiteral("Alert"));
            EXPECT_EQ(boxes.boxes.at(0).text, row.box);
        }
        if (row.after != current) {
            EXPECT_EQ(hub.lines, QStringList{QStringLiteral("renameGroup %1 %2").arg(current, row.after)});
        } else {
            EXPECT_TRUE(hub.lines.isEmpty());
        }
        current = row.after;
    }
    EXPECT_TRUE(storedGroups().contains(current));
    EXPECT_FALSE(storedGroups().contains(QStringLiteral("Hall")));
    // Read once more through UserDBV2: the quotes must survive the way into the database and back
    // through the program's own reader. The device must still be under the renamed group.
    QList<GroupPara> read;
    ASSERT_TRUE(UserDBV2::Instance()->getGroups(read));
    EXPECT_TRUE(std::any_of(read.begin(), read.end(), [&](const GroupPara &g) { return g.name == current; }));
    EXPECT_EQ(childTexts(group(current)), QStringList{QStringLiteral("Cam SN-R1")});
}

TEST_F(DeviceTree, DeletingGroupsRemovesTheirDevicesAndKeepsADefault)
{
    makeTree();
    // The known groups and the stored Default are cleared first so that Hall and Yard are the only
    // ones. Otherwise deleting both would still leave a group, and the step that brings Default
    // back would not run.
    AppData::setGroups({});
    UserDBV2::Instance()->deleteGroup(QStringLiteral("Default"));
    IPCHelper::addGroup(QStringLiteral("Hall"), true);
    IPCHelper::addGroup(QStringLiteral("Yard"), true);
    announce(QStringLiteral("Hall"), {QStringLiteral("SN-D1"), QStringLiteral("SN-D2")});
    announce(QStringLiteral("Yard"), {QStringLiteral("SN-D3")});

    HubLog hub;
    rightClick(group(QStringLiteral("Hall")), QStringLiteral("Delete Group"));
    // The order is part of the check: the group's own line comes first, then its devices as they
    // stood in the tree. No Default is added yet, because Yard is still there.
    EXPECT_EQ(hub.lines, (QStringList{"deleteGroup Hall", "removeDevice SN-D1", "removeDevice SN-D2"}));
    EXPECT_EQ(group(QStringLiteral("Hall")), nullptr);
    EXPECT_EQ(storedGroups(), QStringList{QStringLiteral("Yard")});
    EXPECT_EQ(storedDevices(QStringLiteral("SN-D1")), 0);
    EXPECT_EQ(storedDevices(QStringLiteral("SN-D3")), 1);

    hub.clear();
    rightClick(group(QStringLiteral("Yard")), QStringLiteral("Delete Group"));
    // Yard was the last group, so Default is created after its device is gone. The tree, IPCHelper
    // and the database must then each hold exactly that one group.
    EXPECT_EQ(hub.lines, (QStringList{"deleteGroup Yard", "removeDevice SN-D3", "addGroup Default"}));
    EXPECT_EQ(childTexts(view()->topLevelItem(0)), QStringList{QStringLiteral("Default")});
    EXPECT_EQ(IPCHelper::getGroupNames(), QStringList{QStringLiteral("Default")});
    EXPECT_EQ(storedGroups(), QStringList{QStringLiteral("Default")});
}

// ---- search, moves and patrols ----

TEST_F(DeviceTree, TheFilterHidesOnlyDevices)
{
    makeTree();
    announce(QStringLiteral("Hall"), {QStringLiteral("SN-F1"), QStringLiteral("SN-F2")});
    announce(QStringLiteral("Yard"), {QStringLiteral("SN-F3")});
    // The names share nothing with the serial numbers that the rows search for, so a match comes
    // from the name shown. The changes are queued, hence the flush before searching.
    emit IPCEvent::Instance()->sig_deviceNameChanged(QStringLiteral("SN-F1"), QStringLiteral("Front Door"));
    emit IPCEvent::Instance()->sig_deviceNameChanged(QStringLiteral("SN-F2"), QStringLiteral("Back Yard"));
    emit IPCEvent::Instance()->sig_deviceNameChanged(QStringLiteral("SN-F3"), QStringLiteral("Garage"));
    ASSERT_TRUE(flushQueued(tree.get()));
    auto *search = tree->findChild<QLineEdit *>(QStringLiteral("lEditSearch"));
    ASSERT_NE(search, nullptr);
    QToolButton *clear = nullptr;
    for (QToolButton *b : search->findChildren<QToolButton *>()) {
        if (b->property("name").toString() == QLatin1String("tbtnFilterClose")) {
            clear = b;
        }
    }
    ASSERT_NE(clear, nullptr);
    // Asked relative to the tree, so the answer depends on the button and its parents up to the
    // tree, not on whether the window itself is on screen.
    EXPECT_FALSE(clear->isVisibleTo(tree.get()));

    // "DOOR" finds "Front Door", so case is ignored. "a" is found inside "Back Yard" and "Garage"
    // but does not occur in "Front Door". With no match all three devices are hidden while the
    // root and both groups stay, and an empty text brings everything back.
    struct Row {
        QString text;
        QStringList shown;
    } rows[] = {
        {QStringLiteral("DOOR"), {"SN-F1"}},
        {QStringLiteral("a"), {"SN-F2", "SN-F3"}},
        {QStringLiteral("nothing like it"), {}},
        {QString(), {"SN-F1", "SN-F2", "SN-F3"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        search->setText(row.text);
        EXPECT_EQ(clear->isVisibleTo(tree.get()), !row.text.isEmpty());
        for (const QString sn : {"SN-F1", "SN-F2", "SN-F3"}) {
            EXPECT_EQ(device(sn)->isHidden(), !row.shown.contains(sn)) << sn.toStdString();
        }
        EXPECT_FALSE(view()->topLevelItem(0)->isHidden());
        EXPECT_FALSE(group(QStringLiteral("Hall"))->isHidden());
        EXPECT_FALSE(group(QStringLiteral("Yard"))->isHidden());
    }
    search->setText(QStringLiteral("garage"));
    // The button just empties the text; that change then shows the devices again and hides the
    // button, as typing would.
    clear->click();
    EXPECT_TRUE(search->text().isEmpty());
    EXPECT_FALSE(clear->isVisibleTo(tree.get()));
    EXPECT_FALSE(device(QStringLiteral("SN-F1"))->isHidden());
}

TEST_F(DeviceTree, MovesAndPatrols)
{
    makeTree();
    announce(QStringLiteral("Hall"), {QStringLiteral("SN-G1"), QStringLiteral("SN-G2")});
    announce(QStringLiteral("Yard"), {QStringLiteral("SN-G3")});

    // Roof does not exist before this, so the move has to create it. The device must leave Hall
    // and keep its serial number and its kind under the new group.
    emit IPCEvent::Instance()->sig_switchDevGroup(QStringLiteral("Hall"), QStringLiteral("Roof"),
                                                  QStringLiteral("SN-G1"));
    EXPECT_EQ(childTexts(group(QStringLiteral("Hall"))), QStringList{QStringLiteral("Cam SN-G2")});
    ASSERT_NE(group(QStringLiteral("Roof")), nullptr);
    EXPECT_EQ(device(QStringLiteral("SN-G1"))->parent(), group(QStringLiteral("Roof")));
    EXPECT_EQ(device(QStringLiteral("SN-G1"))->data(0, FrmDeviceTree::KindRole).toInt(), 2);
    // Not in the named group: nothing moves.
    emit IPCEvent::Instance()->sig_switchDevGroup(QStringLiteral("Hall"), QStringLiteral("Yard"),
                                                  QStringLiteral("SN-G3"));
    EXPECT_EQ(device(QStringLiteral("SN-G3"))->parent(), group(QStringLiteral("Yard")));

    // "All" lists the devices in tree order: Hall with SN-G2, Yard with SN-G3, then the new Roof
    // with SN-G1. State 1 is a patrol of all, 2 of a group, 0 none. Stopping resets the state but
    // keeps the group, so the last row expects the "Hall" that the row before it set; the rows
    // cannot be reordered.
    struct Row {
        const char *name;
        std::function<void()> request;
        QStringList lines;
        int state;
        QString group;
    } rows[] = {
        {"all", [] { emit IPCEvent::Instance()->sig_startPatrolAll(); }, {"startPatrol SN-G2,SN-G3,SN-G1"}, 1, ""},
        {"group", [] { emit IPCEvent::Instance()->sig_startPatrolGroup(QStringLiteral("Hall")); },
         {"startPatrol SN-G2"}, 2, "Hall"},
        {"stop", [] { emit IPCEvent::Instance()->sig_stopPatrolAll(); }, {"stopPatrol"}, 0, "Hall"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        HubLog hub;
        row.request();
        EXPECT_EQ(hub.lines, row.lines);
        EXPECT_EQ(AppData::patrolPara().State, row.state);
        EXPECT_EQ(AppData::patrolPara().Group, row.group);
        // The same values must be in AppData and in the database, so each change is read back from
        // both.
        PatrolPara stored;
        ASSERT_TRUE(UserDBV2::Instance()->getPatrolPara(stored));
        EXPECT_EQ(stored.State, row.state);
        EXPECT_EQ(stored.Group, row.group);
    }
}

// ---- PTZ ----

void pressAt(int position)
{
    emit AppEvent::Instance()->sig_ptzMousePressed(position, QStringLiteral("pad"));
}

void releaseAt(int position)
{
    emit AppEvent::Instance()->sig_ptzMouseReleased(position, QString());
}

TEST_F(DeviceTree, PtzPositionsBecomeCommandsForTheOnlineDevice)
{
    makeTree();
    const QString sn = QStringLiteral("SN-PTZ");
    announce(QStringLiteral("Hall"), {sn});
    // The signals name no device: the tree sends the command to whatever item is current.
    view()->setCurrentItem(device(sn));
    // Each pad position maps to a command number; position 2, the top sector, gives 1. Positions 4
    // and 13 send their command on the press, but their release sends nothing. Positions outside
    // the table, such as 5, -1 or 255, send nothing at all.
    struct Row {
        int position;
        int press;  // the command sent, -1 none
        bool releaseStops;
    } rows[] = {
        {0, 2, true},   {1, 3, true},    {2, 1, true},    {3, 4, true},    {4, 15, false},
        {9, 11, true},  {10, 12, true},  {11, 10, true},  {12, 9, true},   {13, 14, false},
        {5, -1, false}, {8, -1, false},  {14, -1, false}, {-1, -1, false}, {255, -1, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.position);
        // The warning is counted per row, so the log of the previous row must not add to it.
        capturedLog()->clear();
        HubLog hub;
        pressAt(row.position);
        ASSERT_TRUE(flushQueued(tree.get()));
        if (row.press >= 0) {
            EXPECT_EQ(hub.ptz, (std::vector<Ptz>{{sn, row.press, 128, 0}}));
        } else {
            EXPECT_TRUE(hub.ptz.empty());
        }
        hub.clear();
        releaseAt(row.position);
        ASSERT_TRUE(flushQueued(tree.get()));
        const int warned = capturedLog()->count(
            QStringLiteral("(frmdvtr) ptz release position %1 unknown").arg(row.position), Logger::Warning);
        if (row.releaseStops) {
            // A release does not depend on which direction was pressed: it is command 0 with the
            // same 128. Positions without a stop log a warning instead, and this includes 4 and
            // 13, whose press was valid.
            EXPECT_EQ(hub.ptz, (std::vector<Ptz>{{sn, 0, 128, 0}}));
            EXPECT_EQ(warned, 0);
        } else {
            EXPECT_TRUE(hub.ptz.empty());
            EXPECT_EQ(warned, 1);
        }
        EXPECT_EQ(shownTip().text, QString());
    }

    // The panel's commands 0, 1 and 2 become 16, 17 and 18, and the preset number is passed on
    // unchanged, up to 256 here. Other values, 3 and -1, send nothing.
    struct Preset {
        int cmd;
        int preset;
        int sent;  // -1 none
    } presets[] = {{0, 1, 16}, {1, 5, 17}, {2, 256, 18}, {3, 4, -1}, {-1, 4, -1}};
    for (const Preset &p : presets) {
        SCOPED_TRACE(p.cmd);
        HubLog hub;
        emit AppEvent::Instance()->sig_ptzPresetPostionCmd(p.cmd, p.preset);
        ASSERT_TRUE(flushQueued(tree.get()));
        if (p.sent >= 0) {
            EXPECT_EQ(hub.ptz, (std::vector<Ptz>{{sn, p.sent, 128, p.preset}}));
        } else {
            EXPECT_TRUE(hub.ptz.empty());
        }
    }
}

TEST_F(DeviceTree, PtzWithoutAnOnlineDeviceShowsWhy)
{
    makeTree();
    announce(QStringLiteral("Hall"), {QStringLiteral("SN-ON")});
    addDevice(QStringLiteral("SN-OFF"), QStringLiteral("Off"), false);
    emit IPCEvent::Instance()->sig_addDevice(QStringLiteral("Hall"), QStringLiteral("SN-OFF"));
    // A press or a preset needs a connected device, but a release just needs a current item. It
    // goes out with that item's serial number, which is empty for the root and for a group, so
    // three of the four rows still expect a stop.
    struct Row {
        const char *name;
        QTreeWidgetItem *current;
        QString tip;
        std::vector<Ptz> released;  // after a release of the top sector
    } rows[] = {
        {"nothing selected", nullptr, QStringLiteral("Please Select Device"), {}},
        {"the root", view()->topLevelItem(0), QStringLiteral("Please Select Device"), {{QString(), 0, 128, 0}}},
        {"a group", group(QStringLiteral("Hall")), QStringLiteral("Device Invalid"), {{QString(), 0, 128, 0}}},
        {"an offline device", device(QStringLiteral("SN-OFF")), QStringLiteral("Device Invalid"),
         {{QStringLiteral("SN-OFF"), 0, 128, 0}}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        view()->setCurrentItem(row.current);
        // The first pass presses the pad and the second sends a preset command: both go through
        // the same check and must give the same tip. The boxes are emptied for each pass so that
        // the second cannot read the tip of the first.
        for (int step = 0; step < 2; ++step) {
            resetBoxes();
            HubLog hub;
            if (step == 0) {
                pressAt(2);
            } else {
                emit AppEvent::Instance()->sig_ptzPresetPostionCmd(2, 9);
            }
            ASSERT_TRUE(flushQueued(tree.get()));
            EXPECT_TRUE(hub.ptz.empty());
            const Box tip = shownTip();
            EXPECT_EQ(tip.title, QStringLiteral("PTZ Control"));
            EXPECT_EQ(tip.text, row.tip);
        }
        // A new log, so that it holds the release alone.
        HubLog hub;
        releaseAt(2);
        ASSERT_TRUE(flushQueued(tree.get()));
        EXPECT_EQ(hub.ptz, row.released);
    }
}

// ---- dragging onto a live cell ----

// A drop's source is known only while a drag of this program runs: the child
// drags from the tree on an X server and, inside the drag, delivers the drop
// to a live cell.
const char kDragChild[] = "frmdevicetree_drag";

// The DISABLED_ prefix keeps this out of a normal run; DevicesDropTheirSerialOnALiveCell starts it
// by its full name in a child process, so renaming it means changing that string too. The first
// check stops it when it is run in another way.
TEST_F(DeviceTree, DISABLED_DragChild)
{
    ASSERT_TRUE(helpertest::isChild(kDragChild));
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    tree = std::make_unique<FrmDeviceTree>();
    auto *cell = new FrmVideoWidget;
    // The layout makes the window the tree's parent while the unique_ptr still owns the tree. That
    // is why the tree is reset at the end of the case, before the window goes and would delete it
    // a second time. The cell belongs to the window alone.
    layout->addWidget(tree.get());
    layout->addWidget(cell);
    window.resize(700, 400);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    announce(QStringLiteral("Hall"), {QStringLiteral("SN-DRAG")});

    struct Row {
        const char *name;
        QTreeWidgetItem *item;
        QString emitted;
    } rows[] = {
        {"device", device(QStringLiteral("SN-DRAG")), QStringLiteral("SN-DRAG")},
        {"group", group(QStringLiteral("Hall")), QString()},
        {"root", view()->topLevelItem(0), QString()},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        press(row.item);  // the left press makes the item current
        ASSERT_EQ(view()->currentItem(), row.item);
        // The data is built by the tree's own model from the current selection, as for a real
        // drag, so the press above decides what is dropped. Only the device row is expected to
        // give the cell a serial number; a group or the root must emit nothing.
        QMimeData *data = view()->model()->mimeData(view()->selectionModel()->selectedIndexes());
        ASSERT_NE(data, nullptr);
        std::vector<QString> emitted;
        const auto connection =
            QObject::connect(cell, &FrmVideoWidget::sig_fileDrag, [&](QString text) { emitted.push_back(text); });
        QObject *seenSource = helpertest::dropInsideDrag(view(), cell, data, QPoint(20, 20));
        ASSERT_EQ(seenSource, view()) << "the drop came outside the drag";
        EXPECT_EQ(emitted, row.emitted.isEmpty() ? std::vector<QString>{} : std::vector<QString>{row.emitted});
        // The lambda writes to this row's `emitted`, which is gone after the row. A connection
        // left open would write to it during the next one.
        QObject::disconnect(connection);
    }
    tree.reset();
}

TEST(DeviceTreeDrag, DevicesDropTheirSerialOnALiveCell)
{
    // Without an X server to run on the case is skipped rather than failed, so the rest of the
    // suite can still be run on such a machine.
    const QString xvfbRun = helpertest::findXvfbRun();
    if (xvfbRun.isEmpty()) {
        GTEST_SKIP() << "xvfb-run or Xvfb is not installed";
    }
    EXPECT_TRUE(
        helpertest::selfChildPassesUnderXvfb(xvfbRun, QStringLiteral("DeviceTree.DISABLED_DragChild"), kDragChild));
}

}  // namespace
