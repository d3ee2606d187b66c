// The whole exported surface of QUIHelper and QUIConfig: every operation with
// its exact signature (checked when this file compiles), one call of each
// operation that neither blocks nor opens a dialog, and the load-time state.
// The message, tip, splash and busy-indicator family is exercised by the tests
// of those boxes.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <type_traits>

#include <gtest/gtest.h>

#include "helper/quiconfig.h"
#include "helper/quihelper.h"
#include "helper/quihelperfile.h"
#include "offscreen_application.h"
#include "testgui/helpertest.h"
#include "support/styledefaults.h"

namespace {

// Compiles only when QUIHelper has a static operation `name` of exactly this type.
#define VARNEL_FACADE(result, name, args)                                                          \
    static_assert(std::is_same_v<decltype(static_cast<result(*) args>(&QUIHelper::name)), result(*) args>, \
                  #name)

using S = const QString &;

// Application set-up, identity and run logs
VARNEL_FACADE(void, initMain, (bool, bool, bool));
// The cast does the checking: it picks the overload whose type matches exactly and fails to
// compile when there is none, while the comparison around it just gives static_assert a condition.
// Default arguments are not part of a function's type, so a changed default passes unnoticed here.
// The parameter list is written in its own parentheses so that its commas do not split the macro
// arguments.
VARNEL_FACADE(void, initAll, (bool));
VARNEL_FACADE(void, setCode, (bool));
VARNEL_FACADE(void, setFont, (S, S, int));
VARNEL_FACADE(QFont, addFont, (S, S));
// An overloaded name needs one line per overload, because the cast selects a single function. This
// line and the next one pin the two forms separately.
VARNEL_FACADE(void, setTranslator, (S));
VARNEL_FACADE(void, setTranslator, ());
VARNEL_FACADE(void, initRand, ());
VARNEL_FACADE(void, initAndroidPermission, ());
VARNEL_FACADE(bool, checkPermission, (S));
VARNEL_FACADE(void, checkRun, ());
VARNEL_FACADE(QString, appName, ());
VARNEL_FACADE(QString, appPath, ());
VARNEL_FACADE(QString, getCompilerString, ());
VARNEL_FACADE(QString, getUuid, ());
VARNEL_FACADE(void, sleep, (int));
VARNEL_FACADE(void, writeError, (S, bool, S));
VARNEL_FACADE(void, writeInfo, (S, bool, S));

// Byte, number and text conversions and check codes
VARNEL_FACADE(QByteArray, asciiStrToByteArray, (S));
VARNEL_FACADE(QString, byteArrayToAsciiStr, (const QByteArray &));
VARNEL_FACADE(QString, byteArrayToHexStr, (const QByteArray &));
VARNEL_FACADE(QByteArray, hexStrToByteArray, (S));
VARNEL_FACADE(int, byteToInt, (const QByteArray &));
VARNEL_FACADE(int, byteToIntRec, (const QByteArray &));
VARNEL_FACADE(unsigned int, byteToUInt, (const QByteArray &));
VARNEL_FACADE(unsigned int, byteToUIntRec, (const QByteArray &));
// The result is int, so the full unsigned 16-bit range fits without a sign problem; unsigned short
// appears as the parameter type of the reverse conversions below.
VARNEL_FACADE(int, byteToUShort, (const QByteArray &));
VARNEL_FACADE(int, byteToUShortRec, (const QByteArray &));
VARNEL_FACADE(QByteArray, intToByte, (int));
VARNEL_FACADE(QByteArray, intToByteRec, (int));
VARNEL_FACADE(QByteArray, ushortToByte, (unsigned short));
VARNEL_FACADE(QByteArray, ushortToByteRec, (unsigned short));
VARNEL_FACADE(QString, decimalToStrBin1, (int));
VARNEL_FACADE(QString, decimalToStrBin2, (int));
VARNEL_FACADE(QString, decimalToStrHex, (int));
VARNEL_FACADE(int, strBinToDecimal, (S));
VARNEL_FACADE(int, strDecimalToDecimal, (S));
VARNEL_FACADE(int, strHexToDecimal, (S));
VARNEL_FACADE(QString, strHexToStrBin, (S));
VARNEL_FACADE(QString, getValue, (unsigned char));
VARNEL_FACADE(unsigned char, getCheckCode, (const QByteArray &));
VARNEL_FACADE(unsigned char, getOrCode, (const QByteArray &));
VARNEL_FACADE(QByteArray, getCrcCode, (const QByteArray &));
// Works in place: the array comes in by non-const reference and nothing is returned, so a
// temporary cannot be passed.
VARNEL_FACADE(void, getFullData, (QByteArray &));
VARNEL_FACADE(QString, getXorEncryptDecrypt, (S, char));
VARNEL_FACADE(QString, gbkToUtf8, (const char *));
VARNEL_FACADE(QByteArray, utf8ToGbk, (const char *));
VARNEL_FACADE(QString, trimmed, (S, int));

// Random values and colours
VARNEL_FACADE(double, getRandValue, (int, int, bool, bool));
VARNEL_FACADE(float, getRandFloat, (float, float));
VARNEL_FACADE(QStringList, getRandPoint, (int, float, float, float, float));
VARNEL_FACADE(int, getRangeValue, (int, int, int, int, int));
VARNEL_FACADE(QList<QColor>, getColorList, ());
VARNEL_FACADE(QStringList, getColorNames, ());
VARNEL_FACADE(QColor, getRandColor, ());

// Files, folders and file dialogs
VARNEL_FACADE(void, checkPath, (S));
VARNEL_FACADE(bool, isPathExist, (S));
VARNEL_FACADE(QString, folderName, (S));
VARNEL_FACADE(QString, getFileNameWithExtension, (S));
VARNEL_FACADE(bool, copyFile, (S, S));
VARNEL_FACADE(void, deleteDirectory, (S));
VARNEL_FACADE(unsigned long long, getDirFileSize, (S));
VARNEL_FACADE(void, traverseFiles, (S, QStringList &));
VARNEL_FACADE(bool, isFileOpened, (S));
VARNEL_FACADE(bool, checkIniFile, (S));
VARNEL_FACADE(void, initFile, (S, S));
VARNEL_FACADE(void, initDb, (S));
VARNEL_FACADE(QStringList, getFolderFileNames, (const QStringList &));
VARNEL_FACADE(void, initOpenFileDialog, (S, S, S, S, S));
VARNEL_FACADE(QString, getOpenFileName, (S, S, S, QWidget *, int, int));
VARNEL_FACADE(QString, getSaveFileName, (S, S, S, S, QWidget *, int, int));
VARNEL_FACADE(QString, getExistingDirectory, (S, bool, int, int));

// Screens, forms and tables
VARNEL_FACADE(int, getScreenIndex, ());
VARNEL_FACADE(QRect, getScreenRect, (bool));
VARNEL_FACADE(int, deskWidth, ());
VARNEL_FACADE(int, deskHeight, ());
VARNEL_FACADE(QSize, deskSize, ());
// The rectangle is both input and output. The call moves it, and the return value is a different
// rectangle, the screen area; ScreenFormAndTableFamily checks both.
VARNEL_FACADE(QRect, checkCenterRect, (QRect &, bool));
VARNEL_FACADE(void, getScreenResolution, (int &, int &));
VARNEL_FACADE(double, getWindowsScalingFactor, ());
VARNEL_FACADE(void, setFormInCenter, (QWidget *));
VARNEL_FACADE(void, showForm, (QWidget *));
VARNEL_FACADE(void, showFormNormal, (QWidget *, int, int));
VARNEL_FACADE(void, setFramelessForm, (QWidget *, QWidget *, QLabel *, QPushButton *, bool, bool, bool, bool));
VARNEL_FACADE(void, setFramelessForm, (QWidget *, bool, bool, bool, bool));
VARNEL_FACADE(void, setFormShadow, (QWidget *, QLayout *, S, int, int));
VARNEL_FACADE(void, setFormShadow, (S));
VARNEL_FACADE(void, initTableView, (QTableView *, int, bool, bool, bool, bool));

// Pictures
VARNEL_FACADE(QRect, getCenterRect, (const QSize &, const QRect &, int, int));
VARNEL_FACADE(QPixmap, getPixmap, (QWidget *, const QPixmap &, bool));
VARNEL_FACADE(void, getScaledImage, (QImage &, const QSize &, int, bool));
VARNEL_FACADE(void, setPixmap, (QLabel *, S, bool));
// The overloads differ in target (button or label) and in how the size is given. Adding another
// one with convertible arguments can make existing calls ambiguous even though these lines still
// compile.
VARNEL_FACADE(void, setSvgIcon, (QAbstractButton *, S));
VARNEL_FACADE(void, setSvgIcon, (QAbstractButton *, S, int, int, int));
VARNEL_FACADE(void, setSvgIcon, (QAbstractButton *, S, S, int, int, int));
VARNEL_FACADE(void, setSvgIcon, (QLabel *, S));
VARNEL_FACADE(void, setSvgIcon, (QLabel *, S, const QSize &));
VARNEL_FACADE(QIcon, svg2ico, (S, const QSize &));
VARNEL_FACADE(QPixmap, svg2pix, (S, const QSize &));

// Message, tip, splash and busy indicators
VARNEL_FACADE(void, showMessageBoxInfo, (S, S, int, bool));
VARNEL_FACADE(void, showMessageBoxWarning, (S, S, int, bool));
VARNEL_FACADE(void, showMessageBoxError, (S, S, int, bool));
VARNEL_FACADE(int, showMessageBoxQuestion, (S, S));
VARNEL_FACADE(void, showTipBox, (S, S, bool, bool, int));
VARNEL_FACADE(void, hideTipBox, ());
VARNEL_FACADE(void, showTipBox2, (S, S, bool, bool, int));
VARNEL_FACADE(void, hideTipBox2, ());
VARNEL_FACADE(void, showSplashInfo, (S, int, int, int, bool, bool));
VARNEL_FACADE(void, hideSplashInfo, ());
VARNEL_FACADE(void, showLoadingMovie, (int, const QColor &, int, int, int, QWidget *, bool));
VARNEL_FACADE(void, hideLoadingMovie, ());

// Network and system
VARNEL_FACADE(bool, isIP, (S));
VARNEL_FACADE(bool, isMac, (S));
VARNEL_FACADE(bool, isEmail, (S));
VARNEL_FACADE(bool, isTel, (S));
VARNEL_FACADE(QString, ipv4IntToString, (unsigned int));
VARNEL_FACADE(unsigned int, ipv4StringToInt, (S));
VARNEL_FACADE(QString, getIP, (S));
VARNEL_FACADE(QString, urlToIp, (S));
VARNEL_FACADE(QString, getLocalIP, ());
VARNEL_FACADE(QStringList, getLocalIPs, ());
VARNEL_FACADE(QString, getNetIP, (S));
VARNEL_FACADE(QByteArray, getHtml, (S, int));
VARNEL_FACADE(bool, download, (S, S, int));
VARNEL_FACADE(bool, ipLive, (S, int, int));
VARNEL_FACADE(bool, findVideoDriver, (QString &));
VARNEL_FACADE(void, runWithSystem, (S, S, bool));
VARNEL_FACADE(void, setSystemDateTime, (S, S, S, S, S, S));

#undef VARNEL_FACADE

// The data members and the assignment operators of both classes.
static_assert(std::is_same_v<decltype(QUIHelper::centerBaseForm), QWidget *>);
// operator= is an overload set, so the member-pointer cast separates the copy form from the move
// form. Both have to exist with these exact types: a class with the copy form alone would still
// accept a move in ordinary code, but would fail the next assertion.
static_assert(std::is_same_v<decltype(static_cast<QUIHelper &(QUIHelper::*)(const QUIHelper &)>(&QUIHelper::operator=)),
                             QUIHelper &(QUIHelper::*)(const QUIHelper &)>);
static_assert(std::is_same_v<decltype(static_cast<QUIHelper &(QUIHelper::*)(QUIHelper &&)>(&QUIHelper::operator=)),
                             QUIHelper &(QUIHelper::*)(QUIHelper &&)>);
static_assert(std::is_same_v<decltype(static_cast<QUIConfig &(QUIConfig::*)(const QUIConfig &)>(&QUIConfig::operator=)),
                             QUIConfig &(QUIConfig::*)(const QUIConfig &)>);
static_assert(std::is_same_v<decltype(static_cast<QUIConfig &(QUIConfig::*)(QUIConfig &&)>(&QUIConfig::operator=)),
                             QUIConfig &(QUIConfig::*)(QUIConfig &&)>);
// decltype on a member name gives its declared type without evaluating it, so adding const or
// changing int to another integer type stops the build.
static_assert(std::is_same_v<decltype(QUIConfig::IconSize), int>);
static_assert(std::is_same_v<decltype(QUIConfig::IconWidth), int>);
static_assert(std::is_same_v<decltype(QUIConfig::IconHeight), int>);
static_assert(std::is_same_v<decltype(QUIConfig::FontSize), int>);
static_assert(std::is_same_v<decltype(QUIConfig::FontName), QString>);
static_assert(std::is_same_v<decltype(QUIConfig::HighColor), QString>);

// Runs first in this program, before anything changed the settings.
TEST(Facade, LoadTimeState)
{
    // This test has to stay first in the suite. Googletest runs the tests of a suite in the order
    // they are defined unless shuffling is asked for, and later tests call initAll and setFont,
    // after which the load-time state can no longer be observed.
    helpertest::expectLoadTimeStyle();
    // The library embeds no picture and no translation.
    EXPECT_FALSE(QDir(QStringLiteral(":/qm")).exists());
}

// Comparing addresses shows that the operators return a reference to their left operand and not a
// copy. Both the copy and the move form are tried on each class.
TEST(Facade, AssignmentDoesNothing)
{
    QUIHelper helper;
    QUIHelper other;
    EXPECT_EQ(&(helper = other), &helper);
    EXPECT_EQ(&(helper = std::move(other)), &helper);
    QUIConfig config;
    QUIConfig otherConfig;
    EXPECT_EQ(&(config = otherConfig), &config);
    EXPECT_EQ(&(config = std::move(otherConfig)), &config);
    // Read through the class name, so the setting is shared by all QUIConfig objects; it has to be
    // 12 still after the two assignments above.
    EXPECT_EQ(QUIConfig::FontSize, 12);
}

// Several calls in this test have no result to compare. For those, the test shows that they return
// normally with the given arguments.
TEST(Facade, ApplicationFamily)
{
    // The application font is global to the process, so it is kept here and put back once the size
    // has been checked. Otherwise the widgets of later tests would be laid out with a 13 pixel
    // font.
    const QFont before = QApplication::font();
    QUIHelper::initMain(false, false, false);  // after the application object: no effect
    EXPECT_FALSE(QCoreApplication::testAttribute(Qt::AA_Use96Dpi));
    QUIHelper::initAll(true);
    QUIHelper::setCode(true);
    QUIHelper::setFont(QString(), QStringLiteral("DejaVu Sans"), 13);
    // The size argument is in pixels. QFont::pixelSize() gives -1 for a font whose size was set in
    // points, so this check fails if the size is ever applied as a point size.
    EXPECT_EQ(QApplication::font().pixelSize(), 13);
    QApplication::setFont(before);
    // A default-constructed QFont stands for the application's default font, so a font file that
    // cannot be loaded has to lead back to that font.
    EXPECT_EQ(QUIHelper::addFont(QStringLiteral("/nonexistent.ttf"), QStringLiteral("No Such Family")), QFont());
    // A translation file that does not exist must be tolerated; the call has no return value
    // through which to report it.
    QUIHelper::setTranslator(QStringLiteral("/nonexistent.qm"));
    QUIHelper::setTranslator();  // the application supplies none here
    QUIHelper::initRand();
    QUIHelper::initAndroidPermission();
    EXPECT_TRUE(QUIHelper::checkPermission(QStringLiteral("android.permission.CAMERA")));
    // The expected name is written out, so the program that contains this test has to report
    // exactly this name; renaming the program means changing this line too.
    EXPECT_EQ(QUIHelper::appName(), QStringLiteral("varnel_helper_facade_test"));
    EXPECT_EQ(QUIHelper::appPath(), QCoreApplication::applicationDirPath());
    EXPECT_FALSE(QUIHelper::getCompilerString().isEmpty());
    const QString uuid = QUIHelper::getUuid();
    // A UUID is 32 hexadecimal digits and 4 hyphens, which makes 36 characters. The form with
    // braces that QUuid gives by default would have 38.
    EXPECT_EQ(uuid.size(), 36);
    EXPECT_FALSE(uuid.contains(QLatin1Char('{')));
    QUIHelper::sleep(0);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The log folder is passed relative to the program's folder. With the program in /opt/t and
    // the temporary folder /tmp/x, the argument becomes ../../tmp/x. The checks below then look in
    // the absolute folder, so they hold when the log functions resolve the path from the program's
    // folder.
    const QString folder = QDir(QUIHelper::appPath()).relativeFilePath(dir.path());
    QUIHelper::writeError(QStringLiteral("e"), false, folder);
    QUIHelper::writeInfo(QStringLiteral("i"), false, folder);
    // With false as the second argument neither call may leave a file. This has to be checked
    // before the next call, which does write one.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    QUIHelper::writeInfo(QStringLiteral("i"), true, folder);
    // The folder was empty just before, so the single file comes from the call with true.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

TEST(Facade, ConversionFamily)
{
    // The input is the plain text \SOH\x42: a control character's name becomes its byte 0x01, and
    // a hexadecimal escape becomes the byte 0x42, which is B. The expected literal is split in two
    // because "\x01B" would be read as the one byte 0x1B.
    EXPECT_EQ(QUIHelper::asciiStrToByteArray(QStringLiteral("\\SOH\\x42")), QByteArray("\x01" "B"));
    EXPECT_EQ(QUIHelper::byteArrayToAsciiStr(QByteArray("AB")), QStringLiteral("AB"));
    // The hexadecimal text uses upper case digits with a space between bytes, and the next line
    // reads the same form back.
    EXPECT_EQ(QUIHelper::byteArrayToHexStr(QByteArray("\x01\xAB", 2)), QStringLiteral("01 AB"));
    EXPECT_EQ(QUIHelper::hexStrToByteArray(QStringLiteral("01 AB")), QByteArray("\x01\xAB", 2));
    const QByteArray four("\x01\x02\x03\x04", 4);
    // The plain form takes the first byte as the highest, the Rec form takes it as the lowest. The
    // bytes 01 02 03 04 therefore give 0x01020304 in one and 0x04030201 in the other.
    EXPECT_EQ(QUIHelper::byteToInt(four), 0x01020304);
    EXPECT_EQ(QUIHelper::byteToIntRec(four), 0x04030201);
    EXPECT_EQ(QUIHelper::byteToUInt(four), 0x01020304u);
    EXPECT_EQ(QUIHelper::byteToUIntRec(four), 0x04030201u);
    // Just the first two of the four bytes count: 01 02 gives 0x0102, or 0x0201 in the Rec form.
    // The trailing 03 04 is ignored.
    EXPECT_EQ(QUIHelper::byteToUShort(four), 0x0102);
    EXPECT_EQ(QUIHelper::byteToUShortRec(four), 0x0201);
    // The reverse direction: feeding in the numbers obtained above has to rebuild the same four
    // bytes, in both byte orders.
    EXPECT_EQ(QUIHelper::intToByte(0x01020304), four);
    EXPECT_EQ(QUIHelper::intToByteRec(0x04030201), four);
    EXPECT_EQ(QUIHelper::ushortToByte(0x0102), QByteArray("\x01\x02", 2));
    EXPECT_EQ(QUIHelper::ushortToByteRec(0x0201), QByteArray("\x01\x02", 2));
    // The results are padded with zeros to a fixed width: 8 binary digits here, 16 for the next
    // function, and 2 lower case hexadecimal digits for the one after it.
    EXPECT_EQ(QUIHelper::decimalToStrBin1(5), QStringLiteral("00000101"));
    EXPECT_EQ(QUIHelper::decimalToStrBin2(5), QStringLiteral("0000000000000101"));
    EXPECT_EQ(QUIHelper::decimalToStrHex(10), QStringLiteral("0a"));
    EXPECT_EQ(QUIHelper::strBinToDecimal(QStringLiteral("101")), 5);
    EXPECT_EQ(QUIHelper::strDecimalToDecimal(QStringLiteral("42")), 42);
    EXPECT_EQ(QUIHelper::strHexToDecimal(QStringLiteral("ff")), 255);
    // Leading zeros are kept, so the two hexadecimal digits 0f give eight binary digits.
    EXPECT_EQ(QUIHelper::strHexToStrBin(QStringLiteral("0f")), QStringLiteral("00001111"));
    EXPECT_EQ(QUIHelper::getValue(7), QStringLiteral("07"));
    // The check code is the sum of the bytes cut to 8 bits: 0xFF + 0x02 = 0x101, of which 0x01
    // remains. The input is chosen so that the sum overflows one byte.
    EXPECT_EQ(QUIHelper::getCheckCode(QByteArray("\xFF\x02", 2)), 1);
    EXPECT_EQ(QUIHelper::getOrCode(QByteArray("\x0F\xF0", 2)), 0xFF);
    // The result is sent low byte first, so the value 0x4B37 appears as 37 4B.
    EXPECT_EQ(QUIHelper::getCrcCode(QByteArray("123456789")), QByteArray("\x37\x4B", 2));  // MODBUS 0x4B37
    QByteArray frame("\x01\x02", 2);
    // The frame grows from two bytes to four: 0x16 goes in front and a check byte behind. The
    // check byte is 0x01 + 0x02 = 0x03, so the leading 0x16 is not part of the sum.
    QUIHelper::getFullData(frame);
    EXPECT_EQ(frame, QByteArray("\x16\x01\x02\x03", 4));
    // The same call both scrambles and restores: applied twice with the same key, it gives back
    // the text. The first check makes sure that the text was changed at all.
    const QString scrambled = QUIHelper::getXorEncryptDecrypt(QStringLiteral("admin"), 'k');
    EXPECT_NE(scrambled, QStringLiteral("admin"));
    EXPECT_EQ(QUIHelper::getXorEncryptDecrypt(scrambled, 'k'), QStringLiteral("admin"));
    // GBK stores each of these characters in two bytes, so four bytes become two characters, and
    // the next line turns them back.
    EXPECT_EQ(QUIHelper::gbkToUtf8("\xC4\xE3\xBA\xC3"), QStringLiteral("你好"));
    EXPECT_EQ(QUIHelper::utf8ToGbk("你好"), QByteArray("\xC4\xE3\xBA\xC3"));
    // With mode 3 the outer spaces go and the inner run of two spaces shrinks to one.
    EXPECT_EQ(QUIHelper::trimmed(QStringLiteral("  a  b  "), 3), QStringLiteral("a b"));
}

TEST(Facade, RandomAndColourFamily)
{
    // Random results can only be checked against their range. Here both ends are accepted, 1 as
    // well as 10.
    const double value = QUIHelper::getRandValue(1, 10, true, true);
    EXPECT_GE(value, 1.0);
    EXPECT_LE(value, 10.0);
    const float f = QUIHelper::getRandFloat(2.0f, 3.0f);
    EXPECT_GE(f, 2.0f);
    // The upper end is excluded for floats, unlike in the getRandValue check above: 2.0 may come
    // up, 3.0 may not.
    EXPECT_LT(f, 3.0f);
    EXPECT_EQ(QUIHelper::getRandPoint(3, 1, 1, 0.1f, 0.1f).size(), 3);
    // Carries a value from one range over to another in proportion: 50 is half of 0 to 100, so the
    // result is half of 0 to 10, which is 5.
    EXPECT_EQ(QUIHelper::getRangeValue(0, 100, 50, 0, 10), 5);
    EXPECT_EQ(QUIHelper::getColorList().size(), 15);
    EXPECT_EQ(QUIHelper::getColorNames().size(), 15);
    // The random colour is not free but taken from the list, so a new colour has to be added there
    // to be picked.
    EXPECT_TRUE(QUIHelper::getColorList().contains(QUIHelper::getRandColor()));
}

TEST(Facade, FileFamilyForwardsToTheFileHelper)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path();
    // Creates the folder that the copies below go into, so this call has to come before them.
    QUIHelper::checkPath(root + QStringLiteral("/sub"));
    EXPECT_TRUE(QUIHelper::isPathExist(root + QStringLiteral("/sub")));
    // These two work on the text of the path alone; nothing exists under /a/b.
    EXPECT_EQ(QUIHelper::folderName(QStringLiteral("/a/b/c.mp4")), QStringLiteral("/a/b"));
    EXPECT_EQ(QUIHelper::getFileNameWithExtension(QStringLiteral("/a/b/c.mp4")), QStringLiteral("c.mp4"));

    const QString source = root + QStringLiteral("/setup.ini");
    // The content is 24 bytes long: 9 for the first line and 15 for the second, newlines included.
    // The size check further down is built on this number.
    ASSERT_TRUE(helpertest::writeFile(source, "[System]\nLanguage=zh_cn\n"));
    EXPECT_TRUE(QUIHelper::checkIniFile(source));
    EXPECT_TRUE(QUIHelper::copyFile(source, root + QStringLiteral("/sub/copy.ini")));
    QUIHelper::initFile(source, root + QStringLiteral("/sub/init.ini"));
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/sub/init.ini")));
    QUIHelper::initDb(root + QStringLiteral("/sub/none.db"));  // no template resource here
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/sub/none.db")));

    EXPECT_EQ(QUIHelper::getDirFileSize(root), QUIHelperFile::getDirFileSize(root));
    // Three files of 24 bytes make 72: setup.ini, sub/copy.ini and sub/init.ini. A changed file
    // content or another file in the tree means changing this sum and the file count below.
    EXPECT_EQ(QUIHelper::getDirFileSize(root), 3u * 24u);
    QStringList files;
    QUIHelper::traverseFiles(root, files);
    QStringList direct;
    QUIHelperFile::traverseFiles(root, direct);
    // Comparing whole lists also compares the order, so the facade has to pass the helper's result
    // through unchanged.
    EXPECT_EQ(files, direct);
    EXPECT_EQ(files.size(), 3);
    EXPECT_EQ(QUIHelper::isFileOpened(source), QUIHelperFile::isFileOpened(source));
    QUIHelper::initOpenFileDialog(QString(), QString(), QString(), QString(), QString());

    // The folder held the two copies. This comes last because the size and listing checks need
    // them.
    QUIHelper::deleteDirectory(root + QStringLiteral("/sub"));
    EXPECT_TRUE(QDir(root + QStringLiteral("/sub")).isEmpty());
}

TEST(Facade, ScreenFormAndTableFamily)
{
    EXPECT_EQ(QUIHelper::getScreenIndex(), 0);
    // The area obtained with true is the reference for the rest of this test: the desk functions
    // must report it, and centring is measured against it.
    const QRect area = QUIHelper::getScreenRect(true);
    EXPECT_FALSE(QUIHelper::getScreenRect(false).isEmpty());
    EXPECT_EQ(QUIHelper::deskWidth(), area.width());
    EXPECT_EQ(QUIHelper::deskHeight(), area.height());
    EXPECT_EQ(QUIHelper::deskSize(), area.size());
    QRect rect(0, 0, 100, 50);
    EXPECT_EQ(QUIHelper::checkCenterRect(rect, true), area);
    // The passed rectangle was moved. QRect::center() rounds down because the right edge is left +
    // width - 1. On an area 800 wide at x = 0, the 100 wide rectangle runs from 350 to 449 and its
    // centre is 399, which is 400 - 1.
    EXPECT_EQ(rect.center().x(), area.x() + area.width() / 2 - 1);
    int width = 0;
    int height = 0;
    QUIHelper::getScreenResolution(width, height);
    EXPECT_GT(width, 0);
    EXPECT_GT(height, 0);
    EXPECT_GT(QUIHelper::getWindowsScalingFactor(), 0.0);

    QWidget form;
    form.resize(200, 100);
    QUIHelper::setFormInCenter(&form);
    // A form of 200 by 100 starts half its own size before the middle: on an 800 by 600 area at
    // the origin that is (300, 250).
    EXPECT_EQ(form.pos(), QPoint(area.x() + area.width() / 2 - 100, area.y() + area.height() / 2 - 50));
    QUIHelper::showForm(&form);
    EXPECT_TRUE(form.isVisible());
    QUIHelper::showFormNormal(&form, 100, 100);
    EXPECT_FALSE(form.isMaximized());

    // The title is a child of the form but lives on the stack. It is declared after the form, so
    // it is destroyed first and takes itself off the form's list of children; in the opposite
    // order the form would delete a stack object. The layout is on the heap and belongs to the
    // form.
    QWidget title(&form);
    auto *layout = new QVBoxLayout(&form);
    // The label and the button are optional, as the two null pointers show. The title widget is
    // marked through a dynamic property.
    QUIHelper::setFramelessForm(&form, &title, nullptr, nullptr, false, true, false, false);
    EXPECT_EQ(title.property("form"), QVariant(QStringLiteral("title")));
    QUIHelper::setFramelessForm(&form, true, false, false, false);
    // This overload is given no title widget. With true as its first flag the form becomes a tool
    // window.
    EXPECT_EQ(form.windowType(), Qt::Tool);
    QUIHelper::setFormShadow(&form, layout, QStringLiteral("#444444"), 4, 8);
    // The first number, 4, becomes the margin on all four sides of the layout; the 8 does not show
    // up in the margins.
    EXPECT_EQ(layout->contentsMargins(), QMargins(4, 4, 4, 4));
    QUIHelper::setFormShadow(QStringLiteral("#444444"));

    QTableView table;
    QStandardItemModel model(2, 2);
    // The view does not take ownership of the model, so both simply live on the stack until the
    // test ends.
    table.setModel(&model);
    QUIHelper::initTableView(&table, 25, false, false, true, true);
    EXPECT_EQ(table.property("model"), QVariant(true));
    EXPECT_EQ(table.verticalHeader()->defaultSectionSize(), 25);
}

TEST(Facade, PictureFamily)
{
    // The picture fits, so it keeps its size and is just centred. QRect::center() of 400 by 300 is
    // (199, 149), since it rounds down, and taking off half of 100 gives (149, 99).
    EXPECT_EQ(QUIHelper::getCenterRect(QSize(100, 100), QRect(0, 0, 400, 300), 2, 0), QRect(149, 99, 100, 100));
    QWidget widget;
    widget.resize(100, 100);
    QPixmap small(50, 50);
    small.fill(Qt::red);
    // The 50 by 50 picture is enlarged to the widget's size less 2 pixels in each direction: 100 -
    // 2 = 98.
    EXPECT_EQ(QUIHelper::getPixmap(&widget, small, true).size(), QSize(98, 98));
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QUIHelper::getScaledImage(image, QSize(100, 100), 1, true);
    // The proportions are kept: to bring 200 by 100 into 100 by 100 both sides are halved, which
    // gives 100 by 50.
    EXPECT_EQ(image.size(), QSize(100, 50));

    // This picture has to be available as a resource of the running program; the size and colour
    // checks below depend on it.
    const QString svg = QStringLiteral(":/primary/info-sign.svg");
    QLabel label;
    label.resize(40, 40);
    QUIHelper::setPixmap(&label, QStringLiteral("/nonexistent.png"), false);
    // A file that cannot be loaded leaves the label without a picture. Qt::ReturnByValue selects
    // the overload of pixmap() that returns an object instead of a pointer.
    EXPECT_TRUE(label.pixmap(Qt::ReturnByValue).isNull());
    QUIHelper::setSvgIcon(&label, svg);
    // Without a given size the picture takes the label's own 40 by 40. With a given size, as in
    // the next call, that size is used as it stands, even though its proportions differ.
    EXPECT_EQ(label.pixmap(Qt::ReturnByValue).size(), QSize(40, 40));
    QUIHelper::setSvgIcon(&label, svg, QSize(20, 10));
    EXPECT_EQ(label.pixmap(Qt::ReturnByValue).size(), QSize(20, 10));

    QPushButton button;
    button.resize(30, 30);
    QUIHelper::setSvgIcon(&button, svg);
    EXPECT_FALSE(button.icon().isNull());
    QUIHelper::setSvgIcon(&button, svg, 40, 30, 0);
    // With 0 as the last argument the icon comes out square at 30, the smaller of 40 and 30. The
    // next call passes 24 there and gets 24 by 24.
    EXPECT_EQ(button.iconSize(), QSize(30, 30));
    QUIHelper::setSvgIcon(&button, svg, svg, 40, 30, 24);
    EXPECT_EQ(button.iconSize(), QSize(24, 24));
    // Samples a pixel near the middle of the 8 by 8 result, so the picture has to paint pure blue
    // there.
    EXPECT_EQ(QUIHelper::svg2pix(svg, QSize(8, 8)).toImage().pixelColor(4, 4), QColor(0, 0, 255));
    EXPECT_FALSE(QUIHelper::svg2ico(svg, QSize(8, 8)).isNull());
}

TEST(Facade, NetworkFamily)
{
    EXPECT_TRUE(QUIHelper::isIP(QStringLiteral("192.168.1.10")));
    EXPECT_TRUE(QUIHelper::isMac(QStringLiteral("00-1A-2B-3C-4D-5E")));
    EXPECT_TRUE(QUIHelper::isEmail(QStringLiteral("a@b.com")));
    EXPECT_TRUE(QUIHelper::isTel(QStringLiteral("13800000000")));
    // The highest byte is the first part of the address: 0x7F is 127, followed by 0, 0 and 1. The
    // next line goes the other way.
    EXPECT_EQ(QUIHelper::ipv4IntToString(0x7F000001u), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(QUIHelper::ipv4StringToInt(QStringLiteral("127.0.0.1")), 0x7F000001u);
    // Scheme, port and path are all dropped, and the address alone remains.
    EXPECT_EQ(QUIHelper::getIP(QStringLiteral("rtsp://10.0.0.7:554/live")), QStringLiteral("10.0.0.7"));
    EXPECT_EQ(QUIHelper::urlToIp(QStringLiteral("rtsp://10.0.0.7:554/live")), QStringLiteral("10.0.0.7"));
    EXPECT_FALSE(QUIHelper::getLocalIP().isEmpty());
    // An empty list passes this loop; what is checked is that whatever is listed is a well-formed
    // address.
    for (const QString &address : QUIHelper::getLocalIPs()) {
        EXPECT_TRUE(QUIHelper::isIP(address)) << address.toStdString();
    }
    // The argument is the text of a page, not its address, so no connection is needed.
    EXPECT_EQ(QUIHelper::getNetIP(QStringLiteral("<input value=\"1.2.3.4\">")), QStringLiteral("1.2.3.4"));

    // Autostart entries go to a private configuration folder.
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    // qgetenv gives an empty array both for an unset and for an empty variable. The separate flag
    // lets the end of the test restore the right one of the two.
    const bool hadValue = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    // Must come before the first runWithSystem call, or the entry would land in the configuration
    // folder of the user who runs the tests.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QUIHelper::runWithSystem(QStringLiteral("OstrelFacadeTest"), QStringLiteral("/opt/ostrel/Ostrel"), true);
    // The entry is looked up before the second call, made with false, can affect it. The result is
    // kept and reported after the environment has been restored.
    const bool written = QFileInfo::exists(config.path() + QStringLiteral("/autostart/OstrelFacadeTest.desktop"));
    QUIHelper::runWithSystem(QStringLiteral("OstrelFacadeTest"), QStringLiteral("/opt/ostrel/Ostrel"), false);
    if (hadValue) {
        qputenv("XDG_CONFIG_HOME", saved);
    } else {
        qunsetenv("XDG_CONFIG_HOME");
    }
    EXPECT_TRUE(written);
}

}  // namespace
