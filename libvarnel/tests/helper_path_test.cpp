// Path, URL and SVG icon helpers.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include "helper/quihelper.h"
#include "testgui/helpertest.h"

namespace {

// ---- urlToIp ----

struct UrlRow {
    const char *text;
    const char *expected;
};

TEST(UrlToIp, TakesTheLeftmostAddressOrTheWholeText)
{
    const UrlRow rows[] = {
        {"rtsp://admin:pw@192.168.1.10:554/s1", "192.168.1.10"},
        {"rtsp://camera.local:554/stream", "rtsp://camera.local:554/stream"},
        {"10.0.0.300", "10.0.0.30"},  // unanchored: the last group cannot take 300
        {"", ""},
        {"a 1.2.3.4 b 5.6.7.8", "1.2.3.4"},
        {"http://[::1]:80/", "http://[::1]:80/"},
        {"999.1.1.1", "99.1.1.1"},
    };
    for (const UrlRow &row : rows) {
        EXPECT_EQ(QUIHelper::urlToIp(QString::fromUtf8(row.text)), QString::fromUtf8(row.expected)) << row.text;
    }
}

// ---- checkPath, run in a copy of this program inside a temporary folder ----

const char kCheckPathChild[] = "checkpath";

TEST(PathChild, DISABLED_CheckPath)
{
    ASSERT_TRUE(helpertest::isChild(kCheckPathChild));
    const QStringList paths = QString::fromUtf8(qgetenv("VARNEL_TEST_PATHS")).split(QLatin1Char('\n'));
    for (const QString &path : paths) {
        QUIHelper::checkPath(path);
    }
}

QStringList entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

TEST(CheckPath, ResolvesAgainstTheProgramFolder)
{
    QTemporaryDir root(QDir::currentPath() + QStringLiteral("/checkpath-XXXXXX"));
    ASSERT_TRUE(root.isValid());
    const QString appDir = root.path() + QStringLiteral("/app");
    const QString cwd = root.path() + QStringLiteral("/cwd");
    ASSERT_TRUE(QDir().mkpath(appDir));
    ASSERT_TRUE(QDir().mkpath(cwd));
    ASSERT_TRUE(QDir().mkpath(appDir + QStringLiteral("/existing")));
    QFile keep(appDir + QStringLiteral("/existing/keep.txt"));
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.write("x");
    keep.close();

    const QString program = helpertest::copySelf(appDir, QStringLiteral("prog"));
    ASSERT_FALSE(program.isEmpty());

    const QString absolute = root.path() + QStringLiteral("/abs/x");
    const QStringList paths = {
        QStringLiteral("./video"),
        QStringLiteral("./a.b/c.d"),
        QStringLiteral("snap"),
        QStringLiteral("../x"),
        absolute,
        QStringLiteral("C:/x"),
        QStringLiteral("C:\\x"),
        QStringLiteral("\\\\share\\x"),
        QString(),
        QStringLiteral("existing"),
    };

    QProcessEnvironment env = helpertest::childEnvironment(kCheckPathChild);
    env.insert(QStringLiteral("VARNEL_TEST_PATHS"), paths.join(QLatin1Char('\n')));
    const helpertest::ChildResult child =
        helpertest::runChild(program, QStringLiteral("PathChild.DISABLED_CheckPath"), env, cwd);
    ASSERT_TRUE(child.finished) << child.output.constData();
    ASSERT_EQ(child.exitCode, 0) << child.output.constData();

    struct Expect {
        QString dir;
        const char *why;
    };
    const Expect created[] = {
        {appDir + QStringLiteral("/video"), "./video inside the program folder"},
        {appDir + QStringLiteral("/a.b/c.d"), "dots in folder names kept"},
        {appDir + QStringLiteral("/snap"), "plain relative name"},
        {root.path() + QStringLiteral("/x"), "../x lands next to the program folder"},
        {absolute, "absolute path used as given"},
        {cwd + QStringLiteral("/C:/x"), "drive path with slash used unchanged"},
        {cwd + QStringLiteral("/C:\\x"), "drive path with backslash used unchanged"},
        {appDir + QStringLiteral("/\\\\share\\x"), "share path treated as relative"},
    };
    for (const Expect &e : created) {
        EXPECT_TRUE(QFileInfo(e.dir).isDir()) << e.why << ": " << e.dir.toStdString();
    }

    // Nothing else appeared in the program folder: "" resolves to the folder
    // itself and the drive paths did not go there.
    EXPECT_EQ(entries(appDir), (QStringList{QStringLiteral("\\\\share\\x"), QStringLiteral("a.b"),
                                            QStringLiteral("existing"), QStringLiteral("prog"),
                                            QStringLiteral("snap"), QStringLiteral("video")}));
    EXPECT_EQ(entries(appDir + QStringLiteral("/existing")), QStringList{QStringLiteral("keep.txt")});
    EXPECT_EQ(entries(cwd), (QStringList{QStringLiteral("C:"), QStringLiteral("C:\\x")}));
}

TEST(CheckPath, UncreatableFolderIsLeftMissingSilently)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    QFile blocker(root.path() + QStringLiteral("/file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    QUIHelper::checkPath(root.path() + QStringLiteral("/file/sub"));
    EXPECT_FALSE(QFileInfo(root.path() + QStringLiteral("/file/sub")).exists());
    EXPECT_TRUE(QFileInfo(root.path() + QStringLiteral("/file")).isFile());
}

TEST(AppPath, IsTheProgramFolder)
{
    helpertest::ensureApp();
    EXPECT_EQ(QUIHelper::appPath(), QFileInfo(helpertest::selfExe()).absolutePath());
    EXPECT_FALSE(QUIHelper::appPath().endsWith(QLatin1Char('/')));
}

// ---- SVG pictures and icons ----

class SvgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        helpertest::ensureApp();
        ASSERT_TRUE(dir.isValid());
        red = write(QStringLiteral("red.svg"), square("#ff0000"));
        blue = write(QStringLiteral("blue.svg"), square("#0000ff"));
        broken = write(QStringLiteral("broken.svg"), "this is not an svg file <<<");
        missing = dir.path() + QStringLiteral("/missing.svg");
    }

