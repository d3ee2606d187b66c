// Maintenance, the storage card and the factory tests. Replies are read into
// the zeroed buffer of the command pattern and parsed within their length;
// a reply that does not parse leaves the caller's record as it was.
#include <cjson/cJSON.h>

#include "core_base/cordanlog.h"
#include "core_common/jsonreader.h"
#include "core_common/wyvmessageparse.h"
#include "core_lan/drevikdeviceimpl.h"
#include "core_lan/drevikdevicelog.h"

using namespace drevikdevicelog;

namespace {

// Parses into a copy that starts as the caller's record (members the reply
// leaves out keep their values) and hands it over only on success.
template <class Record>
WyvRetError parseSignalReply(DeviceAbstract& device, const char* text, uint32_t length,
                             int (*parse)(const char*, int, Record&), const char* failText, Record& out) {
    Record parsed = out;
    const int code = parse(text, static_cast<int>(length), parsed);
    if (code != 0) {
        CORDAN_ERROR(kTag) << QString(failText).arg(device.getDebugTitle()).arg(code);
        return ParseFailed;
    }
    out = parsed;
    return Success;
}

}  // namespace

// ---- maintenance ----

WyvRetError DrevikDeviceImpl::rebootDevice(int channel) {
    return plainCommand(drevik_reboot, static_cast<uint8_t>(channel), "%1 --> reboot err %2");
}

WyvRetError DrevikDeviceImpl::resetDevice(int channel, int mode) {
    // The library picks one of two commands by the kind and does not send it.
    return sessionCommand("%1 --> reset device err %2", [&](mirv_session_s* session) {
        return drevik_reset(session, static_cast<uint8_t>(channel), mode);
    });
}

WyvRetError DrevikDeviceImpl::clearCustomData() {
    return plainCommand(drevik_clear_custom_data, 0, "%1 --> clear custom err %2");
}

// ---- storage card ----

WyvRetError DrevikDeviceImpl::getStorageDiskInfo(WyvStorageDisk& disk) {
    Message reply;
    const WyvRetError rc = readCommand(drevik_get_storage_disk_info, 0, "%1 --> get sd card info err %2", reply);
    if (rc != Success) return rc;
    // The parser reads anything that is not a JSON object as "no card";
    // such a reply is no answer at all and leaves the record alone.
    const msgps::JsonDocument document(reply.text, static_cast<int>(reply.length));
    if (!cJSON_IsObject(document.root())) {
        CORDAN_ERROR(kTag) << QString("%1 --> sd card info is no json object (%2 bytes)")
                                  .arg(getDebugTitle())
                                  .arg(reply.length);
        return ParseFailed;
    }
    WyvMessageParse::parseStorageDisk(reply.text, static_cast<int>(reply.length), disk);
    return Success;
}

WyvRetError DrevikDeviceImpl::formatStorageDisk(const WyvFormatProgressCallback& progress) {
    return sessionCommand("%1 --> format sd card err %2", [&](mirv_session_s* session) {
        // Stored before the request, so no notice of this format is missed;
        // it stays until the next format replaces it, refused or not.
        setFormatProgressCallback(progress);
        return drevik_format_storage_disk(session, 0);
    });
}

// ---- factory tests ----

WyvRetError DrevikDeviceImpl::factoryTestMic() {
    return sessionCommand("%1 --> factory test mic err %2",
                          [](mirv_session_s* session) { return drevik_factory_test_mic(session, 0, 1); });
}

WyvRetError DrevikDeviceImpl::factoryTestSpeaker() {
    return plainCommand(drevik_factory_test_speaker, 0, "%1 --> factory test speaker err %2");
}

WyvRetError DrevikDeviceImpl::factoryTestIRCut(int on) {
    return sessionCommand("%1 --> factory test ircut err %2",
                          [&](mirv_session_s* session) { return drevik_factory_test_ircut(session, 0, on); });
}

WyvRetError DrevikDeviceImpl::factoryTestLamp(WyvLampType type) {
    return sessionCommand("%1 --> factory test lamp err %2",
                          [&](mirv_session_s* session) { return drevik_factory_test_lamp(session, 0, type); });
}

// The camera has no alarm input or output test: nothing to send.
WyvRetError DrevikDeviceImpl::factoryTestAlarmIn() { return Success; }
WyvRetError DrevikDeviceImpl::factoryTestAlarmOut() { return Success; }

WyvRetError DrevikDeviceImpl::getFactoryTestWifiSignal(WyvWifiData& data) {
    Message reply;
    const WyvRetError rc = readCommand(drevik_get_wifi_strength, 0, "%1 --> get wifi strength err %2", reply);
    if (rc != Success) return rc;
    return parseSignalReply(*this, reply.text, reply.length, WyvMessageParse::parseWifiData,
                            "%1 --> parse wifi data err %2", data);
}

WyvRetError DrevikDeviceImpl::factoryTestMultiSensor() {
    return plainCommand(drevik_factory_test_switch_sensor, 0, "%1 --> factory test switch sensor err %2");
}

WyvRetError DrevikDeviceImpl::getFactoryTest4gSignal(Wyv4GSignal& signal) {
    Message reply;
    const WyvRetError rc = readCommand(drevik_get_cellular_strength, 0, "%1 --> get cellular err %2", reply);
    if (rc != Success) return rc;
    return parseSignalReply(*this, reply.text, reply.length, WyvMessageParse::parse4gSignal,
                            "%1 --> parse cellular signal err %2", signal);
}
