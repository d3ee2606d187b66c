// Countries and regions: the country list (one page, or one more as large
// as the total), its entries in a language, and the service addresses of
// each country. Both queries go to cloud_default_url: they come before any
// region is known.
#include <QJsonDocument>

#include <ostrel/settings.h>

#include "core_base/cordanlog.h"
#include "core_cloud/qorv/qorvnetsdk.h"
#include "core_cloud/qorv/qorvreply.h"

namespace {

const char* const kTag = "(qorvsdk)";
constexpr int kTimeoutMs = 5000;
constexpr int kCountryPageSize = 300;

QString defaultUrl(const char* path) {
    return QString::fromStdString(ostrel::settings::text("cloud_default_url")) + QLatin1String(path);
}

QString text(const QVariantMap& map, const char* key) { return map.value(QLatin1String(key)).toString(); }

// One entry per element of a country-list body's "ci", appended; with
// `withIndex` also the index text of the language.
void appendCountries(const QVariantMap& body, WyvLanguage language, bool withIndex, QList<QorvCountry>& entries) {
    const bool chinese = language == WyvLanguageChinese;
    for (const QVariant& element : body.value(QStringLiteral("ci")).toList()) {
        const QVariantMap c = element.toMap();
        const QVariantMap names = c.value(QStringLiteral("lange")).toMap();
        QorvCountry entry;
        entry.countryNum = QorvReply::toInt(c.value(QStringLiteral("country_num")));
        entry.countryCode = text(c, "country_code");
        entry.name = text(names, chinese ? "cn_name" : "en_name");
        if (withIndex) entry.index = text(names, chinese ? "cn_idx" : "en_idx");
        entries.append(entry);
    }
}

}  // namespace

int QorvNetSDK::getCountryList(QByteArray& text) {
    int total = 0;
    int rc = getCountryListOnePage(kCountryPageSize, total, text, kTimeoutMs);
    if (rc == 0 && total > kCountryPageSize) {
        // One more request whose single page holds the whole list; a
        // failure leaves the first page's text.
        QByteArray whole;
        int again = 0;
        rc = getCountryListOnePage(total, again, whole, kTimeoutMs);
        if (rc == 0) text = whole;
    }
    if (rc != 0) CORDAN_ERROR(kTag) << QStringLiteral("get country list err %1").arg(rc);
    return rc;
}

int QorvNetSDK::postCountryList(int page, int pageSize, const QString& lang, int timeout, QVariantMap& reply) {
    QVariantMap body;
    if (const int rc = signRequest(body); rc != 0) return rc;
    body.insert(QStringLiteral("page"), page);
    body.insert(QStringLiteral("page_size"), pageSize);
    if (!lang.isEmpty()) body.insert(QStringLiteral("lang"), lang);
    return postForResult(defaultUrl("/v3/user/countrylist"), body, "get country list post fail",
                         "get country list reply: ", reply, timeout);
}

int QorvNetSDK::getCountryListOnePage(int pageSize, int& total, QByteArray& text, int timeout) {
    QVariantMap reply;
    if (const int rc = postCountryList(1, pageSize, {}, timeout, reply); rc != 0) return rc;
    total = QorvReply::toInt(reply.value(QStringLiteral("body")).toMap().value(QStringLiteral("total")));
    text = QJsonDocument::fromVariant(reply).toJson(QJsonDocument::Indented);
    return 0;
}

int QorvNetSDK::getCountryListImpl(WyvLanguage language, int page, int pageSize, int& total,
                                   QList<QorvCountry>& entries, int timeout) {
    QVariantMap reply;
    const QString lang = language == WyvLanguageChinese ? QStringLiteral("cn") : QStringLiteral("en");
    if (const int rc = postCountryList(page, pageSize, lang, timeout, reply); rc != 0) return rc;
    const QVariantMap rsp = reply.value(QStringLiteral("body")).toMap();
    total = QorvReply::toInt(rsp.value(QStringLiteral("total")));
    appendCountries(rsp, language, false, entries);
    return 0;
}

int QorvNetSDK::json2CountryList(const QByteArray& text, WyvLanguage language, QList<QorvCountry>& entries) {
    appendCountries(QorvReply::parseObject(text).value(QStringLiteral("body")).toMap(), language, true, entries);
    return 0;
}

int QorvNetSDK::getCountryDomain(QList<QorvCountryDomain>& records) {
    QVariantMap body;
    if (const int rc = signRequest(body, QStringLiteral("access_key"), QStringLiteral("access_signkey")); rc != 0)
        return rc;
    QVariantMap reply;
    if (const int rc = postForResult(defaultUrl("/v3/glbs/getcountrydomain"), body, "get country domain fail",
                                     "get country domain reply: ", reply, kTimeoutMs);
        rc != 0)
        return rc;
    const QVariantMap rsp = reply.value(QStringLiteral("body")).toMap();
    for (const QVariant& element : rsp.value(QStringLiteral("countrys")).toList()) {
        const QVariantMap d = element.toMap();
        QorvCountryDomain record;
        record.isDefault = QorvReply::toInt(d.value(QStringLiteral("is_default")));
        record.countryNum = QorvReply::toInt(d.value(QStringLiteral("country_num")));
        record.countryCode = ::text(d, "country_code");
        record.apiGw = ::text(d, "apigw");
        record.iotGw = ::text(d, "iotgw");
        record.glbs = ::text(d, "glbs");
        records.append(record);
    }
    return 0;
}
