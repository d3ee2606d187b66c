// The settings file shared with the watchdog: what a read gives for each
// kind of file, and what a write keeps.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include "app/appdata.h"
#include "app/appinit.h"
#include "support/qtprinters.h"
#include "support/testapplication.h"

namespace {

// The five settings taken as one value, so that a read is judged by a single comparison.
// scramble() spoils the AppData globals, AppInit::readSetupIni() sets them from a file, mirrors()
// copies them out and operator== compares the copy with a table row. The rows fill the fields by
// position, so a field added in the middle shifts the values of every row.
struct Mirrors {
    int language;
    int factoryTest;
    int fullModel;
    int loginMethod;
    int noCheckOdm;
};

Mirrors mirrors()
{
    return {AppData::Language, AppData::EnableFactoryTest, AppData::ShowFullModel, AppData::LoginMethod,
            AppData::NoCheckODM};
}

// No expected row holds a 7, so a setting that the read leaves untouched shows up as a mismatch,
// even where the row expects 0.
void scramble()
{
    AppData::Language = 7;
    AppData::EnableFactoryTest = 7;
    AppData::ShowFullModel = 7;
    AppData::LoginMethod = 7;
    AppData::NoCheckODM = 7;
}

bool operator==(const Mirrors &a, const Mirrors &b)
{
    return a.language == b.language && a.factoryTest == b.factoryTest && a.fullModel == b.fullModel &&
           a.loginMethod == b.loginMethod && a.noCheckOdm == b.noCheckOdm;
}

// The directory must already exist, since opening a file does not make one. The QFile closes at
// the end of the function, so the bytes are written out before the caller lets a reader open the
// path. The return type has to be void because ASSERT_TRUE returns without a value.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

}  // namespace

TEST(SetupIni, ReadsEachKindOfFile)
{
    struct Row {
        const char *name;
        const char *content;  // nullptr: no file
        Mirrors expected;
    };
    // Language is 1 for exactly "en_us" and 0 for the rest, capitals included. A value that is no
    // whole number reads 0, so 1.5 gives 0 and not 1. LoginMethod reads 0 even where the file says
    // 1, as "all keys" shows.
    const Row rows[] = {
        {"no file", nullptr, {0, 0, 0, 0, 0}},
        {"empty", "", {0, 0, 0, 0, 0}},
        {"english", "[System]\nLanguage=en_us\n", {1, 0, 0, 0, 0}},
        {"english in capitals", "[System]\nLanguage=EN_US\n", {0, 0, 0, 0, 0}},
        {"chinese", "[System]\nLanguage=zh_cn\n", {0, 0, 0, 0, 0}},
        {"all keys", "[System]\nLanguage=en_us\nEnableFactoryTest=1\nShowFullModel=2\nLoginMethod=1\nNoCheckODM=3\n",
         {1, 1, 2, 0, 3}},
        {"not numbers", "[System]\nEnableFactoryTest=abc\nShowFullModel=1.5\nNoCheckODM=\n", {0, 0, 0, 0, 0}},
        {"other group", "[Other]\nLanguage=en_us\nEnableFactoryTest=1\n", {0, 0, 0, 0, 0}},
        {"garbage", "\x01\x02\xff[[[==\n=\nLanguage\n", {0, 0, 0, 0, 0}},
    };
    for (const Row &row : rows) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("config/setup.ini"));
        // An empty string still makes a file, of zero bytes; only nullptr leaves both the file and
        // its directory out.
        if (row.content) {
            QDir().mkpath(dir.filePath(QStringLiteral("config")));
            writeFile(path, QByteArray(row.content));
        }
        scramble();
        AppInit::readSetupIni(path);
        EXPECT_TRUE(mirrors() == row.expected) << row.name << ": " << AppData::Language << AppData::EnableFactoryTest
                                               << AppData::ShowFullModel << AppData::LoginMethod
                                               << AppData::NoCheckODM;
        EXPECT_EQ(QFile::exists(path), row.content != nullptr) << row.name << ": reading makes no file";
    }
}

TEST(SetupIni, WriteSetsTwoKeysAndKeepsTheRest)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config/setup.ini"));

    // No file yet: the write makes it with the two keys.
    AppData::Language = 0;
    AppData::LoginMethod = 0;
    AppInit::writeSetupIni(path);
    {
        // The block ends this reader before the file is replaced by hand below, so no open
        // QSettings still holds the earlier keys.
        QSettings written(path, QSettings::IniFormat);
        EXPECT_EQ(written.value(QStringLiteral("System/Language")).toString(), QStringLiteral("zh_cn"));
        EXPECT_EQ(written.value(QStringLiteral("System/LoginMethod")).toString(), QStringLiteral("0"));
        EXPECT_EQ(written.allKeys().size(), 2);
    }

    // This relies on the first write having made the config directory. The extra key and the extra
    // group stand for content that the write does not own and must carry over.
    writeFile(path, "[System]\nLanguage=zh_cn\nEnableTestCrash=1\nSomethingNew=keep me\nLoginMethod=0\n"
                    "[Watchdog]\nRestarts=3\n");
    AppData::Language = 1;
    AppData::LoginMethod = 1;
    AppInit::writeSetupIni(path);
    QSettings written(path, QSettings::IniFormat);
    EXPECT_EQ(written.value(QStringLiteral("System/Language")).toString(), QStringLiteral("en_us"));
    EXPECT_EQ(written.value(QStringLiteral("System/LoginMethod")).toString(), QStringLiteral("1"));
    EXPECT_EQ(written.value(QStringLiteral("System/EnableTestCrash")).toString(), QStringLiteral("1"));
    EXPECT_EQ(written.value(QStringLiteral("System/SomethingNew")).toString(), QStringLiteral("keep me"));
    EXPECT_EQ(written.value(QStringLiteral("Watchdog/Restarts")).toString(), QStringLiteral("3"));

    // What was written reads back, the login method as 0 all the same.
    scramble();
    AppInit::readSetupIni(path);
    EXPECT_EQ(AppData::Language, 1);
    EXPECT_EQ(AppData::LoginMethod, 0);
    EXPECT_EQ(AppData::EnableFactoryTest, 0);
}
