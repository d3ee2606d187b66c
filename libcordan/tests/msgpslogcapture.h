#pragma once
// Catches the error lines that the JSON text code writes while an object of
// this class lives, so tests can check the lines a behaviour must produce.
#include <QString>
#include <QStringList>

#include <tarvlog/captureappender.h>

#include "core_base/cordan_global.h"

class MsgpsLogCapture {
public:
    MsgpsLogCapture() : capture_({QStringLiteral(CORDAN_LOG_CATEGORY)}) {}

    // Error lines of the tag "(wyvmsgps)" in the library's category, without
    // the tag.
    QStringList errors() const {
        static const QString tag = QStringLiteral("(wyvmsgps) ");
        QStringList out;
        for (const CapturedLine& line : capture_->lines()) {
            if (line.level == Logger::Error && line.category == QLatin1String(CORDAN_LOG_CATEGORY) &&
                line.message.startsWith(tag))
                out << line.message.mid(tag.size());
        }
        return out;
    }

private:
    mutable ScopedLogCapture capture_;
};
