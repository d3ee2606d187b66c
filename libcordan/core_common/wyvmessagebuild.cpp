// Builders of the configuration and PTZ request texts.
#include <QTextCodec>

#include <drevik/drevik.h>

#include "core_base/devicevaluetypes.h"
#include "core_common/jsonwriter.h"
#include "core_common/messagetables.h"
#include "core_common/msgpslog.h"
#include "core_common/wyvmessageparse.h"

using msgps::dottedAddress;
using msgps::fixedText;
using msgps::JsonObject;

int WyvMessageParse::buildAudio(const WyvAudioPara& para, char* out, int capacity) {
    JsonObject json;
    json.flag("Enable", para.enable);
    json.number("InputVolume", para.inputVolume);
    json.number("OutputVolume", para.outputVolume);
    json.flag("LockDefault", para.lockDefault);
    return json.finish(out, capacity);
}

int WyvMessageParse::buildGB28181(const WyvGB28181Para& para, char* out, int capacity) {
    JsonObject json;
    json.flag("Enable", para.enable ? 1 : 0);
    json.number("SipLocalPort", para.sipLocalPort);
    json.text("SipServerID", para.sipServerId.toUtf8());
    json.text("SipServerDomain", para.sipServerDomain.toUtf8());
    json.text("SipServerAddr", para.sipServerAddr.toUtf8());
    json.number("SipServerPort", para.sipServerPort);
    json.text("SipUserID", para.sipUserId.toUtf8());
    json.text("SipUserName", para.sipUserName.toUtf8());
    json.text("SipUserPwd", para.sipUserPwd.toUtf8());
    json.number("RegisterExpires", para.registerExpires);
    json.number("RegisterInterval", para.registerInterval);
    json.number("HeartbeatInterval", para.heartbeatInterval);
    json.number("HeartbeatTimeout", para.heartbeatTimeout);
    json.text("TransProtocol", para.transProtocol == 0 ? "TCP" : "UDP");
    json.text("TransStream", para.transStream == 0 ? "Main" : "Sub");
    json.text("VideoChn1ID", para.videoChn1Id.toUtf8());
    json.flag("LockDefault", para.lockDefault);
    return json.finish(out, capacity);
}

int WyvMessageParse::buildImage(const WyvImagePara& para, char* out, int capacity) {
    JsonObject json;
    json.flag("Mirror", para.mirror);
    json.flag("Flip", para.flip);
    json.text("VideoFormat", para.videoFormat == 0 ? "PAL" : "NTSC");
    json.flag("LockDefault", para.lockDefault);
    return json.finish(out, capacity);
}

int WyvMessageParse::buildLamp(const WyvLampPara& para, char* out, int capacity) {
    JsonObject json;
    json.number("LampType", para.lampType);
    json.number("DayNightSwitch", para.dayNightSwitch);
    json.flag("LockDefault", para.lockDefault);
    return json.finish(out, capacity);
}

namespace {

// The members that name the device a network setting is meant for.
void addDeviceIdentity(JsonObject& json, const char* nvrMac, const char* mac, const char* serialNo) {
    json.text("NvrMac", nvrMac);
    json.text("MAC", mac);
    json.text("SerialNo", serialNo);
}

void addNetworkMembers(JsonObject& json, const char* addressKey, const WyvNetPara& para) {
    json.number("DHCP", para.dhcp);
    json.text(addressKey, dottedAddress(para.ip));
    json.text("Submask", dottedAddress(para.submask));
    json.text("GateWay", dottedAddress(para.gateway));
    json.text("DNS", dottedAddress(para.dns));
    json.flag("LockDefault", para.lockDefault);
}

}  // namespace

int WyvMessageParse::buildNetwork2(const char* nvrMac, const char* mac, const char* serialNo, const char* userName,
                                   const char* password, const WyvNetPara& para, char* out, int capacity) {
    JsonObject json;
    addDeviceIdentity(json, nvrMac, mac, serialNo);
    // Room for the longest ciphertext text; the IV text needs 25 bytes.
    char cipher[MIRV_PASSWORD_CIPHER_TEXT_SIZE] = {};
    char iv[32] = {};
    static_assert(sizeof iv >= MIRV_PASSWORD_IV_TEXT_SIZE, "IV text fits");
    const int rc = mirv_encrypt_password(password, cipher, iv);
    if (rc != MIRV_RET_SUCCESS) {
        msgps::logError(QStringLiteral("encrypt password err %1").arg(rc));
        return -1;
    }
    json.text("Username", userName);
    json.text("Password", cipher);
    json.text("EncryptKey", iv);
    addNetworkMembers(json, "IP", para);
    return json.finish(out, capacity);
}

int WyvMessageParse::buildNetwork(const char* nvrMac, const char* mac, const char* serialNo, const char*,
                                  const char*, const WyvNetPara& para, char* out, int capacity) {
    JsonObject json;
    addDeviceIdentity(json, nvrMac, mac, serialNo);
    addNetworkMembers(json, "Address", para);
    return json.finish(out, capacity);
}

namespace {

// The title as older cameras expect it: GBK, or empty where this system has
// no GBK codec.
QByteArray gbkTitle(const QByteArray& utf8) {
    QTextCodec* gbk = QTextCodec::codecForName("GBK");
    if (gbk == nullptr) return QByteArray();
    return gbk->fromUnicode(QString::fromUtf8(utf8));
}

}  // namespace

