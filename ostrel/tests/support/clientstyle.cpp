#include "clientstyle.h"

#include <QApplication>
#include <QFile>

bool loadClientStyle()
{
    Q_INIT_RESOURCE(ostrel);
    QFile css(QStringLiteral(":/ostrel.css"));
    if (!css.open(QIODevice::ReadOnly)) {
        return false;
    }
    qApp->setStyleSheet(QString::fromUtf8(css.readAll()));
    return true;
}
