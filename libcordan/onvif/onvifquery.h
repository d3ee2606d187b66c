#pragma once
// OnvifQuery: one SOAP reply of a camera, or one WS-Discovery probe match,
// parsed once and read through text lookups and one parse operation per kind
// of reply. Elements keep their qualified names (no namespace processing);
// the prefixes of the namespaces it cares about come from the bindings on the
// root element only. Call setData first; when it fails, call nothing else.
// A parser serves one reply on one thread and is then dropped.
#include <QByteArray>
#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QObject>
#include <QString>

#include "core_base/cordan_global.h"
#include "onvif/onvifrecords.h"

class CORDAN_EXPORT OnvifQuery : public QObject {
    Q_OBJECT
public:
    // Replies beyond these are refused before parsing: a camera's reply is
    // small, and a document deeper than this is not one of ours.
    static constexpr int kMaxBytes = 1 << 20;
    static constexpr int kMaxDepth = 64;

    explicit OnvifQuery(QObject* parent = nullptr);

    // Parses `data`, or the whole file `fileName` when that is not empty.
    // False for a file that cannot be read or is empty, more than kMaxBytes,
    // a document type declaration, nesting beyond kMaxDepth, or XML that is
    // not well-formed. Every "%20" reads as a space.
    bool setData(const QByteArray& data, const QString& fileName = QString());

    // Text of the first element named "prefix:name", else empty.
    QString elementText(const QString& name, const QString& prefix) const;
    // Text of the first descendant of `element` named "<schema prefix>:name", else empty.
    QString childText(const QDomElement& element, const QString& name) const;
    // Loose lookups on the reply bytes; "-1" when nothing is found.
    QString valueByTag(const QString& key) const;
    QString valueByName(const QString& key) const;

    // Puts the path segment "onvif" behind the host of an address that has
    // none; an address of fewer than three "/"-parts stays as it is.
    static void fixOnvifPath(QString& addr);

    // Fills the discovery fields of `info` from a probe match. With an
    // `address` (the sender of the datagram) only the XAddrs entry whose host
    // is that address counts; without one, the first entry.
    void parseProbeMatch(OnvifDeviceInfo& info, const QString& address) const;
    // The RelatesTo text of a probe match (WS-Addressing of August 2004), else empty.
    QString parseRelatesTo() const;
    OnvifServiceAddrs parseCapabilities() const;
    OnvifServiceAddrs parseServices() const;
    void parseDeviceInfo(OnvifDeviceInfo& info) const;
    QList<OnvifProfileInfo> parseProfiles() const;
    QString parseUri() const;
    QList<OnvifVideoSource> parseVideoSources() const;
    void parseImageOptions(OnvifImageSetting& setting) const;
    void parseImageSettings(OnvifImageSetting& setting) const;
    QList<OnvifPresetInfo> parsePresets() const;
    OnvifEventInfo parseEvent() const;
    // Every notification of a pull reply, in document order: one record per
    // message (schema prefix) with the reply's termination time (when it has
    // exactly one) and the first item of that message's source and data.
    QList<OnvifEventInfo> parseEvents() const;
    QString parseSubscriptionAddress() const;

private:
    QDomNodeList elements(const QString& prefix, const QString& name) const;
    QDomElement firstElement(const QString& prefix, const QString& name) const;
    QDomElement firstChild(const QDomElement& element, const QString& prefix, const QString& name) const;

    QByteArray data_;
    QString discoveryPrefix_;
    QString schemaPrefix_;
    QString addressingPrefix_;
    QString notificationPrefix_;
    QString devicePrefix_;
    QString mediaPrefix_;
    QString eventsPrefix_;
    QString ptzPrefix_;
    QString probeAddressingPrefix_;  // WS-Addressing 2004/08 of probe matches
    QDomDocument doc_;
};
