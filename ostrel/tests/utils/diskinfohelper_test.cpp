// Record volumes measured on tmpfs volumes of exact sizes.
#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include "support/qtprinters.h"
#include "testvolumes/testvolumes.h"
#include "utils/diskinfohelper.h"
#include "utils/mountpoint.h"

namespace {

const QStringList kVolumes{QStringLiteral("c=3072M"), QStringLiteral("d=3071M")};

bool writeMiB(const QString &path, int mib)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    const QByteArray block(1048576, 'x');
    for (int i = 0; i < mib; ++i) {
        if (file.write(block) != block.size()) {
            return false;
        }
    }
    return file.flush();
}

TEST(DiskInfoHelperOnVolumes, DISABLED_Measures)
{
    ASSERT_TRUE(testvolumes::inside());
    // A fresh helper has no names before its first refresh.
    DiskInfoHelper *disks = DiskInfoHelper::Instance();
    EXPECT_TRUE(disks->getDiskNames().isEmpty());
    EXPECT_EQ(DiskInfoHelper::Instance(), disks);

    const QString c = testvolumes::volume(QStringLiteral("c"));
    const QString d = testvolumes::volume(QStringLiteral("d"));
    EXPECT_EQ(disks->getFreeSpaceMB(c), 3072u);
    EXPECT_EQ(disks->getFreeSpaceMB(d), 3071u);
    EXPECT_TRUE(disks->isDiskValid(c));

    ASSERT_TRUE(writeMiB(c + QStringLiteral("/one"), 1));
    EXPECT_EQ(disks->getFreeSpaceMB(c), 3071u);

    disks->refreshDisks();
    const QStringList names = disks->getDiskNames();
    EXPECT_TRUE(names.contains(c)) << names.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(names.contains(d));

    // Not there at all, or named by nothing: invalid and no space.
    for (const QString &path : {QString(), testvolumes::volume(QStringLiteral("never-made"))}) {
        EXPECT_FALSE(disks->isDiskValid(path)) << path.toStdString();
        EXPECT_EQ(disks->getFreeSpaceMB(path), 0u) << path.toStdString();
    }

    // A volume mounted after the refresh is measured all the same, and an
    // unmounted one whose folder is gone is invalid again.
    const QString late = testvolumes::volume(QStringLiteral("late"));
    ASSERT_TRUE(QDir().mkpath(late));
    ASSERT_EQ(QProcess::execute(QStringLiteral("mount"),
                                {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                 QStringLiteral("size=5121M"), QStringLiteral("late"), late}),
              0);
    EXPECT_FALSE(disks->getDiskNames().contains(late));
    EXPECT_EQ(disks->getFreeSpaceMB(late), 5121u);
    ASSERT_EQ(QProcess::execute(QStringLiteral("umount"), {late}), 0);
    ASSERT_TRUE(QDir().rmdir(late));
    EXPECT_FALSE(disks->isDiskValid(late));
    EXPECT_EQ(disks->getFreeSpaceMB(late), 0u);
}

TEST(DiskInfoHelper, MeasuresTmpfsVolumes)
{
    testvolumes::expectCasePasses(kVolumes, QStringLiteral("DiskInfoHelperOnVolumes.DISABLED_Measures"));
}

bool mount(const QString &folder)
{
    return QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"),
                                                       QStringLiteral("-o"), QStringLiteral("size=8M"),
                                                       QStringLiteral("again"), folder}) == 0;
}

TEST(DiskInfoHelperOnVolumes, DISABLED_MountFolders)
{
    ASSERT_TRUE(testvolumes::inside());
    DiskInfoHelper *disks = DiskInfoHelper::Instance();
    const QString m = testvolumes::volume(QStringLiteral("m"));
    // A folder inside a volume is no volume root, and neither is the base
    // folder's own sub-folder that nothing is mounted on.
    const QString inner = m + QStringLiteral("/inner");
    const QString plain = testvolumes::volume(QStringLiteral("plain"));
    ASSERT_TRUE(QDir().mkpath(inner));
    ASSERT_TRUE(QDir().mkpath(plain));
    EXPECT_TRUE(disks->isDiskValid(m));
    EXPECT_TRUE(disks->isDiskValid(m + QLatin1Char('/')));
    EXPECT_FALSE(disks->isDiskValid(inner));
    EXPECT_FALSE(disks->isDiskValid(plain));
    EXPECT_TRUE(disks->isDiskValid(QStringLiteral("/")));

    // Unmounted, the folder stays on the file system below: not valid.
    ASSERT_EQ(QProcess::execute(QStringLiteral("umount"), {m}), 0);
    ASSERT_TRUE(QDir(m).exists());
    EXPECT_FALSE(disks->isDiskValid(m));
    // Mounted again, it is.
    ASSERT_TRUE(mount(m));
    EXPECT_TRUE(disks->isDiskValid(m));

    // A link to the volume root names the mount point itself.
    const QString link = testvolumes::volume(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(m, link));
    EXPECT_TRUE(disks->isDiskValid(link));
}

TEST(DiskInfoHelper, AnUnmountedMountFolderIsNotAVolume)
{
    testvolumes::expectCasePasses({QStringLiteral("m=8M")}, QStringLiteral("DiskInfoHelperOnVolumes.DISABLED_MountFolders"));
}

TEST(MountPoint, ReadsTheEscapedMountPointsOfMountinfo)
{
    const QByteArray table = "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                             "40 22 0:35 / /media/usb\\040disk rw - vfat /dev/sdb1 rw\n"
                             "41 22 0:36 / /a\\134b rw - tmpfs t rw\n"
                             "short line\n";
    EXPECT_EQ(MountPoint::mountPointsOf(table),
              (QStringList{QStringLiteral("/"), QStringLiteral("/media/usb disk"), QStringLiteral("/a\\b")}));
}

}  // namespace
