// Feeds arbitrary bytes and texts to every converter of the helper class.
// Besides not crashing or reading past the input, a few properties must hold.

#include <cstdint>
#include <cstdlib>

#include <QByteArray>
#include <QString>

#include "helper/quihelper.h"

namespace {

void require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

void texts(const QString &text)
{
    const QByteArray fromHex = QUIHelper::hexStrToByteArray(text);
    require(fromHex.size() <= text.size() / 2);
    QUIHelper::asciiStrToByteArray(text);
    QUIHelper::strBinToDecimal(text);
    QUIHelper::strDecimalToDecimal(text);
    QUIHelper::strHexToDecimal(text);
    require(QUIHelper::strHexToStrBin(text).size() == 8);

    const QString none = QUIHelper::trimmed(text, 0);
    for (QChar ch : none) {
        require(!ch.isSpace());
    }
    for (int kind = -1; kind <= 3; ++kind) {
        require(QUIHelper::trimmed(text, kind).size() <= text.size());
    }
    const QString trailing = QUIHelper::trimmed(text, 1);
    require(text.startsWith(trailing));
    const QString leading = QUIHelper::trimmed(text, -1);
    require(text.endsWith(leading));

    const char key = text.isEmpty() ? 'k' : static_cast<char>(text.at(0).unicode());
    QUIHelper::getXorEncryptDecrypt(text, key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<int>(size));

    // Bytes in.
    const QString hex = QUIHelper::byteArrayToHexStr(bytes);
    require(QUIHelper::hexStrToByteArray(hex) == bytes);
    QUIHelper::byteArrayToAsciiStr(bytes);
    const int u16 = QUIHelper::byteToUShort(bytes);
    require(u16 >= -32768 && u16 <= 32767);
    const int u16r = QUIHelper::byteToUShortRec(bytes);
    require(u16r >= -32768 && u16r <= 32767);
    require(QUIHelper::byteToInt(bytes) == static_cast<int>(QUIHelper::byteToUInt(bytes)));
    require(QUIHelper::byteToIntRec(bytes) == static_cast<int>(QUIHelper::byteToUIntRec(bytes)));
    if (bytes.size() >= 4) {
        require(QUIHelper::intToByte(QUIHelper::byteToInt(bytes)) == bytes.left(4));
    }
    require(QUIHelper::getCrcCode(bytes).size() == 2);
    QUIHelper::getCheckCode(bytes);
    QUIHelper::getOrCode(bytes);
    QByteArray frame = bytes;
    QUIHelper::getFullData(frame);
    require(frame.size() == bytes.size() + 2);

    // The same input as texts, both ways of reading bytes as characters.
    texts(QString::fromUtf8(bytes));
    texts(QString::fromLatin1(bytes));

    // Escaped text of the bytes must itself parse without trouble.
    QUIHelper::asciiStrToByteArray(QUIHelper::byteArrayToAsciiStr(bytes));
    return 0;
}
