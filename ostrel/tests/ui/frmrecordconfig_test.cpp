// The record storage settings sheet over tmpfs volumes: the disk boxes, the
// stored values it shows and saves, and what it says about the save.
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/appdata.h"
#include "db/userdbv2.h"
#include "support/boxanswerer.h"
#include "support/qtprinters.h"
#include "testgui/helpertest.h"
#include "testsupport/wait_qt.h"
#include "testvolumes/testvolumes.h"
#include "toggleswitch.h"
#include "ui/frmrecordschedule/frmrecordconfig.h"

namespace {

using ostrel::testsupport::waitUntilPumping;
using ostrel_test::BoxAnswerer;
using testvolumes::volume;

QStringList twelve()
{
    QStringList names;
    for (int i = 1; i <= 12; ++i) {
        names << QStringLiteral("v%1").arg(i, 2, 10, QLatin1Char('0'));
    }
    return names;
}

QVector<QCheckBox *> boxesOf(FrmRecordConfig &form)
{
    QVector<QCheckBox *> boxes;
    for (QCheckBox *box : form.findChildren<QCheckBox *>()) {
        if (!qobject_cast<ToggleSwitch *>(box)) {
            boxes.append(box);
        }
    }
    return boxes;
}

QCheckBox *boxFor(FrmRecordConfig &form, const QString &text)
{
    for (QCheckBox *box : boxesOf(form)) {
        if (box->text() == text) {
            return box;
        }
    }
    return nullptr;
}

template <typename T>
T *child(FrmRecordConfig &form, const char *name)
{
    return form.findChild<T *>(QString::fromLatin1(name));
}

// Opens the sheet the way the page does and waits for the drawn boxes.
void open(FrmRecordConfig &form)
{
    form.loadConfig();
    form.show();
    ASSERT_TRUE(waitUntilPumping([&] { return boxFor(form, volume(QStringLiteral("v01"))) != nullptr; }));
}

TEST(FrmRecordConfigOnVolumes, DISABLED_Sheet)
{
    ASSERT_TRUE(testvolumes::inside());
    helpertest::ensureApp();
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    ASSERT_TRUE(UserDBV2::Instance()->open(volume(QStringLiteral("db")) + QStringLiteral("/user.db")));

    const QString gone = volume(QStringLiteral("unplugged"));
    RecordSchedule stored;
    stored.diskConfig.SavePolicyWhenFull = 1;
    stored.diskConfig.CurDisk = volume(QStringLiteral("v02"));
    stored.diskConfig.Disks = {{volume(QStringLiteral("v02")), true}, {gone, true}};
    stored.fileConfig = RecordFileConfig{15, 1, false};
    stored.timeConfig.Friday = {RecordTimeSpan{60, 120}};
    stored.others.Started = true;
    AppData::setRecordSchedule(stored);

    FrmRecordConfig form;
    EXPECT_FALSE(form.isVisible());
    auto *minutes = child<QComboBox>(form, "combSingleFileTime");
    minutes->setCurrentIndex(minutes->findText(QStringLiteral("30")));
    open(form);

    // Every volume gets a box, five a row, in the order the system lists them.
    const QVector<QCheckBox *> boxes = boxesOf(form);
    auto *grid = qobject_cast<QGridLayout *>(child<QWidget>(form, "gridWidget")->layout());
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->count(), boxes.size());
    for (int i = 0; i < grid->count(); ++i) {
        int row = 0, column = 0, rows = 0, columns = 0;
        grid->getItemPosition(i, &row, &column, &rows, &columns);
        EXPECT_EQ(row, i / 5);
        EXPECT_EQ(column, i % 5);
    }
    int ours = 0;
    for (const QString &name : twelve()) {
        ours += boxFor(form, volume(name)) ? 1 : 0;
    }
    EXPECT_EQ(ours, 12);
    EXPECT_TRUE(boxFor(form, volume(QStringLiteral("v02")))->isChecked());
    EXPECT_FALSE(boxFor(form, volume(QStringLiteral("v03")))->isChecked());
    EXPECT_EQ(boxFor(form, gone), nullptr);

    // Stored values; 15 is no item, so the earlier choice stays.
    EXPECT_TRUE(child<QRadioButton>(form, "radioBtnOverride")->isChecked());
    EXPECT_EQ(minutes->currentText(), QStringLiteral("30"));
    EXPECT_EQ(child<QComboBox>(form, "combStreamType")->currentIndex(), 1);
    EXPECT_FALSE(child<ToggleSwitch>(form, "cbRecordAudio")->isChecked());

