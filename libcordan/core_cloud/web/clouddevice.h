#pragma once
// CloudDevice: the base of the cloud camera. It adds nothing to the device
// interface; it only fixes how a cloud device is constructed. Beside it, two
// small helpers of the cloud side.
#include <QByteArray>
#include <QString>

#include "core_base/deviceabstract.h"

class CORDAN_EXPORT CloudDevice : public DeviceAbstract {
public:
    CloudDevice(int channelCount, int streamCount, bool withPlayback);
};

// Lower-case hexadecimal MD5 of `data` (32 characters).
CORDAN_EXPORT QByteArray md5Hex(const QByteArray& data);

// The international calling code of the user's locale (86 for China), as
// decimal text; 0, or -1 when the locale names none.
CORDAN_EXPORT int localCountryCode(QString& code);
// The same text in lower case.
CORDAN_EXPORT int localCountryCodeLower(QString& code);
