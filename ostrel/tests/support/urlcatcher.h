#ifndef URLCATCHER_H
#define URLCATCHER_H

// Takes the desktop's place for one URL scheme while it lives: every URL the
// client hands QDesktopServices::openUrl for that scheme lands in `urls`.

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QUrl>

namespace ostrel_test {

class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    explicit UrlCatcher(const QString &scheme) : scheme(scheme)
    {
        QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler(scheme); }

    QList<QUrl> urls;

public slots:
    void open(const QUrl &url) { urls.append(url); }

private:
    QString scheme;
};

}  // namespace ostrel_test

#endif  // URLCATCHER_H
