#pragma once
// Appender that turns each message into one text by a format of placeholders:
//   %{time} or %{time}{<QDateTime format>}   time stamp (default yyyy-MM-ddTHH:mm:ss.zzz)
//   %{type}      level name          %{category}  category
//   %{line}      source line         %{file}      source file name without folder
//   %{function}  source function     %{message}   the message
// Any placeholder may carry a width, %{type:-5}: negative pads on the right
// (left-aligned), positive on the left; longer values are never cut. Unknown
// placeholders are copied as written. Control characters of the message other
// than tab and line feed are written as \xNN, so any text keeps the output
// readable; invalid UTF-8 has already become U+FFFD when it reached QString.
#include <QString>
#include <QVector>

#include <mutex>

#include "tarvlog/abstractappender.h"

class AbstractStringAppender : public AbstractAppender {
public:
    AbstractStringAppender();

    // Format of every message (and of categorised ones while no category
    // format is set).
    QString format() const;
    void setFormat(const QString& format);
    // Format of messages with a category; empty falls back to format().
    QString categoryFormat() const;
    void setCategoryFormat(const QString& format);

    // The text the current formats give for one message.
    QString formattedString(const QDateTime& time, Logger::LogLevel level, const char* file, int line,
                            const char* function, const QString& category, const QString& message) const;

    struct Token {
        enum Kind { Literal, Time, Type, Category, Line, File, Function, Message } kind = Literal;
        int width = 0;
        QString text;  // literal text, or the time format
    };
    using Tokens = QVector<Token>;
    static Tokens parseFormat(const QString& format);

private:
    mutable std::mutex formatMutex_;
    QString format_;
    QString categoryFormat_;
    Tokens tokens_;
    Tokens categoryTokens_;
};