    // Cancel keeps the record as it was.
    boxFor(form, volume(QStringLiteral("v03")))->setChecked(true);
    child<QRadioButton>(form, "radioBtnStopRecord")->setChecked(true);
    child<QPushButton>(form, "btnCancel")->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(AppData::recordSchedule().diskConfig.Disks, stored.diskConfig.Disks);
    EXPECT_EQ(AppData::recordSchedule().diskConfig.SavePolicyWhenFull, 1);

    // OK: the unplugged disk leaves, the shown item's value is stored, the
    // fields the sheet does not edit stay, and the save is confirmed.
    open(form);
    EXPECT_FALSE(boxFor(form, volume(QStringLiteral("v03")))->isChecked());
    boxFor(form, volume(QStringLiteral("v03")))->setChecked(true);
    {
        BoxAnswerer answerer([](const ostrel_test::Box &) { return int(QMessageBox::Yes); });
        child<QPushButton>(form, "btnOK")->click();
        ASSERT_EQ(answerer.boxes.size(), 1u);
        EXPECT_EQ(answerer.boxes[0].title, QStringLiteral("Confirm"));
        EXPECT_EQ(answerer.boxes[0].text, QStringLiteral("Save Success"));
    }
    EXPECT_FALSE(form.isVisible());
    RecordSchedule saved = AppData::recordSchedule();
    EXPECT_FALSE(saved.diskConfig.Disks.contains(gone));
    EXPECT_TRUE(saved.diskConfig.Disks.value(volume(QStringLiteral("v02"))));
    EXPECT_TRUE(saved.diskConfig.Disks.value(volume(QStringLiteral("v03"))));
    EXPECT_EQ(saved.diskConfig.Disks.value(volume(QStringLiteral("v04")), true), false);
    EXPECT_EQ(saved.fileConfig.SingleFileMinutes, 30);
    EXPECT_EQ(saved.diskConfig.CurDisk, stored.diskConfig.CurDisk);
    EXPECT_TRUE(saved.others.Started);
    ASSERT_EQ(saved.timeConfig.Friday.size(), 1);
    RecordSchedule reread;
    ASSERT_TRUE(UserDBV2::Instance()->getRecordSchedule(reread));
    EXPECT_TRUE(reread.diskConfig.Disks.value(volume(QStringLiteral("v03"))));

    // OK before the boxes are drawn keeps the disks.
    const QMap<QString, bool> disks = saved.diskConfig.Disks;
    form.loadConfig();
    form.show();
    {
        BoxAnswerer answerer([](const ostrel_test::Box &) { return int(QMessageBox::Yes); });
        child<QPushButton>(form, "btnOK")->click();
    }
    EXPECT_EQ(AppData::recordSchedule().diskConfig.Disks, disks);

    // A database that can no longer be written: a warning, the values stay
    // in memory. The open file keeps its mount; a read-only one over it
    // refuses every file the next write makes by name.
    const QString db = volume(QStringLiteral("db"));
    ASSERT_EQ(QProcess::execute(QStringLiteral("mount"), {QStringLiteral("--bind"), db, db}), 0);
    ASSERT_EQ(QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("remount,bind,ro"), db}),
              0);
    open(form);
    child<QComboBox>(form, "combStreamType")->setCurrentIndex(0);
    {
        BoxAnswerer answerer([](const ostrel_test::Box &) { return int(QMessageBox::Yes); });
        child<QPushButton>(form, "btnOK")->click();
        ASSERT_EQ(answerer.boxes.size(), 1u);
        EXPECT_EQ(answerer.boxes[0].title, QStringLiteral("Alert"));
        EXPECT_EQ(answerer.boxes[0].text, QStringLiteral("Save Failed!"));
    }
    EXPECT_EQ(AppData::recordSchedule().fileConfig.StreamType, 0);
    UserDBV2::Instance()->close();
}

TEST(FrmRecordConfig, SheetOverTwelveVolumes)
{
    QStringList volumes;
    for (const QString &name : twelve()) {
        volumes << name + QStringLiteral("=16M");
    }
    volumes << QStringLiteral("db=16M");
    testvolumes::expectCasePasses(volumes, QStringLiteral("FrmRecordConfigOnVolumes.DISABLED_Sheet"));
}

}  // namespace
