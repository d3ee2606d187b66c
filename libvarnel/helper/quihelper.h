#ifndef QUIHELPER_H
#define QUIHELPER_H

// The toolkit's class of static helper operations. It is never instantiated;
// each family of operations lives in its own source file (quihelper_*.cpp).

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include "varnel_global.h"

class QAbstractButton;
class QLabel;
class QLayout;
class QPushButton;
class QTableView;
class QWidget;

class VARNEL_EXPORT QUIHelper
{
public:
    // The form on which setFormInCenter centres other forms; null means the
    // available area of the screen under the mouse pointer. Not owned.
    static QWidget *centerBaseForm;

    // ---- Path, URL and icon helpers (quihelper_path.cpp) ----

    // Folder of the running program, forward slashes, no trailing "/".
    static QString appPath();
    // Resolves a relative folder against appPath() and creates it with all
    // missing parents; failures are not reported.
    static void checkPath(const QString &dirName);
    // First dotted IPv4 address in the text (leftmost, unanchored match); the
    // whole text when there is none.
    static QString urlToIp(const QString &url);

    // Icons from SVG files. A missing or broken file gives a transparent
    // picture of the requested size; null widgets are ignored.
    static void setSvgIcon(QAbstractButton *btn, const QString &file);
    static void setSvgIcon(QAbstractButton *btn, const QString &file, int width, int height, int iconSize);
    static void setSvgIcon(QAbstractButton *btn, const QString &file, const QString &fileDisabled,
                           int width, int height, int iconSize);
    static void setSvgIcon(QLabel *lab, const QString &file);
    static void setSvgIcon(QLabel *lab, const QString &file, const QSize &size);
    static QIcon svg2ico(const QString &file, const QSize &size);
    static QPixmap svg2pix(const QString &file, const QSize &size);

    // ---- Application set-up, identity and run logs (quihelper_app.cpp) ----

    // Application attributes; only acts before the application object exists.
    static void initMain(bool desktopSettingsAware, bool useOpenGLES, bool highDpiScaling);
    static void initAll(bool utf8);
    static void setCode(bool utf8);
    static void setFont(const QString &fontFile, const QString &fontName, int fontSize);
    static QFont addFont(const QString &fontFile, const QString &fontName);
    static void setTranslator(const QString &qmFile);
    static void setTranslator();
    static void initRand();
    static void initAndroidPermission();
    static bool checkPermission(const QString &permission);
    // Single instance per program name and user: sleeps 1000 ms, then ends
    // the process silently with exit code 0 when another instance runs.
    static void checkRun();
    // Program file name up to its first ".", with "_armeabi-v7a" removed.
    static QString appName();
    static QString getCompilerString();
    static QString getUuid();
    static void sleep(int msec);
    // Append one line to <appPath>/<dirName>/<appName>_runerror_<yyyyMM>.txt
    // (runinfo for writeInfo) when flag is true; the folder is not created.
    static void writeError(const QString &info, bool flag, const QString &dirName);
    static void writeInfo(const QString &info, bool flag, const QString &dirName);

    // ---- Byte, number and text conversions and check codes (quihelper_data.cpp) ----

    static QByteArray asciiStrToByteArray(const QString &data);
    static QString byteArrayToAsciiStr(const QByteArray &data);
    static QString byteArrayToHexStr(const QByteArray &data);
    static QByteArray hexStrToByteArray(const QString &data);

    // The readers return 0 for an array shorter than they need.
    static int byteToInt(const QByteArray &data);
    static int byteToIntRec(const QByteArray &data);
    static unsigned int byteToUInt(const QByteArray &data);
    static unsigned int byteToUIntRec(const QByteArray &data);
    static int byteToUShort(const QByteArray &data);
    static int byteToUShortRec(const QByteArray &data);
    static QByteArray intToByte(int data);
    static QByteArray intToByteRec(int data);
    static QByteArray ushortToByte(unsigned short data);
    static QByteArray ushortToByteRec(unsigned short data);

