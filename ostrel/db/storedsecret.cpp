#include "storedsecret.h"

#include "ostrel/dataprotect.h"

namespace dp = ostrel::dataprotect;

namespace storedsecret {

bool protect(const QString &clear, QString &stored, QString &error)
{
    stored.clear();
    if (clear.isEmpty()) {
        return true;
    }
    const QByteArray bytes = clear.toUtf8();
    std::string out;
    std::string why;
    if (!dp::protect(std::string_view(bytes.constData(), size_t(bytes.size())), out, why)) {
        error = QString::fromStdString(why);
        return false;
    }
    stored = QString::fromStdString(out);
    return true;
}

bool reveal(const QString &stored, QString &clear, QString &error)
{
    clear.clear();
    const QByteArray bytes = stored.toUtf8();
    std::string out;
    std::string why;
    switch (dp::unprotect(std::string_view(bytes.constData(), size_t(bytes.size())), out, why)) {
    case dp::Status::Ok:
        clear = QString::fromUtf8(out.data(), int(out.size()));
        return true;
    case dp::Status::NotProtected:
        clear = stored;
        return true;
    case dp::Status::Failed:
        break;
    }
    error = QString::fromStdString(why);
    return false;
}

bool isProtected(const QString &stored)
{
    return stored.startsWith(QLatin1String(dp::kMarker.data(), int(dp::kMarker.size())));
}

}  // namespace storedsecret
