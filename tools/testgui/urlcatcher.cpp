/*
 * Collects the URLs opened for one scheme in a list.
 */
#include "urlcatcher.h"

#include <QDesktopServices>

namespace helpertest {

UrlCatcher::UrlCatcher(const QString &scheme) : scheme(scheme)
{
    // Qt invokes the handler by this name, so open must stay a slot.
    QDesktopServices::setUrlHandler(scheme, this, "open");
}

UrlCatcher::~UrlCatcher()
{
    QDesktopServices::unsetUrlHandler(scheme);
}

void UrlCatcher::open(const QUrl &url)
{
    urls.append(url);
}

}  // namespace helpertest
