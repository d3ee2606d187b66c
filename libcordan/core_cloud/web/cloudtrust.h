#pragma once
// Whom the cloud side trusts over TLS: the system's CAs plus those in the
// PEM file of the setting cloud_ca_file, with peer verification always on.
#include <QSslConfiguration>

// The TLS settings of one cloud request. The CAs of cloud_ca_file join
// Qt's process-wide defaults the first time each version of the file is
// seen (they stay trusted for the life of the process); the system's roots
// keep loading on demand.
QSslConfiguration cloudTlsConfiguration();
