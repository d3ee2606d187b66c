#include "quiconfig.h"

#include "quihelper.h"

QWidget *QUIHelper::centerBaseForm = nullptr;

int QUIConfig::IconSize = 16;
int QUIConfig::IconWidth = 18;
int QUIConfig::IconHeight = 18;
int QUIConfig::FontSize = 12;
QString QUIConfig::FontName = QStringLiteral("Microsoft Yahei");
QString QUIConfig::HighColor = QStringLiteral("#00BB9E");

QUIHelper &QUIHelper::operator=(const QUIHelper &other)
{
    Q_UNUSED(other);
    return *this;
}

QUIHelper &QUIHelper::operator=(QUIHelper &&other)
{
    Q_UNUSED(other);
    return *this;
}

QUIConfig &QUIConfig::operator=(const QUIConfig &other)
{
    Q_UNUSED(other);
    return *this;
}

QUIConfig &QUIConfig::operator=(QUIConfig &&other)
{
    Q_UNUSED(other);
    return *this;
}
