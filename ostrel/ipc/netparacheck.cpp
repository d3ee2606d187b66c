#include "netparacheck.h"

#include "core_common/wyvmessagepara.h"

namespace netparacheck {

namespace {

QString dotted(quint32 a)
{
    return QStringLiteral("%1.%2.%3.%4").arg(a >> 24).arg((a >> 16) & 0xff).arg((a >> 8) & 0xff).arg(a & 0xff);
}

bool isContiguous(quint32 mask)
{
    // Ones from the top, then only zeros: the complement plus one is a power of two.
    const quint32 rest = ~mask;
    return (rest & (rest + 1)) == 0;
}

}  // namespace

QString whyUnusable(const WyvNetPara &para)
{
    if (para.dhcp != 0) {
        return QString();
    }
    if (para.ip == 0 || para.ip == 0xffffffffu) {
        return QStringLiteral("unusable address ") + dotted(para.ip);
    }
    if (para.submask == 0 || para.submask == 0xffffffffu || !isContiguous(para.submask)) {
        return QStringLiteral("unusable mask ") + dotted(para.submask);
    }
    return QString();
}

}  // namespace netparacheck
