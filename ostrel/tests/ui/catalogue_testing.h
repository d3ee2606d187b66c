#ifndef CATALOGUE_TESTING_H
#define CATALOGUE_TESTING_H

// One firmware catalogue served by a real FTPS server (tools/fake_ftps) for
// the whole test program, with the settings lines that point the client's
// process-wide catalogue keeper at it. The cache and data folders of the
// program move into the server's scratch folder.

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

#include <memory>
#include <string>

#include "fake_ftps_process.h"
#include "testgui/helpertest.h"

namespace catalogue_testing {

inline const char kUser[] = "catalogue";
inline const char kPassword[] = "Yw4nQ8tR2pL6zK1m";

class Catalogue
{
public:
    // `versionIni` is the catalogue file the server lists under ipc/.
    explicit Catalogue(const QByteArray &versionIni)
    {
        qputenv("XDG_CACHE_HOME", QDir(work.path()).filePath(QStringLiteral("cache")).toUtf8());
        qputenv("XDG_DATA_HOME", QDir(work.path()).filePath(QStringLiteral("data")).toUtf8());
        const QString root = work.filePath(QStringLiteral("root"));
        QDir().mkpath(root + QStringLiteral("/ipc"));
        helpertest::writeFile(root + QStringLiteral("/ipc/version.ini"), versionIni);
        QDir().mkpath(work.filePath(QStringLiteral("server")));
        fake_ftps::Options options;
        options.user = kUser;
        options.password = kPassword;
        options.root = root.toStdString();
        options.folder = work.filePath(QStringLiteral("server")).toStdString();
        ftps = std::make_unique<fake_ftps::FakeFtps>(options);
        started = ftps->start(&why);
    }

    QByteArray settings() const
    {
        return "fw_catalogue_host = 127.0.0.1\nfw_catalogue_port = " + QByteArray::number(ftps->port()) +
               "\nfw_catalogue_user = " + kUser + "\nfw_catalogue_password = " + kPassword +
               "\nfw_ca_file = " + QByteArray::fromStdString(ftps->caFile()) + "\n";
    }

    QTemporaryDir work;
    std::unique_ptr<fake_ftps::FakeFtps> ftps;
    bool started = false;
    std::string why;
};

}  // namespace catalogue_testing

#endif  // CATALOGUE_TESTING_H
