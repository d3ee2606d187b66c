#ifndef WATCHDOGREAD_H
#define WATCHDOGREAD_H

// What one read of the watchdog's connection holds. The watchdog writes its
// commands unframed, so one read may carry several of them back to back.

#include <QByteArray>
#include <QList>

enum class WatchdogToken {
    Show,       // bring the main window back
    TestCrash,  // the watchdog's crash test; the client does nothing with it
};

// The commands from the start of `bytes`, in order. The first byte that
// starts no command ends the list; whatever follows is dropped, so a
// command cut short or an unknown one ends the read.
QList<WatchdogToken> splitWatchdogRead(const QByteArray &bytes);

// The command's bytes as the watchdog writes them.
QByteArray watchdogTokenText(WatchdogToken token);

#endif  // WATCHDOGREAD_H
