// Device file checks of DeviceAbstract: firmware images ("WUFW", 544-byte
// header) and configuration / custom files ("WCTW", 64-byte header). Files
// come from the user and may be truncated, foreign or hostile: every field is
// read from a buffer of known size, texts within their fields, sizes in 64
// bits.
#include <QFile>

#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include <ostrel/settings.h>

#include "core_base/cordanlog.h"
#include "core_base/deviceabstract.h"
#include "core_base/devicefilestore.h"
#include "core_base/softwareversion.h"
#include "core_base/wyvcrc32.h"

namespace {

const char* const kTag = "(dvastt)";
constexpr int kFileHeaderSize = 64;
constexpr int kFirmwareHeaderSize = 544;
constexpr int kKeySize = 16;
// Whole files are held in one QByteArray.
constexpr qint64 kMaxFileSize = std::numeric_limits<int>::max() - 64;

uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void putLe32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// A NUL-terminated text inside a fixed field, terminator or not.
QByteArray fieldText(const uint8_t* field, size_t capacity) {
    const char* p = reinterpret_cast<const char*>(field);
    return QByteArray(p, int(strnlen(p, capacity)));
}

const uint8_t* bytesOf(const QByteArray& a) { return reinterpret_cast<const uint8_t*>(a.constData()); }

// The scrambling key from the settings; never logged.
bool deviceFileKey(uint8_t key[kKeySize]) {
    const std::vector<uint8_t> k = ostrel::settings::bytes("device_file_key");
    if (k.size() != kKeySize) {
        CORDAN_ERROR(kTag) << "device_file_key setting is not 16 bytes";
        return false;
    }
    std::memcpy(key, k.data(), kKeySize);
    return true;
}

void unscramble(uint8_t* data, qint64 length, const uint8_t key[kKeySize]) {
    for (qint64 i = 0; i < length; ++i) data[i] ^= key[i % kKeySize];
}

enum class Kind { Config, Custom };

using KeptFiles = DeviceFileStore;
static_assert(DeviceFileStore::kHeaderSize == kFileHeaderSize, "a kept header is a file header");

KeptFiles& kept() { return defaultDeviceFileStore(); }

int slotOf(Kind kind) { return kind == Kind::Config ? 0 : 1; }

// Where a configuration or custom file is read from: the disk or memory.
class FileSource {
public:
    virtual ~FileSource() = default;
    virtual qint64 size() = 0;
    virtual bool readHeader(uint8_t* out) = 0;  // the first 64 bytes
    virtual bool readAll(QByteArray& out) = 0;  // from the start, every byte
};

class DiskSource : public FileSource {
public:
    explicit DiskSource(QFile& file) : file_(file) {}
    qint64 size() override { return file_.size(); }
    bool readHeader(uint8_t* out) override {
        return file_.read(reinterpret_cast<char*>(out), kFileHeaderSize) == kFileHeaderSize;
    }
    bool readAll(QByteArray& out) override {
        const qint64 n = file_.size();
        if (n > kMaxFileSize || !file_.seek(0)) return false;
        try {
            out.resize(static_cast<int>(n));
        } catch (const std::bad_alloc&) {
            return false;
        }
        return file_.read(out.data(), n) == n;
    }

private:
    QFile& file_;
};

class MemorySource : public FileSource {
public:
    explicit MemorySource(const QByteArray& bytes) : bytes_(bytes) {}
    qint64 size() override { return bytes_.size(); }
    bool readHeader(uint8_t* out) override {
        if (bytes_.size() < kFileHeaderSize) return false;
        std::memcpy(out, bytes_.constData(), kFileHeaderSize);
        return true;
    }
    bool readAll(QByteArray& out) override {
        out = bytes_;
        out.detach();  // unscrambled in place: never the caller's bytes
        return true;
    }

private:
    const QByteArray& bytes_;
};

bool fileHeaderValid(Kind kind, const uint8_t* h, qint64 fileSize) {
    if (std::memcmp(h, "WCTW", 4) != 0) return false;
    if (le32(h + 4) == 0) return false;
    if (le32(h + 8) != WyvDeviceTypeIpc) return false;
    if (h[12] == 0) return false;  // model empty
    if (le32(h + 28) == 0) return false;
    if (kind == Kind::Custom && le32(h + 32) == 0) return false;
    const uint32_t dataLength = le32(h + 36);
    if (dataLength == 0) return false;
    return fileSize == static_cast<qint64>(dataLength) + kFileHeaderSize;
}

// Steps 3 to 10 of a configuration or custom check; the caller holds the
// kept files' mutex and has cleared the kind's slot.
WyvRetError checkKeptFile(Kind kind, FileSource& source) {
    const QString word = kind == Kind::Config ? QStringLiteral("config") : QStringLiteral("custom");
    uint8_t header[kFileHeaderSize];
    if (!source.readHeader(header)) {
        CORDAN_ERROR(kTag) << QString("read %1 header failed").arg(word);
        return Failed;
    }
    const qint64 fileSize = source.size();
    if (!fileHeaderValid(kind, header, fileSize)) {
        CORDAN_ERROR(kTag) << "file header is invalid";
        return Failed;
    }
    QByteArray file;
    if (!source.readAll(file) || file.size() != fileSize) {
        CORDAN_ERROR(kTag) << QString("read %1 data failed").arg(word);
        return Failed;
    }
    if (wyvCrc32(bytesOf(file) + 8, static_cast<size_t>(file.size() - 8)) != le32(header + 4)) {
        CORDAN_ERROR(kTag) << QString("%1 crc check failed").arg(word);
        return Failed;
    }
    uint8_t* data = reinterpret_cast<uint8_t*>(file.data()) + kFileHeaderSize;
    const qint64 dataLength = file.size() - kFileHeaderSize;
    if (le32(header + 32) != 0) {
        uint8_t key[kKeySize];
        if (!deviceFileKey(key)) return Failed;
        unscramble(data, dataLength, key);
        putLe32(header + 32, 0);
    }
    CORDAN_INFO(kTag) << QString("%1 crc-1 0x%2").arg(word).arg(le32(header + 40), 0, 16);
    const uint32_t plainCrc = wyvCrc32(data, static_cast<size_t>(dataLength));
    putLe32(header + 40, plainCrc);
    header[44] = kind == Kind::Config ? 1 : 0;
    CORDAN_INFO(kTag) << QString("%1 crc-2 0x%2").arg(word).arg(plainCrc, 0, 16);
    CORDAN_INFO(kTag) << QString("%1 for ").arg(word) + QString::fromUtf8(fieldText(header + 12, 16));

    KeptFiles& k = kept();
    std::memcpy(k.header[slotOf(kind)], header, kFileHeaderSize);
    k.file[slotOf(kind)] = file;
    return Success;
}

void clearKept(Kind kind) {
    KeptFiles& k = kept();
    std::memset(k.header[slotOf(kind)], 0, kFileHeaderSize);
    k.file[slotOf(kind)] = QByteArray();
}

WyvRetError checkPath(Kind kind, const QString& path) {
    std::lock_guard<std::mutex> lock(kept().mutex);
    clearKept(kind);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        CORDAN_ERROR(kTag) << QString("open %1 %2 failed").arg(kind == Kind::Config ? "config" : "custom", path);
        return Failed;
    }
    DiskSource source(file);
    return checkKeptFile(kind, source);  // the file closes on every path
}

