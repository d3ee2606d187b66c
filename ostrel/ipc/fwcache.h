#ifndef FWCACHE_H
#define FWCACHE_H

// The per-user firmware cache: <cache root>/Firmware holds "version.ini"
// and one folder per model with an image named by its version;
// <cache root>/Tmp holds downloads in progress. Both folders are made 0700
// and are used only while they are this user's without group or other
// access. Every path part that comes from outside has passed
// fwcatalogue::isPlainName.

#include <QString>

class FwCache
{
public:
    // Under root (the per-user cache folder when empty).
    explicit FwCache(const QString &root = QString());

    QString firmwareDir() const { return firmware; }
    QString tmpDir() const { return tmp; }
    QString catalogueCopy() const { return firmware + QStringLiteral("/version.ini"); }
    QString imagePath(const QString &model, const QString &version) const;
    QString tempPath(const QString &model, const QString &version) const;

    // Makes both folders when missing and checks them; false with an error
    // naming the folder that may not be used.
    bool ready(QString &error) const;

    // Removes our leftover file at path (a plain file of ours; anything else
    // stays and makes the open fail), then creates it exclusively, 0600,
    // without following a link. The descriptor, or -1 with the error.
    static int createExclusive(const QString &path, QString &error);

    // Moves the finished download into the model's folder without replacing
    // an image already there; the temporary file is removed either way.
    bool moveIntoPlace(const QString &temp, const QString &model, const QString &version, QString &error) const;

    // Deletes path below the firmware folder: a link or file as itself, a
    // folder with its contents when its canonical path lies inside.
    bool removeInside(const QString &path, QString &error) const;

private:
    QString firmware;
    QString tmp;
};

#endif  // FWCACHE_H
