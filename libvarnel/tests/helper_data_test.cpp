// Byte, number and text conversions, check codes, random values and colours.

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>
#include <QTextCodec>

#include "helper/quihelper.h"

namespace {

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray data;
    for (int v : values) {
        data.append(static_cast<char>(v));
    }
    return data;
}

std::string hex(const QByteArray &data)
{
    return data.toHex(' ').toStdString();
}

// ---- fixed-width readers and writers ----

TEST(ByteReaders, SignedAndUnsignedValues)
{
    EXPECT_EQ(QUIHelper::byteToUShort(bytes({0x80, 0x00})), -32768);
    EXPECT_EQ(QUIHelper::byteToUShort(bytes({0x7F, 0xFF})), 32767);
    EXPECT_EQ(QUIHelper::byteToUShort(bytes({0xFF, 0xFE})), -2);
    EXPECT_EQ(QUIHelper::byteToUShortRec(bytes({0x00, 0x80})), -32768);
    EXPECT_EQ(QUIHelper::byteToUShortRec(bytes({0x34, 0x12, 0x99})), 0x1234);

    const QByteArray minusTwo = bytes({0xFF, 0xFF, 0xFF, 0xFE});
    EXPECT_EQ(QUIHelper::byteToInt(minusTwo), -2);
    EXPECT_EQ(QUIHelper::byteToUInt(minusTwo), 4294967294u);
    EXPECT_EQ(QUIHelper::byteToIntRec(bytes({0xFE, 0xFF, 0xFF, 0xFF})), -2);
    EXPECT_EQ(QUIHelper::byteToUIntRec(bytes({0xFE, 0xFF, 0xFF, 0xFF})), 4294967294u);
    EXPECT_EQ(QUIHelper::byteToInt(bytes({0x01, 0x02, 0x03, 0x04, 0x05})), 0x01020304);
    EXPECT_EQ(QUIHelper::byteToIntRec(bytes({0x01, 0x02, 0x03, 0x04})), 0x04030201);
}

TEST(ByteReaders, ShortArraysGiveZero)
{
    // Each array is a heap copy of exactly its size, so an over-read shows
    // under the address sanitizer.
    for (int size = 0; size < 4; ++size) {
        const QByteArray data(size, static_cast<char>(0xFF));
        EXPECT_EQ(QUIHelper::byteToInt(data), 0) << size;
        EXPECT_EQ(QUIHelper::byteToIntRec(data), 0) << size;
        EXPECT_EQ(QUIHelper::byteToUInt(data), 0u) << size;
        EXPECT_EQ(QUIHelper::byteToUIntRec(data), 0u) << size;
        if (size < 2) {
            EXPECT_EQ(QUIHelper::byteToUShort(data), 0) << size;
            EXPECT_EQ(QUIHelper::byteToUShortRec(data), 0) << size;
        }
    }
}

TEST(ByteWriters, BothByteOrders)
{
    EXPECT_EQ(QUIHelper::intToByte(0x01020304), bytes({1, 2, 3, 4}));
    EXPECT_EQ(QUIHelper::intToByteRec(0x01020304), bytes({4, 3, 2, 1}));
    EXPECT_EQ(QUIHelper::intToByte(-2), bytes({0xFF, 0xFF, 0xFF, 0xFE}));
    EXPECT_EQ(QUIHelper::ushortToByte(0xABCD), bytes({0xAB, 0xCD}));
    EXPECT_EQ(QUIHelper::ushortToByteRec(0xABCD), bytes({0xCD, 0xAB}));
    // Round trips through the readers.
    for (int value : {0, 1, -1, 0x7FFFFFFF, static_cast<int>(0x80000000u), 123456789}) {
        EXPECT_EQ(QUIHelper::byteToInt(QUIHelper::intToByte(value)), value);
        EXPECT_EQ(QUIHelper::byteToIntRec(QUIHelper::intToByteRec(value)), value);
    }
}

// ---- number texts ----

