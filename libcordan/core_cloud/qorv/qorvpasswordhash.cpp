#include "core_cloud/qorv/qorvpasswordhash.h"

#include "core_cloud/web/clouddevice.h"

QString qorvPasswordHash(const QString& password) {
    return QString::fromLatin1(md5Hex(md5Hex(password.toUtf8())));
}