WyvRetError checkBytes(Kind kind, const QByteArray& bytes) {
    std::lock_guard<std::mutex> lock(kept().mutex);
    clearKept(kind);
    MemorySource source(bytes);
    return checkKeptFile(kind, source);
}

WyvKeptDeviceFile keptOf(Kind kind) {
    KeptFiles& k = kept();
    std::lock_guard<std::mutex> lock(k.mutex);
    WyvKeptDeviceFile out;
    out.header = QByteArray(reinterpret_cast<const char*>(k.header[slotOf(kind)]), kFileHeaderSize);
    out.file = k.file[slotOf(kind)];
    return out;
}

QByteArray keptModel(Kind kind) {
    KeptFiles& k = kept();
    std::lock_guard<std::mutex> lock(k.mutex);
    return fieldText(k.header[slotOf(kind)] + 12, 16);
}

bool firmwareHeaderValid(const uint8_t* h, qint64 imageSize) {
    if (std::memcmp(h, "WUFW", 4) != 0) return false;
    if (le32(h + 4) == 0) return false;
    if (le32(h + 8) != WyvDeviceTypeIpc) return false;
    if (h[12] == 0) return false;
    if (le32(h + 28) == 0) return false;
    if (le32(h + 32) == 0) return false;  // must be scrambled
    if (h[36] == 0) return false;         // model empty
    const QByteArray partition = fieldText(h + 52, 8);
    static const char* const kPartitions[] = {"uboot", "kernel", "rootfs", "appfs", "flash"};
    bool known = false;
    for (const char* p : kPartitions) known = known || partition == p;
    if (!known) return false;
    const uint32_t payloadLength = le32(h + 60);
    if (payloadLength == 0) return false;
    return imageSize == static_cast<qint64>(payloadLength) + kFirmwareHeaderSize;
}

}  // namespace

