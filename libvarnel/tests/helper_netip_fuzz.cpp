// Page texts and address texts of any content.

#include <cstdint>
#include <cstdlib>

#include <QString>

#include "helper/quihelper.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<int>(size));
    if (!text.contains(QUIHelper::getNetIP(text)) || !text.contains(QUIHelper::urlToIp(text))) {
        std::abort();  // both only ever cut a part out of the text
    }
    if (QUIHelper::isIP(text)) {
        const QString back = QUIHelper::ipv4IntToString(QUIHelper::ipv4StringToInt(text));
        if (!QUIHelper::isIP(back)) {
            std::abort();
        }
    } else if (QUIHelper::ipv4StringToInt(text) != 0) {
        std::abort();
    }
    QUIHelper::isMac(text);
    QUIHelper::isEmail(text);
    QUIHelper::isTel(text);
    return 0;
}
