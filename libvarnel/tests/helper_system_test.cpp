// Display driver lookup, start-with-the-session entries and the clock setting.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "helper/quihelper.h"
#include "helper/videodriver.h"
#include "testgui/helpertest.h"

namespace {

using helpertest::readFile;
using helpertest::writeFile;

// ---- display driver over fake sysfs trees ----

class SysfsTree
{
public:
    SysfsTree() { root = dir.path(); }

    // cardN -> devices/<slot>, whose driver link points at bus/<bus>/drivers/<driver>.
    void addCard(int index, const QString &slot, const QString &bus, const QString &driver, const QByteArray &uevent)
    {
        const QString device = root + QStringLiteral("/devices/") + slot;
        const QString driverDir = root + QStringLiteral("/bus/") + bus + QStringLiteral("/drivers/") + driver;
        QDir().mkpath(device);
        QDir().mkpath(driverDir);
        writeFile(device + QStringLiteral("/uevent"), uevent);
        QFile::link(driverDir, device + QStringLiteral("/driver"));
        const QString card = root + QStringLiteral("/class/drm/card%1").arg(index);
        QDir().mkpath(card);
        QFile::link(device, card + QStringLiteral("/device"));
        // A connector entry beside the card must not count as a card.
        QDir().mkpath(root + QStringLiteral("/class/drm/card%1-HDMI-A-1").arg(index));
    }

    QTemporaryDir dir;
    QString root;
};

TEST(FindVideoDriver, BasicDriversAreFalseOthersTrue)
{
    struct Row {
        const char *driver;
        const char *bus;
        const char *uevent;
        bool vendorDriver;
        const char *name;
    };
    const Row rows[] = {
        {"simpledrm", "platform", "DRIVER=simpledrm\nOF_NAME=framebuffer\n", false, "simpledrm"},
        {"efifb", "platform", "DRIVER=efifb\n", false, "efifb"},
        {"vesa", "platform", "DRIVER=vesa\n", false, "vesa"},
        {"i915", "pci", "DRIVER=i915\nPCI_CLASS=30000\nPCI_ID=8086:5916\nPCI_SLOT_NAME=0000:00:02.0\n", true,
         "i915 (8086:5916)"},
        {"amdgpu", "pci", "DRIVER=amdgpu\nPCI_ID=1002:73BF\n", true, "amdgpu (1002:73BF)"},
    };
    for (const Row &row : rows) {
        SysfsTree tree;
        ASSERT_TRUE(tree.dir.isValid());
        tree.addCard(0, QStringLiteral("slot0"), QLatin1String(row.bus), QLatin1String(row.driver), row.uevent);
        QString name = QStringLiteral("before");
        EXPECT_EQ(varnel::findVideoDriverIn(tree.root, name), row.vendorDriver) << row.driver;
        EXPECT_EQ(name, QLatin1String(row.name));
    }
}

TEST(FindVideoDriver, LastCardDecidesAndNoCardLeavesTheName)
{
    SysfsTree tree;
    ASSERT_TRUE(tree.dir.isValid());
    tree.addCard(10, QStringLiteral("slot10"), QStringLiteral("platform"), QStringLiteral("simpledrm"), "");
    tree.addCard(2, QStringLiteral("slot2"), QStringLiteral("pci"), QStringLiteral("i915"), "PCI_ID=8086:5916\n");
    QString name;
    EXPECT_FALSE(varnel::findVideoDriverIn(tree.root, name));  // card10 comes after card2
    EXPECT_EQ(name, QStringLiteral("simpledrm"));

    // A card without a driver link is passed over.
    QDir().mkpath(tree.root + QStringLiteral("/class/drm/card11/device"));
    name.clear();
    EXPECT_FALSE(varnel::findVideoDriverIn(tree.root, name));

    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    name = QStringLiteral("untouched");
    EXPECT_TRUE(varnel::findVideoDriverIn(empty.path(), name));
    EXPECT_EQ(name, QStringLiteral("untouched"));
    QDir().mkpath(empty.path() + QStringLiteral("/class/drm"));
    EXPECT_TRUE(varnel::findVideoDriverIn(empty.path(), name));
    EXPECT_EQ(name, QStringLiteral("untouched"));
}

// ---- start with the session ----

class AutostartTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(config.isValid());
        saved = qgetenv("XDG_CONFIG_HOME");
        hadValue = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    }
    void TearDown() override
    {
        if (hadValue) {
            qputenv("XDG_CONFIG_HOME", saved);
        } else {
            qunsetenv("XDG_CONFIG_HOME");
        }
    }

    QString entry(const QString &name) const
    {
        return config.path() + QStringLiteral("/autostart/") + name + QStringLiteral(".desktop");
    }

    QTemporaryDir config;
    QByteArray saved;
    bool hadValue = false;
};

