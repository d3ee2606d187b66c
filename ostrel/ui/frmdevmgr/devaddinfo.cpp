#include "devaddinfo.h"

#include "app/appdata.h"

namespace {

const int kRegistered = qRegisterMetaType<DevAddInfo>("DevAddInfo");

}  // namespace

QString DevAddInfo::resolvedPassword() const
{
    Q_UNUSED(kRegistered);
    return defaultAccount ? AppData::defaultPassword() : password;
}
