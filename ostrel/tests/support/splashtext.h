#ifndef SPLASHTEXT_H
#define SPLASHTEXT_H

// Whether the process-wide splash is up with this text.

#include <QLabel>
#include <QString>

#include "quisplash.h"

inline bool splashShows(const QString &text)
{
    QUISplash *splash = QUISplash::Instance();
    if (!splash->isVisible()) {
        return false;
    }
    for (QLabel *label : splash->findChildren<QLabel *>()) {
        if (label->text() == text) {
            return true;
        }
    }
    return false;
}

#endif  // SPLASHTEXT_H