TEST(NumberTexts, Formatting)
{
    struct Row {
        QString actual;
        const char *expected;
    };
    const Row rows[] = {
        {QUIHelper::decimalToStrBin1(5), "00000101"},
        {QUIHelper::decimalToStrBin1(300), "100101100"},
        {QUIHelper::decimalToStrBin1(-1), "1111111111111111111111111111111111111111111111111111111111111111"},
        {QUIHelper::decimalToStrBin2(5), "0000000000000101"},
        {QUIHelper::decimalToStrBin2(-1), "1111111111111111111111111111111111111111111111111111111111111111"},
        {QUIHelper::decimalToStrHex(10), "0a"},
        {QUIHelper::decimalToStrHex(255), "ff"},
        {QUIHelper::decimalToStrHex(4096), "1000"},
        {QUIHelper::decimalToStrHex(-1), "ffffffffffffffff"},
        {QUIHelper::strHexToStrBin(QStringLiteral("1FF")), "11111111"},
        {QUIHelper::strHexToStrBin(QStringLiteral("5")), "00000101"},
        {QUIHelper::strHexToStrBin(QStringLiteral("zz")), "00000000"},
        {QUIHelper::getValue(5), "05"},
        {QUIHelper::getValue(255), "255"},
        {QUIHelper::byteArrayToHexStr(bytes({0x00, 0x7F})), "00 7F"},
        {QUIHelper::byteArrayToHexStr(bytes({0x01, 0xAB, 0xFF})), "01 AB FF"},
        {QUIHelper::byteArrayToHexStr(QByteArray()), ""},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(row.actual, QString::fromLatin1(row.expected));
    }
}

TEST(NumberTexts, ParsingGivesZeroForBadText)
{
    struct Row {
        int actual;
        int expected;
    };
    const Row rows[] = {
        {QUIHelper::strBinToDecimal(QStringLiteral("101")), 5},
        {QUIHelper::strBinToDecimal(QStringLiteral("102")), 0},
        {QUIHelper::strBinToDecimal(QString()), 0},
        {QUIHelper::strDecimalToDecimal(QStringLiteral("-12")), -12},
        {QUIHelper::strDecimalToDecimal(QStringLiteral("1a")), 0},
        {QUIHelper::strDecimalToDecimal(QStringLiteral("99999999999")), 0},
        {QUIHelper::strHexToDecimal(QStringLiteral("1F")), 31},
        {QUIHelper::strHexToDecimal(QStringLiteral("0x1f")), 31},
        {QUIHelper::strHexToDecimal(QStringLiteral("xyz")), 0},
    };
    for (size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); ++i) {
        EXPECT_EQ(rows[i].actual, rows[i].expected) << "row " << i;
    }
}

// ---- byte texts ----

TEST(ByteTexts, HexTextToBytes)
{
    struct Row {
        const char *text;
        QByteArray expected;
    };
    const Row rows[] = {
        {"01 0A ff", bytes({0x01, 0x0A, 0xFF})},
        {"AB C", bytes({0xAB})},       // C has no second digit
        {"ABXY", bytes({0xAB})},       // stops at the first non-hex pair
        {"1 2", QByteArray()},         // a single digit then a space stops at once
        {"  0102  ", bytes({0x01, 0x02})},
        {"", QByteArray()},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(hex(QUIHelper::hexStrToByteArray(QString::fromLatin1(row.text))), hex(row.expected)) << row.text;
    }
}

TEST(ByteTexts, BytesToEscapedText)
{
    struct Row {
        QByteArray data;
        const char *expected;
    };
    const Row rows[] = {
        {bytes({0x5C}), "\\"},
        {bytes({0x7F}), "\\DEL"},
        {bytes({0x41, 0x01, 0xFF}), "A\\SOH\\xFF"},
        {bytes({0x41, 0x20}), "A"},  // white space trimmed at the ends
        {bytes({0x00, 0x0A, 0x1B}), "\\NUL\\LF\\ESC"},
        {bytes({0x80, 0x7E}), "\\x80~"},
        {QByteArray(), ""},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(QUIHelper::byteArrayToAsciiStr(row.data), QString::fromLatin1(row.expected)) << hex(row.data);
    }
}

TEST(ByteTexts, EscapedTextToBytes)
{
    struct Row {
        const char *text;
        QByteArray expected;
    };
    const Row rows[] = {
        {"\\SOH\\xFF", bytes({0x01, 0xFF})},
        {"\\SOHA", bytes({0x00})},     // no name matches SOHA
        {"\\x41zz", bytes({0x41})},    // the rest of the piece is ignored
        {"\\DEL", bytes({0x7F})},
        {"ABC", QByteArray("ABC")},    // no backslash: the text's own bytes
        {"lead\\CR\\LF", bytes({0x0D, 0x0A})},  // text before the first backslash dropped
        {"\\xZZ", bytes({0x00})},
        {"\\SOH\\", bytes({0x01, 0x5C})},       // an empty piece is the backslash name
    };
    for (const Row &row : rows) {
        EXPECT_EQ(hex(QUIHelper::asciiStrToByteArray(QString::fromLatin1(row.text))), hex(row.expected)) << row.text;
    }
}

