#include "settingssave.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include "app/appdata.h"
#include "db/userdbv2.h"
#include "helper/quihelper.h"

namespace settingssave {

QWidget *buildPageFrame(QWidget *page, const QString &contentName)
{
    auto *outer = new QGridLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *widget = new QWidget(page);
    widget->setObjectName(QStringLiteral("widget"));
    widget->setProperty("form", QStringLiteral("context"));
    outer->addWidget(widget, 0, 0);
    auto *grid = new QGridLayout(widget);
    grid->setContentsMargins(50, 50, 0, 0);
    auto *content = new QWidget(widget);
    content->setObjectName(contentName);
    content->setProperty("form", QStringLiteral("context"));
    grid->addWidget(content, 0, 0, Qt::AlignLeft | Qt::AlignTop);
    return content;
}

void addSaveButton(QWidget *parent, QVBoxLayout *column)
{
    auto *saveRow = new QHBoxLayout;
    saveRow->addStretch();
    auto *btnSave = new QPushButton(QCoreApplication::translate("FrmConfig", "Save"), parent);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnSave->setFixedSize(100, 30);
    saveRow->addWidget(btnSave);
    column->addLayout(saveRow);
    column->addStretch();
}

bool saveSystemConfig(const SystemConfig &config, bool confirm)
{
    AppData::setSystemConfig(config);
    const bool saved = UserDBV2::Instance()->updateSystemConfig(config);
    if (!saved) {
        QUIHelper::showMessageBoxWarning(QCoreApplication::translate("FrmConfig", "Alert"),
                                         QCoreApplication::translate("FrmConfig", "Save Failed!"), 0, true);
    } else if (confirm) {
        QUIHelper::showMessageBoxInfo(QCoreApplication::translate("FrmConfig", "Confirm"),
                                      QCoreApplication::translate("FrmConfig", "Save Success"), 0, true);
    }
    return saved;
}

}  // namespace settingssave
