#include "support/boxcloser.h"

#include <QApplication>
#include <QLabel>

#include "quimessagebox.h"

BoxCloser::BoxCloser(QObject *parent) : QObject(parent)
{
    connect(&m_timer, &QTimer::timeout, this, &BoxCloser::closeVisibleBoxes);
    m_timer.start(20);
}

void BoxCloser::closeVisibleBoxes()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<QUIMessageBox *>(widget);
        if (!box || !box->isVisible()) {
            continue;
        }
        const auto *info = box->findChild<QLabel *>(QStringLiteral("QUILabInfo"));
        m_boxes.append(box->windowTitle() + QLatin1Char('|') + (info ? info->text() : QString()));
        box->close();
        emit closed(m_boxes.last());
    }
}
