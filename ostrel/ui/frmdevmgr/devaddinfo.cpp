#include "devaddinfo.h"

#include "app/appdata.h"

QString DevAddInfo::resolvedPassword() const
{
    return defaultAccount ? AppData::defaultPassword() : password;
}
