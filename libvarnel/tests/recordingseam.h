#ifndef RECORDINGSEAM_H
#define RECORDINGSEAM_H

// Records the window-system calls of the frameless windows instead of making
// them (the offscreen platform refuses them). Installed for its lifetime.
#include <QList>
#include <QString>
#include <QWindow>

#include "windowmoveseam.h"

namespace varnel_test {

class RecordingSeam : public WindowMoveSeam
{
public:
    struct Call {
        QString what;  // "move" or "resize"
        Qt::Edges edges;
        QWindow *window;
    };

    RecordingSeam() { WindowMoveSeam::setCurrent(this); }
    ~RecordingSeam() override { WindowMoveSeam::setCurrent(nullptr); }

    bool startSystemMove(QWindow *window) override
    {
        calls.append({QStringLiteral("move"), {}, window});
        return true;
    }
    bool startSystemResize(QWindow *window, Qt::Edges edges) override
    {
        calls.append({QStringLiteral("resize"), edges, window});
        return true;
    }

    // "move", "resize 0x1" and so on, "" for no call; clears the record.
    QString take()
    {
        QStringList texts;
        for (const Call &call : calls)
            texts << (call.what == QLatin1String("move")
                          ? call.what
                          : QStringLiteral("resize 0x%1").arg(int(call.edges), 0, 16));
        calls.clear();
        return texts.join(QLatin1Char(' '));
    }

    QList<Call> calls;
};

inline QString resizeText(Qt::Edges edges)
{
    return QStringLiteral("resize 0x%1").arg(int(edges), 0, 16);
}

}  // namespace varnel_test

#endif  // RECORDINGSEAM_H
