// Operations this device does not offer yet: each answers 5 and sends
// nothing. Each moves to the source of its own family once it is built.
#include "core_lan/drevikdeviceimpl.h"

WyvRetError DrevikDeviceImpl::vodQueryMonth(unsigned, const VodQueryMonth&, int&, int) { return NotSupported; }
WyvRetError DrevikDeviceImpl::vodQueryDay(unsigned, const VodQueryDay&, QList<VodFragment>&, int) {
    return NotSupported;
}
WyvRetError DrevikDeviceImpl::vodStart(unsigned, const VodStartPara&, unsigned&) { return NotSupported; }
WyvRetError DrevikDeviceImpl::vodStop(unsigned, unsigned) { return NotSupported; }
WyvRetError DrevikDeviceImpl::vodPause(unsigned, unsigned) { return NotSupported; }
WyvRetError DrevikDeviceImpl::vodResume(unsigned, unsigned) { return NotSupported; }
WyvRetError DrevikDeviceImpl::vodSeek(unsigned, unsigned, const QDateTime&) { return NotSupported; }
WyvRetError DrevikDeviceImpl::vodSetSpeed(unsigned, unsigned, int) { return NotSupported; }