    static QString decimalToStrBin1(int decimal);
    static QString decimalToStrBin2(int decimal);
    static QString decimalToStrHex(int decimal);
    static int strBinToDecimal(const QString &strBin);
    static int strDecimalToDecimal(const QString &strDecimal);
    static int strHexToDecimal(const QString &strHex);
    static QString strHexToStrBin(const QString &strHex);
    static QString getValue(unsigned char value);

    static unsigned char getCheckCode(const QByteArray &data);
    static unsigned char getOrCode(const QByteArray &data);
    // CRC-16/MODBUS, low byte first.
    static QByteArray getCrcCode(const QByteArray &data);
    static void getFullData(QByteArray &buffer);
    // A reversible character scramble for stored texts. It is an obfuscation
    // only and must never be used to protect a password, key or other secret.
    static QString getXorEncryptDecrypt(const QString &value, char key);
    static QString gbkToUtf8(const char *str);
    static QByteArray utf8ToGbk(const char *str);
    // kind 0 all white space, 1 trailing, -1 leading, 2 both ends,
    // 3 both ends and inner runs folded to one space; other kinds unchanged.
    static QString trimmed(const QString &text, int type);

    // ---- Random values and chart colours (quihelper_rand.cpp) ----

    static double getRandValue(int min, int max, bool contansMin, bool contansMax);
    static float getRandFloat(float min, float max);
    static QStringList getRandPoint(int count, float mainLng, float mainLat, float dotLng, float dotLat);
    static int getRangeValue(int oldMin, int oldMax, int oldValue, int newMin, int newMax);
    static QList<QColor> getColorList();
    static QStringList getColorNames();
    static QColor getRandColor();

    // ---- Files, folders and file dialogs (quihelper_file.cpp, QUIHelperFile) ----

    static bool isPathExist(const QString &path);
    // The text before the last "/"; a text without "/" comes back whole.
    static QString folderName(const QString &path);
    static QString getFileNameWithExtension(const QString &path);
    // Copies without overwriting, then adds owner read and write to the
    // target's mode; true when the target exists and that succeeded.
    static bool copyFile(const QString &sourceFile, const QString &targetFile);
    // Empties the folder (hidden entries stay); the folder itself remains.
    static void deleteDirectory(const QString &path);
    static unsigned long long getDirFileSize(const QString &path);
    // Appends the absolute path of every file below the folder to files.
    static void traverseFiles(const QString &path, QStringList &files);
    // True when the file is missing or another process holds it open or locked.
    static bool isFileOpened(const QString &file);
    // False for an empty or unreadable file and for a "key=" line with no value.
    static bool checkIniFile(const QString &file);
    // Copies sourceFile to targetFile when the target is missing or empty.
    static void initFile(const QString &sourceFile, const QString &targetFile);
    // initFile from the application's resource ":/<appName>.db".
    static void initDb(const QString &dbName);
    static QStringList getFolderFileNames(const QStringList &filter);
    static void initOpenFileDialog(const QString &acceptText, const QString &rejectText, const QString &lookInText,
                                   const QString &fileNameText, const QString &fileTypeText);
    static QString getOpenFileName(const QString &title, const QString &filter, const QString &dirName,
                                   QWidget *parent, int width, int height);
    static QString getSaveFileName(const QString &title, const QString &filter, const QString &dirName,
                                   const QString &fileName, QWidget *parent, int width, int height);
    static QString getExistingDirectory(const QString &dirName, bool native, int width, int height);

    // ---- Network and system (quihelper_net.cpp, quihelper_system.cpp) ----

