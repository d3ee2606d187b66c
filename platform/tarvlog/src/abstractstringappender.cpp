/*
 * Parses a format into tokens once, when it is set, and builds each message's text by walking
 * those tokens. The setters parse before they take formatMutex_ and then store string and tokens
 * together, so a reader never gets one without the other. formattedString copies the token list
 * under the same mutex and formats after releasing it, so a format can change while other threads
 * log.
 */
#include "tarvlog/abstractstringappender.h"

#include <QFileInfo>

namespace {

const QString kDefaultFormat = QStringLiteral(
    "[%{time}{yyyy-MM-dd HH:mm:ss.zzz}] [%{type:-5}][%{category:-6}] (%{line:-4}) %{message}\n");
const QString kDefaultTimeFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz");

using Token = AbstractStringAppender::Token;

// Leaves kind untouched when the name is unknown, so a caller may read it only after a true
// result. The comparison is case-sensitive: "Time" is no placeholder.
bool kindOf(const QString& name, Token::Kind& kind) {
    static const struct {
        const char* name;
        Token::Kind kind;
    } names[] = {{"time", Token::Time},     {"type", Token::Type},         {"category", Token::Category},
                 {"line", Token::Line},     {"file", Token::File},         {"function", Token::Function},
                 {"message", Token::Message}};
    for (const auto& n : names) {
        if (name == QLatin1String(n.name)) {
            kind = n.kind;
            return true;
        }
    }
    return false;
}

// The sign picks the side and the size is the field length: "Info" becomes "Info " at -5 and "
// Info" at 5.
QString pad(const QString& value, int width) {
    if (width < 0) return value.leftJustified(-width, QLatin1Char(' '));
    if (width > 0) return value.rightJustified(width, QLatin1Char(' '));
    return value;
}

// Control characters would break the line structure or the terminal that
// shows the file; tab and line feed are part of ordinary messages.
QString printable(const QString& message) {
    bool clean = true;
    for (QChar c : message) {
        const ushort u = c.unicode();
        if ((u < 0x20 && u != '\t' && u != '\n') || u == 0x7f) {
            clean = false;
            break;
        }
    }
    // Most text ends here, returned as it came without building a second string.
    if (clean) return message;
    QString out;
    out.reserve(message.size() + 16);
    for (QChar c : message) {
        const ushort u = c.unicode();
        // Has to stay the same test as in the scan above, or a character found there would be
        // copied unescaped here. An escape character, 0x1b, comes out as the four characters \x1b.
        if ((u < 0x20 && u != '\t' && u != '\n') || u == 0x7f)
            out += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

}  // namespace

// The category format stays empty here, so categorised messages use this format too until one is
// set.
AbstractStringAppender::AbstractStringAppender() { setFormat(kDefaultFormat); }

QString AbstractStringAppender::format() const {
    std::lock_guard<std::mutex> lock(formatMutex_);
    return format_;
}

void AbstractStringAppender::setFormat(const QString& format) {
    Tokens tokens = parseFormat(format);
    std::lock_guard<std::mutex> lock(formatMutex_);
    format_ = format;
    tokens_ = std::move(tokens);
}

QString AbstractStringAppender::categoryFormat() const {
    std::lock_guard<std::mutex> lock(formatMutex_);
    return categoryFormat_;
}

// An empty format parses to no tokens, and it is the empty token list that makes formattedString
// fall back to the general format.
void AbstractStringAppender::setCategoryFormat(const QString& format) {
    Tokens tokens = parseFormat(format);
    std::lock_guard<std::mutex> lock(formatMutex_);
    categoryFormat_ = format;
    categoryTokens_ = std::move(tokens);
}

// Scans once from left to right, gathering plain text in literal and closing it as one token when
// a placeholder follows. "a%{type:-5}b" gives Literal "a", Type with width -5, Literal "b".
AbstractStringAppender::Tokens AbstractStringAppender::parseFormat(const QString& format) {
    Tokens tokens;
    QString literal;
    auto flushLiteral = [&] {
        if (literal.isEmpty()) return;
        Token t;
        t.text = literal;
        tokens.push_back(t);
        literal.clear();
    };
    int i = 0;
    const int n = format.size();
    while (i < n) {
        if (format[i] == QLatin1Char('%') && i + 1 < n && format[i + 1] == QLatin1Char('{')) {
            const int close = format.indexOf(QLatin1Char('}'), i + 2);
            if (close > 0) {
                const QString inside = format.mid(i + 2, close - i - 2);
                const int colon = inside.indexOf(QLatin1Char(':'));
                const QString name = colon < 0 ? inside : inside.left(colon);
                bool widthOk = true;
                // toInt clears widthOk when the text after the colon is no number or is empty, so
                // "%{type:}" stays in the output as written.
                const int width = colon < 0 ? 0 : inside.mid(colon + 1).toInt(&widthOk);
                Token::Kind kind;
                if (widthOk && kindOf(name, kind)) {
                    // The text before the placeholder has to become a token first, or the output
                    // order would change.
                    flushLiteral();
                    Token t;
                    t.kind = kind;
                    t.width = width;
                    i = close + 1;
                    if (kind == Token::Time) {
                        t.text = kDefaultTimeFormat;
                        // A brace group directly after the time placeholder is its format and ends
                        // at the first closing brace. Without a closing brace the default format
                        // stays and the rest is plain text.
                        if (i < n && format[i] == QLatin1Char('{')) {
                            const int end = format.indexOf(QLatin1Char('}'), i + 1);
                            if (end > 0) {
                                t.text = format.mid(i + 1, end - i - 1);
                                i = end + 1;
                            }
                        }
                    }
                    tokens.push_back(t);
                    continue;
                }
            }
        }
        // Also reached by a placeholder that was not accepted: just its % is taken here, and the
        // scan goes on with the next character.
        literal += format[i];
        ++i;
    }
    flushLiteral();
    return tokens;
}

QString AbstractStringAppender::formattedString(const QDateTime& time, Logger::LogLevel level, const char* file,
                                                int line, const char* function, const QString& category,
                                                const QString& message) const {
    Tokens tokens;
    {
        std::lock_guard<std::mutex> lock(formatMutex_);
        tokens = (!category.isEmpty() && !categoryTokens_.isEmpty()) ? categoryTokens_ : tokens_;
    }
    QString out;
    out.reserve(message.size() + 64);
    for (const Token& t : tokens) {
        switch (t.kind) {
        case Token::Literal:
            out += t.text;
            break;
        case Token::Time:
            out += pad(time.toString(t.text), t.width);
            break;
        case Token::Type:
            out += pad(Logger::levelToString(level), t.width);
            break;
        case Token::Category:
            out += pad(category, t.width);
            break;
        case Token::Line:
            out += pad(QString::number(line), t.width);
            break;
        case Token::File:
            // A null file or function gives an empty field that is still padded, so the columns
            // keep their places.
            out += pad(file ? QFileInfo(QString::fromUtf8(file)).fileName() : QString(), t.width);
            break;
        case Token::Function:
            out += pad(function ? QString::fromUtf8(function) : QString(), t.width);
            break;
        case Token::Message:
            // Padding comes after escaping, so the width counts the characters of \xNN as they are
            // written.
            out += pad(printable(message), t.width);
            break;
        }
    }
    return out;
}
