/*
 * Builds the device files byte by byte. Both makers fill a zeroed header, append the data and any
 * extra bytes, and compute the checksum last, because it covers everything from offset 8 on. The
 * layout's flags then spoil single fields of an otherwise consistent file.
 */
#include "support/devicefilegen.h"

#include <zlib.h>

#include <cstring>
#include <random>

namespace devicefiles {

void put32(QByteArray& a, int offset, uint32_t value) {
    // Lowest byte first: 0xDEADBEEF is stored as EF BE AD DE.
    for (int i = 0; i < 4; ++i) a[offset + i] = static_cast<char>(value >> (8 * i));
}

uint32_t get32(const QByteArray& a, int offset) {
    uint32_t v = 0;
    // The uint8_t cast keeps a byte of 0x80 or more from sign-extending over the higher bits.
    for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(a[offset + i])) << (8 * i);
    return v;
}

void put16(QByteArray& a, int offset, uint16_t value) {
    a[offset] = static_cast<char>(value);
    a[offset + 1] = static_cast<char>(value >> 8);
}

uint16_t get16(const QByteArray& a, int offset) {
    return static_cast<uint16_t>(uint8_t(a[offset]) | uint8_t(a[offset + 1]) << 8);
}

// Overwrites in place and never grows the array, so offset plus text size must stay within it.
void putText(QByteArray& a, int offset, const QByteArray& text) {
    std::memcpy(a.data() + offset, text.constData(), size_t(text.size()));
}

uint32_t zcrc(const QByteArray& a, int from) {
    return static_cast<uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(a.constData()) + from, static_cast<uInt>(a.size() - from)));
}

QByteArray scrambled(QByteArray plain, const QByteArray& key) {
    // XOR is its own inverse, so a second call restores the data. The key needs at least 16 bytes.
    for (int i = 0; i < plain.size(); ++i) plain[i] = static_cast<char>(plain[i] ^ key[i % 16]);
    return plain;
}

QByteArray plainData(int size, uint32_t seed) {
    QByteArray d(size, 0);
    std::mt19937 rng(static_cast<uint32_t>(size) ^ seed);
    for (char& c : d) c = static_cast<char>(rng());
    return d;
}

QByteArray makeFile(const FileLayout& s, const QByteArray& plain, const QByteArray& key) {
    QByteArray h(kFileHeaderSize, 0);
    putText(h, 0, s.magic);
    put32(h, 8, s.deviceType);
    // Cut to 16 bytes, the text ends at offset 27, just before the format field.
    putText(h, 12, s.model.left(16));
    put32(h, 28, s.format);
    put32(h, 32, s.scrambledFlag);
    put32(h, 36, s.zeroLength ? 0 : uint32_t(plain.size()));
    put32(h, 40, 0xDEADBEEF);
    h[44] = char(0xAA);
    for (int i = 45; i < kFileHeaderSize; ++i) h[i] = 0x55;
    QByteArray file = h + (s.scrambledFlag ? scrambled(plain, key) : plain) + QByteArray(s.extraBytes, 'x');
    uint32_t crc = zcrc(file, 8);
    if (s.zeroCrc) crc = 0;
    // Flipping one bit guarantees a value other than the true checksum.
    if (s.wrongCrc) crc ^= 1;
    put32(file, 4, crc);
    return file;
}

QByteArray makeFirmware(const FirmwareLayout& s, const QByteArray& plain, const QByteArray& key) {
    QByteArray h(kFirmwareHeaderSize, 0);
    putText(h, 0, s.magic);
    put32(h, 8, s.deviceType);
    putText(h, 12, s.tag.left(16));
    put32(h, 28, s.field28);
    put32(h, 32, s.scrambledFlag);
    putText(h, 36, s.model.left(16));
    putText(h, 52, s.partition.left(8));
    put32(h, 60, s.zeroLength ? 0 : uint32_t(plain.size()));
    put32(h, 64, 0x12345678);
    for (int i = 68; i < kFirmwareHeaderSize; ++i) h[i] = 0x77;
    // Has to follow the filler loop, which also covers offsets 518 and 519.
    put16(h, 518, s.options);
    QByteArray image = h + scrambled(plain, key) + QByteArray(s.extraBytes, 'x');
    uint32_t crc = zcrc(image, 8);
    if (s.zeroCrc) crc = 0;
    if (s.wrongCrc) crc ^= 1;
    put32(image, 4, crc);
    return image;
}

}  // namespace devicefiles
