/*
 * Turns the cloud's country text into a sorted list, parsing first because the names to sort by
 * depend on the language.
 */
#include "regionlist.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>

#include "core_cloud/qorv/qorvnetsdk.h"

namespace regionlist {

void sortByName(QList<QorvCountry> &countries, WyvLanguage language)
{
    if (language == WyvLanguageChinese) {
        QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
        // Equal names keep the order they arrived in, here and in the branch below.
        std::stable_sort(countries.begin(), countries.end(), [&collator](const QorvCountry &a, const QorvCountry &b) {
            return collator.compare(a.name, b.name) < 0;
        });
        return;
    }
    // Without lower-casing, "a" (97) would follow "Z" (90). Letters beyond ASCII still sort by
    // code, so "Åland" comes after "Zambia".
    std::stable_sort(countries.begin(), countries.end(), [](const QorvCountry &a, const QorvCountry &b) {
        return a.name.toLower() < b.name.toLower();
    });
}

QList<QorvCountry> parseSorted(const QByteArray &json, WyvLanguage language)
{
    QList<QorvCountry> countries;
    QorvNetSDK::json2CountryList(json, language, countries);
    sortByName(countries, language);
    return countries;
}

}  // namespace regionlist