    static QByteArray square(const char *color)
    {
        return QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\" "
                          "viewBox=\"0 0 10 10\"><rect x=\"0\" y=\"0\" width=\"10\" height=\"10\" fill=\"") +
               color + "\"/></svg>";
    }

    QString write(const QString &name, const QByteArray &content)
    {
        const QString path = dir.path() + QLatin1Char('/') + name;
        helpertest::writeFile(path, content);
        return path;
    }

    // Count of pixels that are not exactly the colour given.
    static int pixelsOtherThan(const QPixmap &pixmap, QRgb rgba)
    {
        const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
        int other = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixel(x, y) != rgba) {
                    ++other;
                }
            }
        }
        return other;
    }

    QTemporaryDir dir;
    QString red, blue, broken, missing;
};

TEST_F(SvgTest, SquareIsStretchedOverTheWholePixmap)
{
    const QPixmap pixmap = QUIHelper::svg2pix(red, QSize(32, 16));
    ASSERT_EQ(pixmap.size(), QSize(32, 16));
    EXPECT_EQ(pixelsOtherThan(pixmap, qRgba(255, 0, 0, 255)), 0);
}

TEST_F(SvgTest, MissingOrBrokenFileGivesTransparentPicture)
{
    for (const QString &file : {missing, broken}) {
        const QPixmap pixmap = QUIHelper::svg2pix(file, QSize(32, 16));
        ASSERT_EQ(pixmap.size(), QSize(32, 16)) << file.toStdString();
        EXPECT_EQ(pixelsOtherThan(pixmap, qRgba(0, 0, 0, 0)), 0) << file.toStdString();
    }
}

TEST_F(SvgTest, IconHoldsOnePictureOfTheSize)
{
    const QIcon icon = QUIHelper::svg2ico(red, QSize(20, 20));
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.availableSizes(), QList<QSize>{QSize(20, 20)});
    EXPECT_EQ(pixelsOtherThan(icon.pixmap(QSize(20, 20)), qRgba(255, 0, 0, 255)), 0);
}

TEST_F(SvgTest, ButtonIconSizeRule)
{
    struct Row {
        int width, height, iconSize;
        QSize expected;
    };
    const Row rows[] = {
        {40, 30, 0, QSize(30, 30)},
        {40, 30, 24, QSize(24, 24)},
        {10, 50, 0, QSize(10, 10)},
    };
    for (const Row &row : rows) {
        QPushButton five;
        QUIHelper::setSvgIcon(&five, red, row.width, row.height, row.iconSize);
        EXPECT_EQ(five.iconSize(), row.expected) << row.width << "x" << row.height << " " << row.iconSize;
        EXPECT_EQ(five.icon().availableSizes(), QList<QSize>{row.expected});

        QPushButton six;
        QUIHelper::setSvgIcon(&six, red, blue, row.width, row.height, row.iconSize);
        EXPECT_EQ(six.iconSize(), row.expected) << row.width << "x" << row.height << " " << row.iconSize;
    }
}

TEST_F(SvgTest, SixArgumentFormKeepsADisabledPicture)
{
    QPushButton button;
    QUIHelper::setSvgIcon(&button, red, blue, 40, 30, 0);
    const QSize size(30, 30);
    EXPECT_EQ(pixelsOtherThan(button.icon().pixmap(size, QIcon::Normal, QIcon::Off), qRgba(255, 0, 0, 255)), 0);
    EXPECT_EQ(pixelsOtherThan(button.icon().pixmap(size, QIcon::Disabled, QIcon::Off), qRgba(0, 0, 255, 255)), 0);
}

TEST_F(SvgTest, TwoArgumentButtonFormLeavesIconSizeAlone)
{
    QPushButton button;
    button.resize(48, 24);
    const QSize before = button.iconSize();
    QUIHelper::setSvgIcon(&button, red);
    EXPECT_EQ(button.iconSize(), before);
    EXPECT_EQ(button.icon().availableSizes(), QList<QSize>{QSize(48, 24)});
}

TEST_F(SvgTest, LabelForms)
{
    // Null widgets are ignored.
    QUIHelper::setSvgIcon(static_cast<QLabel *>(nullptr), red);
    QUIHelper::setSvgIcon(static_cast<QLabel *>(nullptr), red, QSize(4, 4));
    QUIHelper::setSvgIcon(static_cast<QAbstractButton *>(nullptr), red);
    QUIHelper::setSvgIcon(static_cast<QAbstractButton *>(nullptr), red, 10, 10, 0);
    QUIHelper::setSvgIcon(static_cast<QAbstractButton *>(nullptr), red, blue, 10, 10, 0);

    QLabel label;
    label.resize(40, 20);
    QUIHelper::setSvgIcon(&label, red);
    ASSERT_FALSE(label.pixmap(Qt::ReturnByValue).isNull());
    EXPECT_EQ(label.pixmap(Qt::ReturnByValue).size(), QSize(40, 20));

    QUIHelper::setSvgIcon(&label, blue, QSize(12, 14));
    ASSERT_FALSE(label.pixmap(Qt::ReturnByValue).isNull());
    EXPECT_EQ(label.pixmap(Qt::ReturnByValue).size(), QSize(12, 14));
    EXPECT_EQ(pixelsOtherThan(label.pixmap(Qt::ReturnByValue), qRgba(0, 0, 255, 255)), 0);
}

}  // namespace
