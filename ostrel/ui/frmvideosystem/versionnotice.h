#ifndef VERSIONNOTICE_H
#define VERSIONNOTICE_H

// What the main window does with a version notice of the update library
// (its slot_receiveLastestVersion forwards here): one notice at a time,
// later ones dropped; a failed query and "already the latest" are told only
// to a user who asked; a newer version stops the timed check and is offered,
// and on Yes the progress window runs.

#include <QObject>
#include <QString>

class VersionNotice : public QObject
{
    Q_OBJECT

public:
    enum class Decision {
        Nothing,    // unreadable, or a timed check with nothing to say
        FailedTip,  // "Check for updates fail!"
        LatestTip,  // "This is the lastest version."
        Offer,      // the question, then the progress window
    };

    // The decision for a notice against the client's own version text.
    static Decision decide(const QString &version, const QString &own, bool active);

    explicit VersionNotice(QObject *parent = nullptr);

    // The whole handling of one notice; returns when it is done (after the
    // question and the progress window, when they were shown).
    void receive(const QString &version, bool active);

    // A notice is being handled (its question or window is open).
    bool busy() const { return handling; }

private:
    bool handling = false;
};

#endif  // VERSIONNOTICE_H
