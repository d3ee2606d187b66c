#pragma once

// Takes the desktop's URLs of one scheme for its lifetime (the handler
// QDesktopServices::openUrl calls) and keeps them, in order, instead of
// starting a browser or a file manager.

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

namespace helpertest {

class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    explicit UrlCatcher(const QString &scheme);
    ~UrlCatcher() override;

    QList<QUrl> urls;

public slots:
    void open(const QUrl &url);

private:
    QString scheme;
};

}  // namespace helpertest
