#pragma once
// Device files made for tests: firmware images ("WUFW", 544-byte header) and
// configuration or custom files ("WCTW", 64-byte header), scrambled with the
// run's key (the device_file_key setting the checks read) and signed with
// zlib's CRC-32, an implementation apart from the one under test. Each layout
// field can be bent to make a file that some check must refuse.
#include <QByteArray>

#include <cstdint>

namespace devicefiles {

constexpr int kFileHeaderSize = 64;
constexpr int kFirmwareHeaderSize = 544;

// Little-endian fields and texts at a byte offset.
void put32(QByteArray& a, int offset, uint32_t value);
uint32_t get32(const QByteArray& a, int offset);
void put16(QByteArray& a, int offset, uint16_t value);
uint16_t get16(const QByteArray& a, int offset);
void putText(QByteArray& a, int offset, const QByteArray& text);

// zlib's CRC-32 of the bytes from `from` on.
uint32_t zcrc(const QByteArray& a, int from = 0);
// Bytes XORed with the 16-byte key, position by position.
QByteArray scrambled(QByteArray plain, const QByteArray& key);
// `size` pseudo-random bytes, the same for the same size and seed.
QByteArray plainData(int size, uint32_t seed = 0);

struct FileLayout {
    QByteArray magic = "WCTW";
    uint32_t deviceType = 0xA0000001u;
    QByteArray model = "IPC-M1";
    uint32_t format = 1;
    uint32_t scrambledFlag = 1;
    int extraBytes = 0;  // bytes after the data that the length does not count
    bool zeroLength = false;
    bool zeroCrc = false;
    bool wrongCrc = false;
};

// A configuration or custom file around `plain`.
QByteArray makeFile(const FileLayout& layout, const QByteArray& plain, const QByteArray& key);

struct FirmwareLayout {
    QByteArray magic = "WUFW";
    uint32_t deviceType = 0xA0000001u;
    QByteArray tag = "FW-TAG";
    uint32_t field28 = 3;
    uint32_t scrambledFlag = 1;
    QByteArray model = "IPC-M1";
    QByteArray partition = "kernel";
    uint16_t options = 0x7777;  // the option word at 518, among the filler
    int extraBytes = 0;
    bool zeroLength = false;
    bool zeroCrc = false;
    bool wrongCrc = false;
};

// A firmware image around `plain`, as a user's file holds it (scrambled).
QByteArray makeFirmware(const FirmwareLayout& layout, const QByteArray& plain, const QByteArray& key);

}  // namespace devicefiles