    static bool isIP(const QString &ip);
    static bool isMac(const QString &mac);
    static bool isEmail(const QString &email);
    static bool isTel(const QString &tel);
    static QString ipv4IntToString(unsigned int ip);
    // 0 when isIP rejects the text.
    static unsigned int ipv4StringToInt(const QString &ip);
    static QString getIP(const QString &url);
    // The first local address beginning with "192", else "127.0.0.1".
    static QString getLocalIP();
    // IPv4 addresses of adapters that are up, running, broadcast- and
    // multicast-capable; cached once something was found.
    static QStringList getLocalIPs();
    // The double-quoted value after "value=" in a page text; empty when absent.
    static QString getNetIP(const QString &html);
    // Blocking HTTP GET; the body received within the transfer time-out.
    static QByteArray getHtml(const QString &url, int timeout);
    // getHtml into a file; false for an empty body or a file that cannot be written.
    static bool download(const QString &url, const QString &fileName, int timeout);
    // Whether a TCP connection succeeds within timeout milliseconds; a refusal
    // does not end the wait.
    static bool ipLive(const QString &ip, int port, int timeout);
    // False when the display runs on a basic firmware driver; fills name with
    // the last graphics card's driver and PCI id. True when no card is found.
    static bool findVideoDriver(QString &name);
    // Switches the desktop session's autostart entry <strName>.desktop on or off.
    static void runWithSystem(const QString &strName, const QString &strPath, bool autoRun);
    // Runs "date -s" with the joined texts when every text is digits only.
    static void setSystemDateTime(const QString &year, const QString &month, const QString &day,
                                  const QString &hour, const QString &min, const QString &sec);

    // ---- Screens, forms, pictures and tables (quihelper_form.cpp) ----

    static int getScreenIndex();
    static QRect getScreenRect(bool available);
    static int deskWidth();
    static int deskHeight();
    static QSize deskSize();
    static QRect checkCenterRect(QRect &rect, bool available);
    static void getScreenResolution(int &width, int &height);
    static double getWindowsScalingFactor();

    static void setFormInCenter(QWidget *form);
    static void showForm(QWidget *form);
    static void showFormNormal(QWidget *form, int width, int height);

    static void setFramelessForm(QWidget *widgetMain, QWidget *widgetTitle, QLabel *labIco, QPushButton *btnClose,
                                 bool tool, bool top, bool menu, bool unused);
    static void setFramelessForm(QWidget *widgetMain, bool tool, bool top, bool menu, bool unused);
    static void setFormShadow(QWidget *widget, QLayout *layout, const QString &color, int margin, int radius);
    static void setFormShadow(const QString &color);

    static QRect getCenterRect(const QSize &imageSize, const QRect &widgetRect, int borderWidth, int scaleMode);
    static QPixmap getPixmap(QWidget *widget, const QPixmap &pixmap, bool scale);
    static void getScaledImage(QImage &image, const QSize &widgetSize, int scaleMode, bool fast);
    static void setPixmap(QLabel *label, const QString &file, bool unused);

    static void initTableView(QTableView *tableView, int rowHeight, bool headVisible, bool edit,
                              bool stretchLast, bool clickable);

    // ---- Message, tip, splash and busy indicators (quihelper_message.cpp) ----

    // Modal (exec true): a new box runs until it is closed and is destroyed;
    // otherwise the shared box is filled and shown and the call returns at
    // once. closeSec: seconds until the box closes itself, 0 never.
    static void showMessageBoxInfo(const QString &title, const QString &info, int closeSec, bool exec);
    static void showMessageBoxWarning(const QString &title, const QString &info, int closeSec, bool exec);
    static void showMessageBoxError(const QString &title, const QString &info, int closeSec, bool exec);
    // Always a new modal box; 16384 (QMessageBox::Yes) for OK, 65536 (No) for
    // Cancel or the title close button.
    static int showMessageBoxQuestion(const QString &title, const QString &info);

    static void showTipBox(const QString &title, const QString &tip, bool fullScreen, bool center, int closeSec);
    static void hideTipBox();
    static void showTipBox2(const QString &title, const QString &tip, bool fullScreen, bool center, int closeSec);
    static void hideTipBox2();

    static void showSplashInfo(const QString &info, int fontSizeMain, int fontSizeSub, int closeSec,
                               bool showCountDown, bool exec);
    static void hideSplashInfo();

    // Puts the shared busy indicator under parent (none allowed) as a square of
    // width pixels and starts it; prepare true leaves it hidden.
    static void showLoadingMovie(int width, const QColor &color, int maxDiameter, int minDiameter, int dotCount,
                                 QWidget *parent, bool prepare);
    // Stops the indicator, takes it off its parent and hides it.
    static void hideLoadingMovie();

    // The class is never instantiated; assignment exists and does nothing.
    QUIHelper &operator=(const QUIHelper &other);
    QUIHelper &operator=(QUIHelper &&other);
};

#endif  // QUIHELPER_H
