#include <QHash>
#include <QTextCodec>

#include "quihelper.h"

namespace {

// Byte -> escape name: the 32 control codes, DEL and the backslash itself.
const QHash<unsigned char, QString> &escapeNames()
{
    static const QHash<unsigned char, QString> names = [] {
        static const char *const controls[32] = {
            "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT",  "LF",
            "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
            "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
        QHash<unsigned char, QString> table;
        for (int i = 0; i < 32; ++i) {
            table.insert(static_cast<unsigned char>(i), QLatin1Char('\\') + QLatin1String(controls[i]));
        }
        table.insert(127, QStringLiteral("\\DEL"));
        table.insert(92, QStringLiteral("\\"));
        return table;
    }();
    return names;
}

unsigned byteAt(const QByteArray &data, int index)
{
    return static_cast<unsigned char>(data.at(index));
}

int hexDigit(QChar ch)
{
    const ushort c = ch.unicode();
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// Digits of the value's 64-bit two's complement, left-padded with "0".
QString digits(int value, int base, int minWidth)
{
    const auto bits = static_cast<qulonglong>(static_cast<qlonglong>(value));
    QString text = QString::number(bits, base);
    if (text.length() < minWidth) {
        text = QString(minWidth - text.length(), QLatin1Char('0')) + text;
    }
    return text;
}

int toIntOrZero(const QString &text, int base)
{
    bool ok = false;
    const int value = text.toInt(&ok, base);
    return ok ? value : 0;
}

}  // namespace

QByteArray QUIHelper::asciiStrToByteArray(const QString &data)
{
    QByteArray buffer;
    const QStringList pieces = data.split(QLatin1Char('\\'));
    // The piece before the first backslash is not part of this format.
    for (int i = 1; i < pieces.count(); ++i) {
        const QString &piece = pieces.at(i);
        if (piece.contains(QLatin1Char('x'))) {
            buffer.append(static_cast<char>(toIntOrZero(piece.mid(1, 2), 16)));
            continue;
        }
        const QString name = QLatin1Char('\\') + piece;
        char byte = 0;
        const QHash<unsigned char, QString> &names = escapeNames();
        for (auto it = names.cbegin(); it != names.cend(); ++it) {
            if (it.value() == name) {
                byte = static_cast<char>(it.key());
                break;
            }
        }
        buffer.append(byte);
    }

    if (buffer.isEmpty()) {
        buffer = data.toUtf8();
    }
    return buffer;
}

QString QUIHelper::byteArrayToAsciiStr(const QByteArray &data)
{
    const QHash<unsigned char, QString> &names = escapeNames();
    QString text;
    for (int i = 0; i < data.size(); ++i) {
        const auto byte = static_cast<unsigned char>(data.at(i));
        const auto it = names.constFind(byte);
        if (it != names.cend()) {
            text += it.value();
        } else if (byte >= 0x80) {
            text += QStringLiteral("\\x") + QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
        } else {
            text += QLatin1Char(static_cast<char>(byte));
        }
    }
    return text.trimmed();
}

QString QUIHelper::byteArrayToHexStr(const QByteArray &data)
{
    return QString::fromLatin1(data.toHex(' ').toUpper());
}

QByteArray QUIHelper::hexStrToByteArray(const QString &data)
{
    QByteArray buffer;
    const int length = data.length();
    int i = 0;
    while (i < length) {
        if (data.at(i) == QLatin1Char(' ')) {
            ++i;
            continue;
        }
        if (i + 1 >= length) {
            break;
        }
        const int high = hexDigit(data.at(i));
        const int low = hexDigit(data.at(i + 1));
        if (high < 0 || low < 0) {
            break;
        }
        buffer.append(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return buffer;
}

int QUIHelper::byteToInt(const QByteArray &data)
{
    return static_cast<int>(byteToUInt(data));
}

int QUIHelper::byteToIntRec(const QByteArray &data)
{
    return static_cast<int>(byteToUIntRec(data));
}

unsigned int QUIHelper::byteToUInt(const QByteArray &data)
{
    if (data.size() < 4) {
        return 0;
    }
    return (byteAt(data, 0) << 24) | (byteAt(data, 1) << 16) | (byteAt(data, 2) << 8) | byteAt(data, 3);
}

unsigned int QUIHelper::byteToUIntRec(const QByteArray &data)
{
    if (data.size() < 4) {
        return 0;
    }
    return (byteAt(data, 3) << 24) | (byteAt(data, 2) << 16) | (byteAt(data, 1) << 8) | byteAt(data, 0);
}

int QUIHelper::byteToUShort(const QByteArray &data)
{
    if (data.size() < 2) {
        return 0;
    }
    const int value = static_cast<int>(byteAt(data, 0) * 256 + byteAt(data, 1));
    return value < 0x8000 ? value : value - 0x10000;
}

int QUIHelper::byteToUShortRec(const QByteArray &data)
{
    if (data.size() < 2) {
        return 0;
    }
    const int value = static_cast<int>(byteAt(data, 1) * 256 + byteAt(data, 0));
    return value < 0x8000 ? value : value - 0x10000;
}

QByteArray QUIHelper::intToByte(int data)
{
    const auto value = static_cast<unsigned int>(data);
    QByteArray result(4, 0);
    result[0] = static_cast<char>((value >> 24) & 0xFF);
    result[1] = static_cast<char>((value >> 16) & 0xFF);
    result[2] = static_cast<char>((value >> 8) & 0xFF);
    result[3] = static_cast<char>(value & 0xFF);
    return result;
}

QByteArray QUIHelper::intToByteRec(int data)
{
    const auto value = static_cast<unsigned int>(data);
    QByteArray result(4, 0);
    result[0] = static_cast<char>(value & 0xFF);
    result[1] = static_cast<char>((value >> 8) & 0xFF);
    result[2] = static_cast<char>((value >> 16) & 0xFF);
    result[3] = static_cast<char>((value >> 24) & 0xFF);
    return result;
}

QByteArray QUIHelper::ushortToByte(unsigned short data)
{
    QByteArray result(2, 0);
    result[0] = static_cast<char>((data >> 8) & 0xFF);
    result[1] = static_cast<char>(data & 0xFF);
    return result;
}

QByteArray QUIHelper::ushortToByteRec(unsigned short data)
{
    QByteArray result(2, 0);
    result[0] = static_cast<char>(data & 0xFF);
    result[1] = static_cast<char>((data >> 8) & 0xFF);
    return result;
}

QString QUIHelper::decimalToStrBin1(int decimal)
{
    return digits(decimal, 2, 8);
}

QString QUIHelper::decimalToStrBin2(int decimal)
{
    return digits(decimal, 2, 16);
}

QString QUIHelper::decimalToStrHex(int decimal)
{
    return digits(decimal, 16, 2);
}

int QUIHelper::strBinToDecimal(const QString &strBin)
{
    return toIntOrZero(strBin, 2);
}

int QUIHelper::strDecimalToDecimal(const QString &strDecimal)
{
    return toIntOrZero(strDecimal, 10);
}

int QUIHelper::strHexToDecimal(const QString &strHex)
{
    return toIntOrZero(strHex, 16);
}

QString QUIHelper::strHexToStrBin(const QString &strHex)
{
    return digits(strHexToDecimal(strHex) & 0xFF, 2, 8);
}

QString QUIHelper::getValue(unsigned char value)
{
    return digits(value, 10, 2);
}

unsigned char QUIHelper::getCheckCode(const QByteArray &data)
{
    unsigned int sum = 0;
    for (char byte : data) {
        sum += static_cast<unsigned char>(byte);
    }
    return static_cast<unsigned char>(sum % 256);
}

unsigned char QUIHelper::getOrCode(const QByteArray &data)
{
    unsigned char code = 0;
    for (char byte : data) {
        code ^= static_cast<unsigned char>(byte);
    }
    return code;
}

namespace {

const quint16 *crc16Table()
{
    static const struct Table {
        quint16 entries[256];
        Table()
        {
            for (int i = 0; i < 256; ++i) {
                quint16 crc = static_cast<quint16>(i);
                for (int bit = 0; bit < 8; ++bit) {
                    crc = (crc & 1) ? static_cast<quint16>((crc >> 1) ^ 0xA001) : static_cast<quint16>(crc >> 1);
                }
                entries[i] = crc;
            }
        }
    } table;
    return table.entries;
}

}  // namespace

QByteArray QUIHelper::getCrcCode(const QByteArray &data)
{
    const quint16 *table = crc16Table();
    quint16 crc = 0xFFFF;
    for (char byte : data) {
        crc = static_cast<quint16>((crc >> 8) ^ table[(crc ^ static_cast<unsigned char>(byte)) & 0xFF]);
    }
    QByteArray result(2, 0);
    result[0] = static_cast<char>(crc & 0xFF);
    result[1] = static_cast<char>(crc >> 8);
    return result;
}

void QUIHelper::getFullData(QByteArray &buffer)
{
    buffer.append(static_cast<char>(getCheckCode(buffer)));
    buffer.insert(0, static_cast<char>(0x16));
}

QString QUIHelper::getXorEncryptDecrypt(const QString &value, char key)
{
    QString text = value;
    // Texts stored by the settings file come as @String(...).
    if (text.startsWith(QLatin1String("@String"))) {
        text = text.mid(8);
        text.chop(1);
    }

    unsigned int k = static_cast<unsigned char>(key);
    if (k > 126) {
        k = 127;
    }
    for (int i = 0; i < text.length(); ++i) {
        const unsigned int code = static_cast<unsigned char>(text.at(i).toLatin1());
        text[i] = QChar(static_cast<ushort>((code ^ k) & 0xFF));
    }
    return text;
}

QString QUIHelper::gbkToUtf8(const char *str)
{
    QTextCodec *codec = QTextCodec::codecForName("GBK");
    if (!codec || !str) {
        return QString();
    }
    return codec->toUnicode(str);
}

QByteArray QUIHelper::utf8ToGbk(const char *str)
{
    QTextCodec *codec = QTextCodec::codecForName("GBK");
    if (!codec || !str) {
        return QByteArray();
    }
    return codec->fromUnicode(QString::fromUtf8(str));
}

QString QUIHelper::trimmed(const QString &text, int type)
{
    // Written out instead of the equivalent patterns ("\\s* +$", "^ +\\s*"),
    // whose backtracking grows with the cube of a long white-space run.
    switch (type) {
    case 0: {
        QString result;
        result.reserve(text.size());
        for (QChar ch : text) {
            if (!ch.isSpace()) {
                result += ch;
            }
        }
        return result;
    }
    case 1: {
        // A trailing white-space run that ends in a space.
        if (!text.endsWith(QLatin1Char(' '))) {
            return text;
        }
        int end = text.size();
        while (end > 0 && text.at(end - 1).isSpace()) {
            --end;
        }
        return text.left(end);
    }
    case -1: {
        // A leading white-space run that begins with a space.
        if (!text.startsWith(QLatin1Char(' '))) {
            return text;
        }
        int start = 0;
        while (start < text.size() && text.at(start).isSpace()) {
            ++start;
        }
        return text.mid(start);
    }
    case 2:
        return text.trimmed();
    case 3:
        return text.simplified();
    default:
        return text;
    }
}