int WyvMessageParse::buildOSD(const WyvOSDPara& para, bool utf8, char* out, int capacity) {
    const char* timePosition = msgps::positionText(para.timePosition);
    const char* dateFormat = msgps::dateFormatText(para.dateFormat);
    const char* timeFormat = msgps::hourFormatText(para.timeFormat);
    const char* titlePosition = msgps::positionText(para.channelTitlePosition);
    if (!timePosition || !dateFormat || !timeFormat || !titlePosition) return -1;

    const QByteArray title = fixedText(para.channelTitleText);
    JsonObject json;
    json.flag("Enable", para.enable);
    cJSON* timeTitle = json.object("TimeTitle");
    json.flag("Enable", para.timeTitleEnable, timeTitle);
    json.text("Position", timePosition, timeTitle);
    json.text("DateFormat", dateFormat, timeTitle);
    json.text("TimeFormat", timeFormat, timeTitle);
    json.flag("ShowWeek", para.showWeek, timeTitle);
    cJSON* channelTitle = json.arrayObject(json.array("ChannelTitle"));
    json.flag("Enable", para.channelTitleEnable, channelTitle);
    json.text("Position", titlePosition, channelTitle);
    json.text("Text", utf8 ? title : gbkTitle(title), channelTitle);
    json.flag("LockDefault", para.lockDefault);
    return json.finish(out, capacity);
}

int WyvMessageParse::buildPtzPreset(int ptzCommand, int preset, char* out, int capacity) {
    JsonObject json;
    switch (ptzCommand) {
    case PtzAddPreset:
        json.number("ID", preset);
        json.text("Name", "test_002");
        break;
    case PtzDeletePreset:
    case PtzCallPreset:
        json.number("ID", preset);
        break;
    default:
        return 0;
    }
    return json.finish(out, capacity);
}

int WyvMessageParse::buildQWT(const WyvQwtPara& para, char* out, int capacity) {
    JsonObject json;
    json.flag("Enable", para.enable);
    json.number("IPAdaptive", para.ipAdaptive);
    json.flag("LockDefault", para.lockDefault);
    return json.finish(out, capacity);
}

int WyvMessageParse::buildChannel(int channel, char* out, int capacity) {
    JsonObject json;
    json.number("ch", channel);
    return json.finish(out, capacity);
}

int WyvMessageParse::buildSystem(const WyvSystemPara& para, char* out, int capacity) {
    const char* language = msgps::languageText(para.language);
    const char* timeZone = msgps::timeZoneText(para.timeZone);
    if (!language || !timeZone) return -1;

    const QByteArray model = fixedText(para.deviceModel);
    JsonObject json;
    json.text("Language", language);
    json.text("TimeZone", timeZone);
    if (!model.isEmpty()) json.text("DeviceModel", model);
    json.flag("LockDefault", para.lockDefault);
    return json.finish(out, capacity);
}

int WyvMessageParse::buildSystemMaintenance(const WyvSystemMaintenance& para, char* out, int capacity) {
    JsonObject json;
    json.number("AutoReboot", para.autoReboot);
    json.number("AutoRebootDay", para.autoRebootDay);
    json.number("AutoRebootHour", para.autoRebootHour);
    json.number("AutoRebootMin", para.autoRebootMin);
    json.flag("LockDefault", para.lockDefault);
    return json.finish(out, capacity);
}

int WyvMessageParse::buildDateTime(char* out, int capacity) {
    const QDateTime local = QDateTime::currentDateTime();
    const QDateTime utc = local.toUTC();
    const auto print = [](const QDateTime& t, bool withMs) {
        const QDate d = t.date();
        const QTime c = t.time();
        QString s = QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", d.year(), d.month(), d.day(), c.hour(),
                                      c.minute(), c.second());
        if (withMs) s += QString::asprintf(".%03d", c.msec());
        return s.toLatin1();
    };
    JsonObject json;
    json.text("DateTime", print(local, false));
    json.text("UTCDateTime", print(utc, false));
    json.text("UTCDateTimeMS", print(utc, true));
    return json.finish(out, capacity);
}

int WyvMessageParse::buildDefaultUser(const WyvAccountPara& para, char* out, int capacity) {
    JsonObject json;
    json.text("Name", fixedText(para.name));
    json.text("Password", fixedText(para.password));
    json.flag("LockDefault", para.lockDefault);
    return json.finish(out, capacity);
}

int WyvMessageParse::buildVideoEncoder(const WyvVideoPara& para, char* out, int capacity) {
    const char* codec = para.encoder != 0 ? "H.265" : "H.264";
    JsonObject json;
    const auto addFormat = [&](const char* format, int32_t resolution) {
        cJSON* video = json.object("Video", json.object(format));
        json.text("Encoder", codec, video);
        json.number("DefaultResolution", resolution, video);
    };
    addFormat("MainFormat", para.mainResolution);
    addFormat("SubFormat", para.subResolution);
    json.flag("LockDefault", para.lockDefault);
    return json.finish(out, capacity);
}

int WyvMessageParse::buildVideoQualityHigh(const WyvVideoQualityHigh& para, char* out, int capacity) {
    JsonObject json;
    cJSON* video = json.object("Video", json.object(para.stream == 0 ? "MainFormat" : "SubFormat"));
    json.number("Framerate", para.framerate, video);
    json.number("Bitrate", para.bitrate, video);
    json.number("NoSave", para.noSave);
    return json.finish(out, capacity);
}
