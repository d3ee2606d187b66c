// What every event of the application passes: user activity for the cursor
// hiding of full-screen video, and the Escape key for the main window.

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>

#include "appdata.h"
#include "appinit.h"

bool AppInit::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        AppData::LastActivity = QDateTime::currentDateTime();
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            emit keyPressed(QStringLiteral("esc"));
            return true;
        }
        break;
    case QEvent::MouseMove:
        AppData::LastActivity = QDateTime::currentDateTime();
        if (cursorHidden) {
            cursorHidden = false;
            QApplication::restoreOverrideCursor();
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void AppInit::checkCursor()
{
    if (!AppData::FullScreen || cursorHidden || AppData::CursorIdleSeconds <= 0) {
        return;
    }
    if (AppData::LastActivity.secsTo(QDateTime::currentDateTime()) > AppData::CursorIdleSeconds) {
        cursorHidden = true;
        QApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
    }
}
