#include "core_cloud/web/clouddevice.h"

#include <langinfo.h>
#include <locale.h>

#include <QCryptographicHash>

CloudDevice::CloudDevice(int channelCount, int streamCount, bool withPlayback)
    : DeviceAbstract(channelCount, streamCount, withPlayback) {}

QByteArray md5Hex(const QByteArray& data) { return QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex(); }

int localCountryCode(QString& code) {
    // The telephone category of the user's locale holds its calling code.
    locale_t locale = newlocale(LC_TELEPHONE_MASK, "", static_cast<locale_t>(nullptr));
    if (!locale) return -1;
    const char* prefix = nl_langinfo_l(_NL_TELEPHONE_INT_PREFIX, locale);
    // Nine characters at most, as the buffer of the locale item.
    const QString text = QString::fromLatin1(prefix ? prefix : "").left(8);
    freelocale(locale);
    if (text.isEmpty()) return -1;
    code = text;
    return 0;
}

int localCountryCodeLower(QString& code) {
    const int rc = localCountryCode(code);
    if (rc == 0) code = code.toLower();
    return rc;
}