TEST(ByteTexts, EscapeTableRoundTrip)
{
    // Every control code and DEL survive a round trip.
    for (int byte = 0; byte < 32; ++byte) {
        const QByteArray data = bytes({byte});
        EXPECT_EQ(QUIHelper::asciiStrToByteArray(QUIHelper::byteArrayToAsciiStr(data)), data) << byte;
    }
    EXPECT_EQ(QUIHelper::asciiStrToByteArray(QStringLiteral("\\DEL")), bytes({0x7F}));
}

// ---- check codes ----

TEST(CheckCodes, SumXorAndCrc)
{
    EXPECT_EQ(QUIHelper::getCrcCode(QByteArray("123456789")), bytes({0x37, 0x4B}));
    EXPECT_EQ(QUIHelper::getCrcCode(QByteArray()), bytes({0xFF, 0xFF}));
    EXPECT_EQ(QUIHelper::getCheckCode(bytes({0xFF, 0x02})), 0x01);
    EXPECT_EQ(QUIHelper::getCheckCode(QByteArray()), 0x00);
    EXPECT_EQ(QUIHelper::getOrCode(bytes({0x0F, 0xF0, 0x01})), 0xFE);
    EXPECT_EQ(QUIHelper::getOrCode(QByteArray()), 0x00);

    QByteArray frame = bytes({0x01, 0x02});
    QUIHelper::getFullData(frame);
    EXPECT_EQ(frame, bytes({0x16, 0x01, 0x02, 0x03}));
}

TEST(CheckCodes, XorScrambleIsItsOwnInverse)
{
    const QString plain = QStringLiteral("admin:1234");
    const QString scrambled = QUIHelper::getXorEncryptDecrypt(plain, 'k');
    EXPECT_NE(scrambled, plain);
    EXPECT_EQ(QUIHelper::getXorEncryptDecrypt(scrambled, 'k'), plain);

    // The stored @String(...) form keeps what stands between the parentheses.
    EXPECT_EQ(QUIHelper::getXorEncryptDecrypt(QStringLiteral("@String(AB)"), 1), QStringLiteral("@C"));
    // A key above 126 counts as 127; a character outside Latin-1 as code 0.
    EXPECT_EQ(QUIHelper::getXorEncryptDecrypt(QStringLiteral("A"), static_cast<char>(200)), QString(QChar(65 ^ 127)));
    EXPECT_EQ(QUIHelper::getXorEncryptDecrypt(QString(QChar(0x4E2D)), 5), QString(QChar(5)));
    EXPECT_EQ(QUIHelper::getXorEncryptDecrypt(QStringLiteral("@String"), 5), QString());
}

TEST(CheckCodes, GbkTexts)
{
    if (!QTextCodec::codecForName("GBK")) {
        GTEST_SKIP() << "no GBK codec in this Qt build";
    }
    const char gbk[] = "\xD6\xD0\xCE\xC4";  // the two characters for "Chinese" in GBK
    const char utf8[] = "\xE4\xB8\xAD\xE6\x96\x87";
    EXPECT_EQ(QUIHelper::gbkToUtf8(gbk), QString::fromUtf8(utf8));
    EXPECT_EQ(QUIHelper::utf8ToGbk(utf8), QByteArray(gbk));
    EXPECT_EQ(QUIHelper::gbkToUtf8(nullptr), QString());
    EXPECT_EQ(QUIHelper::utf8ToGbk(nullptr), QByteArray());
}

// ---- white space ----

TEST(Trimmed, EveryKind)
{
    struct Row {
        const char *text;
        int kind;
        const char *expected;
    };
    const Row rows[] = {
        {"  a b  ", 0, "ab"},
        {"  a b  ", 1, "  a b"},
        {"  a b  ", -1, "a b  "},
        {"  a b  ", 2, "a b"},
        {"  a b  ", 3, "a b"},
        {"  a b  ", 7, "  a b  "},
        {" a \t b \t ", 3, "a b"},
        {"a\t \t ", 1, "a"},      // a white-space run ending in a space
        {"a \t", 1, "a \t"},       // does not end in a space: unchanged
        {" \t a", -1, "a"},
        {"\t a", -1, "\t a"},      // does not begin with a space: unchanged
        {"\t\n a \r", 0, "a"},
        {"", 1, ""},
        {"", -1, ""},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(QUIHelper::trimmed(QString::fromLatin1(row.text), row.kind), QString::fromLatin1(row.expected))
            << "[" << row.text << "] kind " << row.kind;
    }
}