WyvRetError DeviceAbstract::checkConfigFile(const QString& path) { return checkPath(Kind::Config, path); }

WyvRetError DeviceAbstract::checkCustomFile(const QString& path) { return checkPath(Kind::Custom, path); }

WyvRetError DeviceAbstract::checkConfigFileData(const QByteArray& file) { return checkBytes(Kind::Config, file); }

WyvRetError DeviceAbstract::checkCustomFileData(const QByteArray& file) { return checkBytes(Kind::Custom, file); }

WyvKeptDeviceFile DeviceAbstract::keptConfigFile() { return keptOf(Kind::Config); }

WyvKeptDeviceFile DeviceAbstract::keptCustomFile() { return keptOf(Kind::Custom); }

WyvRetError DeviceAbstract::checkFirmwareFile(QByteArray& image) {
    if (image.size() < kFirmwareHeaderSize) {
        CORDAN_ERROR(kTag) << "read firmware header failed";
        return Failed;
    }
    uint8_t header[kFirmwareHeaderSize];
    std::memcpy(header, image.constData(), kFirmwareHeaderSize);
    if (!firmwareHeaderValid(header, image.size())) {
        CORDAN_ERROR(kTag) << "file header is invalid";
        return Failed;
    }
    if (wyvCrc32(bytesOf(image) + 8, static_cast<size_t>(image.size() - 8)) != le32(header + 4)) {
        CORDAN_ERROR(kTag) << "firmware crc check failed";
        return Failed;
    }
    uint8_t key[kKeySize];
    if (!deviceFileKey(key)) return Failed;
    // Every check passed: only now is the caller's image rewritten.
    uint8_t* payload = reinterpret_cast<uint8_t*>(image.data()) + kFirmwareHeaderSize;
    const qint64 payloadLength = image.size() - kFirmwareHeaderSize;
    unscramble(payload, payloadLength, key);
    putLe32(header + 32, 0);
    putLe32(header + 64, wyvCrc32(payload, static_cast<size_t>(payloadLength)));
    std::memcpy(image.data(), header, kFirmwareHeaderSize);
    return Success;
}

bool DeviceAbstract::isConfigFileModelMatched() {
    const QByteArray model = fieldText(reinterpret_cast<const uint8_t*>(getUserData().deviceModel2), 32);
    return model.isEmpty() || model == keptModel(Kind::Config);
}

bool DeviceAbstract::isCustomFileModelMatched() {
    const WyvDevSrchUserData record = getUserData();
    const QByteArray model = fieldText(reinterpret_cast<const uint8_t*>(record.deviceModel2), 32);
    if (!model.isEmpty() && model != keptModel(Kind::Custom)) return false;
    const QVersionNumber version =
        parseSoftwareVersion(record.softwareVersion, sizeof record.softwareVersion).version;
    uint32_t format = 0;
    {
        KeptFiles& k = kept();
        std::lock_guard<std::mutex> lock(k.mutex);
        format = le32(k.header[slotOf(Kind::Custom)] + 28);
    }
    if (version < QVersionNumber(1, 12, 72) && format != 1) {
        CORDAN_ERROR(kTag) << QString("V%1 not support custom version %2").arg(version.toString()).arg(format);
        return false;
    }
    return true;
}

bool DeviceAbstract::isConfigCustomFileModelMatched() {
    return keptModel(Kind::Config) == keptModel(Kind::Custom);
}

bool DeviceAbstract::isFirmwareFileModelMatched(const QByteArray& image) {
    if (image.size() < kFirmwareHeaderSize) {
        CORDAN_ERROR(kTag) << "read firmware header failed";
        return false;
    }
    const QByteArray model = fieldText(reinterpret_cast<const uint8_t*>(getUserData().deviceModel2), 32);
    return model.isEmpty() || model == fieldText(bytesOf(image) + 36, 16);
}
