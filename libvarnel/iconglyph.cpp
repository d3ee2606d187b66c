#include "iconglyph.h"

namespace iconglyph {

namespace {

bool isScalarValue(qint64 code)
{
    return code >= 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
}

}  // namespace

bool parseCode(const QString &text, uint *code)
{
    if (!text.startsWith(QLatin1String("0x")) || text.size() < 3 || text.size() > 8)
        return false;
    uint value = 0;
    for (int i = 2; i < text.size(); ++i) {
        const ushort c = text.at(i).unicode();
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        value = value * 16 + uint(digit);
    }
    if (!isScalarValue(value))
        return false;
    if (code)
        *code = value;
    return true;
}

QString textOf(qint64 code)
{
    if (!isScalarValue(code))
        return QString();
    const uint scalar = uint(code);
    return QString::fromUcs4(&scalar, 1);
}

}  // namespace iconglyph
