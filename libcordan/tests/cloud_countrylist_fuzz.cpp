// The country-list text (the cache file's format) read into entries, in
// both languages, appending to a list that already holds some.
#include <QByteArray>
#include <QList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core_cloud/qorv/qorvnetsdk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<int>(size));
    QList<QorvCountry> entries{QorvCountry{}};
    if (QorvNetSDK::json2CountryList(text, WyvLanguageChinese, entries) != 0) std::abort();
    const int chinese = entries.size();
    if (QorvNetSDK::json2CountryList(text, WyvLanguageEnglish, entries) != 0) std::abort();
    // The same text gives as many entries in either language.
    if (entries.size() != 1 + 2 * (chinese - 1)) std::abort();
    return 0;
}