TEST_F(AutostartTest, EntryOnAndHidden)
{
    QUIHelper::runWithSystem(QStringLiteral("Ostrel"), QStringLiteral("/opt/my app/bin/Ostrel"), true);
    EXPECT_EQ(readFile(entry(QStringLiteral("Ostrel"))),
              QByteArray("[Desktop Entry]\nType=Application\nName=Ostrel\nExec=\"/opt/my app/bin/Ostrel\"\n"));

    QUIHelper::runWithSystem(QStringLiteral("Ostrel"), QStringLiteral("/opt/my app/bin/Ostrel"), false);
    EXPECT_EQ(readFile(entry(QStringLiteral("Ostrel"))),
              QByteArray("[Desktop Entry]\nType=Application\nName=Ostrel\nExec=\"/opt/my app/bin/Ostrel\"\n"
                         "Hidden=true\n"));
}

TEST_F(AutostartTest, ExecQuotingOfReservedCharacters)
{
    // Inside the quotes ", `, $ and \ get a backslash, % doubles; then the
    // value escape doubles every backslash once more.
    QUIHelper::runWithSystem(QStringLiteral("t"), QStringLiteral("/a \"b\" `c` $d \\e 50%"), true);
    const QByteArray content = readFile(entry(QStringLiteral("t")));
    EXPECT_TRUE(content.contains("\nExec=\"/a \\\\\"b\\\\\" \\\\`c\\\\` \\\\$d \\\\\\\\e 50%%\"\n"))
        << content.constData();
}

TEST_F(AutostartTest, NamesThatAreNoFileNameWriteNothing)
{
    QUIHelper::runWithSystem(QStringLiteral("../escape"), QStringLiteral("/bin/true"), true);
    QUIHelper::runWithSystem(QString(), QStringLiteral("/bin/true"), true);
    EXPECT_FALSE(QFileInfo::exists(config.path() + QStringLiteral("/escape.desktop")));
    EXPECT_TRUE(QDir(config.path() + QStringLiteral("/autostart")).isEmpty());
}

// ---- system clock, with a fake "date" first in PATH ----

class DateTimeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        helpertest::ensureApp();
        ASSERT_TRUE(bin.isValid());
        log = bin.path() + QStringLiteral("/calls.log");
        shellLog = bin.path() + QStringLiteral("/shell.log");
        // Records its arguments one per line after a separator line.
        const QByteArray recorder = "#!/bin/sh\n{ echo \"--- $#\"; for a in \"$@\"; do echo \"$a\"; done; } >> '" +
                                    QFile::encodeName(log) + "'\n";
        const QByteArray shell = "#!/bin/sh\necho shell >> '" + QFile::encodeName(shellLog) + "'\n";
        ASSERT_TRUE(writeFile(bin.path() + QStringLiteral("/date"), recorder));
        for (const char *name : {"sh", "bash", "cmd"}) {
            ASSERT_TRUE(writeFile(bin.path() + QLatin1Char('/') + QLatin1String(name), shell));
        }
        for (const QFileInfo &info : QDir(bin.path()).entryInfoList(QDir::Files)) {
            QFile::setPermissions(info.absoluteFilePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        savedPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin.path()) + ':' + savedPath);
    }
    void TearDown() override { qputenv("PATH", savedPath); }

    QTemporaryDir bin;
    QString log, shellLog;
    QByteArray savedPath;
};

TEST_F(DateTimeTest, OneDateCallWithTheJoinedText)
{
    QUIHelper::setSystemDateTime(QStringLiteral("2024"), QStringLiteral("05"), QStringLiteral("06"),
                                 QStringLiteral("07"), QStringLiteral("08"), QStringLiteral("09"));
    EXPECT_EQ(readFile(log), QByteArray("--- 2\n-s\n2024-05-06 07:08:09\n"));
    EXPECT_FALSE(QFileInfo::exists(shellLog));
}

TEST_F(DateTimeTest, TextsOtherThanDigitsStartNothing)
{
    const QString fine = QStringLiteral("1");
    const QString bad[] = {QStringLiteral("2o24"), QStringLiteral(""), QStringLiteral("1;reboot"),
                           QStringLiteral(" 1"), QString::fromUtf8("\xd9\xa3")};  // an Arabic-Indic three
    for (const QString &text : bad) {
        QUIHelper::setSystemDateTime(text, fine, fine, fine, fine, fine);
        QUIHelper::setSystemDateTime(fine, fine, fine, fine, fine, text);
    }
    EXPECT_FALSE(QFileInfo::exists(log));
    EXPECT_FALSE(QFileInfo::exists(shellLog));
}

}  // namespace
