#ifndef REGIONADDRESS_H
#define REGIONADDRESS_H

// Which service addresses of a region the platform login may hand to the
// cloud layer before it sends an account there: the API gateway as a bare
// host, the IoT gateway and the directory service as https addresses, each
// host one of the setting cloud_allowed_hosts (comma-separated; when empty,
// the host of cloud_default_url).

#include <QString>
#include <QStringList>

namespace regionaddress {

QStringList allowedHosts();
bool addressesAllowed(const QString &apiGw, const QString &iotGw, const QString &glbs);

}  // namespace regionaddress

#endif  // REGIONADDRESS_H
