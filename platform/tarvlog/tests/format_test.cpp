// Format placeholders, padding and how any message text is written.
#include <gtest/gtest.h>

#include "tarvlog/abstractstringappender.h"

namespace {

const char* const kLineFormat =
    "[%{time}{yyyy-MM-dd HH:mm:ss.zzz}] [%{type:-5}][%{category:-6}] (%{line:-4}) %{message}\n";

// append() is left empty because the tests read what formattedString() returns and send nothing
// through a logger.
class Formatter : public AbstractStringAppender {
protected:
    void append(const QDateTime&, Logger::LogLevel, const char*, int, const char*, const QString&,
                const QString&) override {}
};

// Single-digit fields and 89 ms make a missing leading zero visible: the text has to read
// 05:06:07.089.
QDateTime at() { return QDateTime(QDate(2025, 3, 4), QTime(5, 6, 7, 89)); }

struct Case {
    const char* name;
    const char* format;
    Logger::LogLevel level;
    const char* category;
    int line;
    const char* message;
    const char* expected;
};

TEST(Format, PlaceholdersAndPadding) {
    const Case cases[] = {
        {"overview line", kLineFormat, Logger::Info, "cordan", 12, "(dvastt) text",
         "[2025-03-04 05:06:07.089] [Info ][cordan] (12  ) (dvastt) text\n"},
        {"long values are not cut", kLineFormat, Logger::Warning, "main", 12345, "m",
         "[2025-03-04 05:06:07.089] [Warning][main  ] (12345) m\n"},
        {"five-letter level, short category", kLineFormat, Logger::Error, "meltr", 7, "x",
         "[2025-03-04 05:06:07.089] [Error][meltr ] (7   ) x\n"},
        {"empty category padded", kLineFormat, Logger::Debug, "", 1, "",
         "[2025-03-04 05:06:07.089] [Debug][      ] (1   ) \n"},
        {"positive width aligns right", "%{type:7}|%{line:3}", Logger::Info, "", 5, "", "   Info|  5"},
        {"default time format", "%{time}", Logger::Info, "", 0, "", "2025-03-04T05:06:07.089"},
        {"all levels by name", "%{type}", Logger::Fatal, "", 0, "", "Fatal"},
        {"trace", "%{type}", Logger::Trace, "", 0, "", "Trace"},
        {"unknown placeholder kept", "%{pid} %{message}", Logger::Info, "", 0, "hi", "%{pid} hi"},
        {"bad width kept as text", "%{type:x}", Logger::Info, "", 0, "", "%{type:x}"},
        {"unterminated placeholder kept", "a %{type", Logger::Info, "", 0, "", "a %{type"},
        {"percent without brace", "100% %{message}", Logger::Info, "", 0, "ok", "100% ok"},
        {"file without folder, function", "%{file}:%{function}", Logger::Info, "", 0, "",
         "device.cpp:int f()"},
    };
    // Each row gets a new Formatter, so no format carries over from the row before.
    for (const Case& c : cases) {
        Formatter f;
        f.setFormat(QString::fromUtf8(c.format));
        // File and function are the same for every row. The last row prints them and expects
        // "device.cpp", so the folder part has to be gone.
        const QString got = f.formattedString(at(), c.level, "/src/core/device.cpp", c.line, "int f()",
                                              QString::fromUtf8(c.category), QString::fromUtf8(c.message));
        EXPECT_EQ(got.toStdString(), c.expected) << c.name;
    }
}

// The category format applies while it is set and the message has a non-empty category. Setting it
// to an empty string brings the general format back for categorised messages too.
TEST(Format, CategoryFormatOnlyForCategorisedMessages) {
    Formatter f;
    f.setFormat("%{message}\n");
    f.setCategoryFormat(kLineFormat);
    EXPECT_EQ(f.formattedString(at(), Logger::Info, "a.cpp", 3, "", "", "plain").toStdString(), "plain\n");
    EXPECT_EQ(f.formattedString(at(), Logger::Info, "a.cpp", 3, "", "main", "(main) up").toStdString(),
              "[2025-03-04 05:06:07.089] [Info ][main  ] (3   ) (main) up\n");
    f.setCategoryFormat("");
    EXPECT_EQ(f.formattedString(at(), Logger::Info, "a.cpp", 3, "", "main", "back").toStdString(), "back\n");
}

// Control characters come out as \x and two lowercase hex digits, so a carriage return becomes
// \x0d. Tab and line feed are exempt and pass through as they are.
TEST(Format, AnyMessageTextStaysOneReadableLine) {
    Formatter f;
    f.setFormat("<%{message}>");
    const struct {
        const char* name;
        // A QString, not a char pointer, because one message holds a NUL: with its length of 3
        // given, the text does not end after the "a".
        QString message;
        const char* expected;
    } cases[] = {
        {"NUL byte", QString::fromUtf8("a\0b", 3), "<a\\x00b>"},
        {"other controls", QString::fromUtf8("\x01\x1b[2J\r\x7f"), "<\\x01\\x1b[2J\\x0d\\x7f>"},
        {"tab and line feed kept", QStringLiteral("a\tb\nc"), "<a\tb\nc>"},
        {"invalid UTF-8 replaced", QString::fromUtf8("\xff\xfe ok \xc3"), "<\xef\xbf\xbd\xef\xbf\xbd ok \xef\xbf\xbd>"},
        {"non-Latin text kept", QString::fromUtf8("\xe4\xb8\xad\xe6\x96\x87"), "<\xe4\xb8\xad\xe6\x96\x87>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(f.formattedString(at(), Logger::Info, "", 0, "", "", c.message).toUtf8().toStdString(),
                  c.expected)
            << c.name;
    }
    // The size must be 4194304 characters plus the two angle brackets of the format, so long text
    // is neither cut nor wrapped.
    const QString huge(4 * 1024 * 1024, QLatin1Char('x'));
    EXPECT_EQ(f.formattedString(at(), Logger::Info, "", 0, "", "", huge).size(), huge.size() + 2);
}

// The loop steps through the enum by number, so it relies on the levels running without gaps from
// Trace to Fatal. Names are read back in any of the two spellings tried, as written and in upper
// case.
TEST(Format, LevelNamesRoundTrip) {
    for (int l = Logger::Trace; l <= Logger::Fatal; ++l) {
        const auto level = static_cast<Logger::LogLevel>(l);
        EXPECT_EQ(Logger::levelFromString(Logger::levelToString(level)), level);
        EXPECT_EQ(Logger::levelFromString(Logger::levelToString(level).toUpper()), level);
    }
    // An unknown name does not fail; it yields Debug.
    EXPECT_EQ(Logger::levelFromString("nonsense"), Logger::Debug);
}

}  // namespace
