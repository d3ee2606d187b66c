#ifndef REGIONLIST_H
#define REGIONLIST_H

// The country list of the platform login as the region box shows it: the
// cloud's country-list text parsed for the client language and sorted by
// name (Chinese collation for Chinese, lower-cased character codes for
// English). A text that is not a list gives none.

#include <QByteArray>
#include <QList>

#include "core_cloud/qorv/qorvcountry.h"

namespace regionlist {

void sortByName(QList<QorvCountry> &countries, WyvLanguage language);
QList<QorvCountry> parseSorted(const QByteArray &json, WyvLanguage language);

}  // namespace regionlist

#endif  // REGIONLIST_H