// ---- random values ----

TEST(Random, ValuesStayInTheirRange)
{
    for (int i = 0; i < 2000; ++i) {
        ASSERT_EQ(QUIHelper::getRandValue(5, 5, true, true), 5.0);
        ASSERT_EQ(QUIHelper::getRandValue(1, 3, false, false), 2.0);
    }

    struct Row {
        int min, max;
        bool withMin, withMax;
        int low, high;
    };
    const Row rows[] = {
        {0, 9, true, true, 0, 9},
        {0, 9, true, false, 0, 8},
        {0, 9, false, true, 1, 9},
        {-3, 3, false, false, -2, 2},
    };
    for (const Row &row : rows) {
        QSet<int> seen;
        for (int i = 0; i < 4000; ++i) {
            const double value = QUIHelper::getRandValue(row.min, row.max, row.withMin, row.withMax);
            ASSERT_EQ(value, static_cast<int>(value));
            ASSERT_GE(value, row.low);
            ASSERT_LE(value, row.high);
            seen.insert(static_cast<int>(value));
        }
        EXPECT_EQ(seen.size(), row.high - row.low + 1) << row.min << ".." << row.max;
    }

    const double wide = QUIHelper::getRandValue(INT_MIN, INT_MAX, true, true);
    EXPECT_GE(wide, INT_MIN);
    EXPECT_LE(wide, INT_MAX);
}

TEST(Random, FloatsAndPoints)
{
    for (int i = 0; i < 500; ++i) {
        const float value = QUIHelper::getRandFloat(2.0f, 1.0f);
        ASSERT_GE(value, 2.0f);
        ASSERT_LE(value, 2.0f + 0.99f + 1e-5f);
    }

    const QStringList points = QUIHelper::getRandPoint(5, 100.0f, 30.0f, 0.5f, 0.25f);
    ASSERT_EQ(points.size(), 5);
    const QRegularExpression form(QStringLiteral("^(\\d+\\.\\d{8}),(\\d+\\.\\d{8})$"));
    for (const QString &point : points) {
        const QRegularExpressionMatch match = form.match(point);
        ASSERT_TRUE(match.hasMatch()) << point.toStdString();
        const double x = match.captured(1).toDouble();
        const double y = match.captured(2).toDouble();
        EXPECT_GE(x, 100.0);
        EXPECT_LE(x, 100.5);
        EXPECT_GE(y, 30.0);
        EXPECT_LE(y, 30.25);
    }
    EXPECT_TRUE(QUIHelper::getRandPoint(0, 0, 0, 1, 1).isEmpty());
}

TEST(Random, RangeMapping)
{
    EXPECT_EQ(QUIHelper::getRangeValue(0, 100, 50, 0, 10), 5);
    EXPECT_EQ(QUIHelper::getRangeValue(0, 3, 1, 0, 10), 3);    // truncated
    EXPECT_EQ(QUIHelper::getRangeValue(0, 3, -1, 0, 10), -3);  // toward zero
    EXPECT_EQ(QUIHelper::getRangeValue(10, 0, 5, 0, 100), 50);
    EXPECT_EQ(QUIHelper::getRangeValue(7, 7, 9, 4, 8), 4);     // no old range: the new minimum
    EXPECT_EQ(QUIHelper::getRangeValue(0, 2, 1, 0, 2000000000), 1000000000);
}

// ---- colours ----

TEST(Colors, FifteenChartColours)
{
    const QStringList expected = {"#00b0b4", "#0071c1", "#ffc000", "#486795", "#b95756",
                                  "#00b17d", "#d64d54", "#47a4e9", "#22a3a9", "#3b7b9c",
                                  "#a279c5", "#48caf5", "#009679", "#6f09b0", "#faaa14"};
    EXPECT_EQ(QUIHelper::getColorNames(), expected);
    const QList<QColor> colors = QUIHelper::getColorList();
    ASSERT_EQ(colors.size(), 15);
    for (const QColor &color : colors) {
        EXPECT_EQ(color.alpha(), 255);
    }
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(colors.contains(QUIHelper::getRandColor()));
    }
}

}  // namespace
