#ifndef FWCATALOGUE_H
#define FWCATALOGUE_H

// The firmware catalogue "version.ini": one INI group per camera model with
// its newest "version" and the image "url", and optionally the image's
// "sha256". Model and version texts become parts of cache paths, so only
// plain names pass.

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVector>

struct SrvFwInfo {
    QString model;
    QString version;
    QString url;
    QString sha256;  // 64 lower-case hex digits, or empty
};

Q_DECLARE_METATYPE(SrvFwInfo)

namespace fwcatalogue {

// [A-Za-z0-9._-]+, and not "." or "..".
bool isPlainName(const QString &text);

// The entries of a catalogue file read as INI text (utf-8). Groups whose
// name or version is not a plain name, or whose "sha256" is not 64 hex
// digits, are skipped with one warning each (tag "(fwolupg)").
QList<SrvFwInfo> read(const QString &path);

// The dotted number after the version's first character (a one-letter
// prefix such as "V"): its leading numeric segments, anything after them
// ignored; empty for no number.
QVector<int> versionNumber(const QString &version);

// True when the catalogue's number is greater, segment by segment, missing
// segments counting as 0.
bool isNewer(const QString &catalogueVersion, const QString &deviceVersion);

}  // namespace fwcatalogue

#endif  // FWCATALOGUE_H
