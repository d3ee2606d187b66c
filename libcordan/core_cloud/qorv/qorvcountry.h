#pragma once
// The cloud country list and the service addresses of each country's
// region, as the login screen uses them.
#include <QMetaType>
#include <QString>

#include <cstdint>

// Language of the country names: 0 Chinese, any other value English.
enum WyvLanguage : int32_t {
    WyvLanguageChinese = 0,
    WyvLanguageEnglish = 1,
};

struct QorvCountry {
    int32_t countryNum = 0;  // "country_num", the calling code (86)
    QString countryCode;     // "country_code"
    QString name;            // "en_name" or "cn_name"
    QString index;           // "en_idx" or "cn_idx"
};

struct QorvCountryDomain {
    int32_t isDefault = 0;   // "is_default"; nonzero marks a default region
    int32_t countryNum = 0;  // "country_num"
    QString countryCode;     // "country_code"
    QString apiGw;           // "apigw": host of the region's cloud API (setHttpUrl)
    QString iotGw;           // "iotgw": the region's IoT gateway (setIotGwUrl)
    QString glbs;            // "glbs": the region's directory service (setGlbsUrl)
};

Q_DECLARE_METATYPE(QorvCountry)
Q_DECLARE_METATYPE(QorvCountryDomain)
