// Device texts as folder names below a record root.
#include <QDir>

#include <gtest/gtest.h>

#include "support/capturedlog.h"
#include "support/qtprinters.h"
#include "utils/devicefolder.h"
#include "utils/recordfolders.h"

namespace {

// The text is read as UTF-8, the part as Latin-1, which is enough because an encoded name is plain
// ASCII.
struct PartCase {
    const char *text;
    const char *part;  // "" = refused
};

TEST(DeviceFolderPart, KeepsAddressesAndPlainNamesEncodesTheRest)
{
    const PartCase cases[] = {
        {"192.168.1.10", "192.168.1.10"},
        {"10.0.0.1", "10.0.0.1"},
        {"SN-0042_a", "SN-0042_a"},
        {"../../etc", "%2E%2E%2F%2E%2E%2Fetc"},
        {"a/b", "a%2Fb"},
        {".", "%2E"},
        {"..", "%2E%2E"},
        {"a b%", "a%20b%25"},
        {"C:\\x", "C%3A%5Cx"},
        {"\xc3\xa9", "%C3%A9"},
        {"192.168.1.300", "192%2E168%2E1%2E300"},
        {"", ""},
    };
    for (const PartCase &c : cases) {
        EXPECT_EQ(DeviceFolder::part(QString::fromUtf8(c.text)), QString::fromLatin1(c.part)) << c.text;
    }
}

TEST(DeviceFolderPart, RefusesANameTooLongForAFileSystem)
{
    // 255 is the longest name that passes, and the length counts after encoding.
    EXPECT_EQ(DeviceFolder::part(QString(255, QLatin1Char('a'))).size(), 255);
    EXPECT_TRUE(DeviceFolder::part(QString(256, QLatin1Char('a'))).isEmpty());
    EXPECT_TRUE(DeviceFolder::part(QString(90, QLatin1Char('.'))).isEmpty());  // 270 once encoded
}

TEST(DeviceFolderJoin, StaysDirectlyBelowTheRootOrRefusesWithALogLine)
{
    QString out = QStringLiteral("untouched");
    EXPECT_TRUE(DeviceFolder::join(QStringLiteral("/mnt/rec/Ostrel_Record"), QStringLiteral("../../etc"), &out));
    EXPECT_EQ(out, QStringLiteral("/mnt/rec/Ostrel_Record/%2E%2E%2F%2E%2E%2Fetc"));

    capturedLog()->clear();
    // Filled again because the join above overwrote it; a refused join must leave the caller's
    // string alone.
    out = QStringLiteral("untouched");
    EXPECT_FALSE(DeviceFolder::join(QStringLiteral("/mnt/rec/Ostrel_Record"), QString(), &out));
    EXPECT_EQ(out, QStringLiteral("untouched"));
    EXPECT_TRUE(capturedLog()->contains(QStringLiteral("(devfld)")));
    EXPECT_FALSE(DeviceFolder::join(QString(), QStringLiteral("cam"), &out));
    EXPECT_EQ(out, QStringLiteral("untouched"));
}

TEST(RecordFolders, JoinTheDiskRootWithASeparator)
{
    struct Case {
        const char *disk;
        const char *root;
    };
    // The separator is added just where the disk text lacks one: "/" gives "/Ostrel_Record", not a
    // double slash.
    const Case cases[] = {
        {"/mnt/rec", "/mnt/rec/Ostrel_Record"},
        {"/mnt/rec/", "/mnt/rec/Ostrel_Record"},
        {"/", "/Ostrel_Record"},
        {"D:/", "D:/Ostrel_Record"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(RecordFolders::recordRoot(QString::fromLatin1(c.disk)), QString::fromLatin1(c.root)) << c.disk;
    }
    QString folder;
    ASSERT_TRUE(RecordFolders::deviceFolder(QStringLiteral("/mnt/rec"), QStringLiteral("192.168.1.10"), &folder));
    EXPECT_EQ(folder, QStringLiteral("/mnt/rec/Ostrel_Record/192.168.1.10"));
}

}  // namespace
