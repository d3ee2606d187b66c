#include "frmpathconfig.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>

#include "app/appdata.h"
#include "settingssave.h"

FrmPathConfig::FrmPathConfig(QWidget *parent) : QWidget(parent)
{
    buildForm();
    initForm();
}

void FrmPathConfig::buildForm()
{
    resize(600, 400);
    QWidget *widgetPath = settingssave::buildPageFrame(this, QStringLiteral("widgetPath"));
    widgetPath->setMinimumWidth(500);
    widgetPath->setMaximumWidth(550);
    auto *grid = new QGridLayout(widgetPath);
    grid->setSpacing(20);

    struct Row {
        const char *label;
        QString labelText;
        const char *field;
        const char *set;
        QString setTip;
        const char *open;
        QString openTip;
    };
    const Row table[2] = {
        {"label", tr("Record Save Path"), "lEditVideoSavePath", "btnVideoSavePath", tr("Set Record Path"),
         "btnBrowseVideoPath", tr("Browse Record Path")},
        {"label_2", tr("Snapshot Save Path"), "lEditSnapSavePath", "btnSnapSavePath", tr("Set Snapshot Path"),
         "btnBrowseSnapPath", tr("Browse Snapshot Path")},
    };
    auto makeButton = [widgetPath](const char *name, const QString &tip, const char *kind) {
        auto *btn = new QPushButton(widgetPath);
        btn->setObjectName(QString::fromLatin1(name));
        btn->setFixedSize(30, 30);
        btn->setToolTip(tip);
        btn->setProperty("class", QString::fromLatin1(kind));
        return btn;
    };
    for (int i = 0; i < 2; ++i) {
        auto *label = new QLabel(table[i].labelText, widgetPath);
        label->setObjectName(QString::fromLatin1(table[i].label));
        auto *field = new QLineEdit(widgetPath);
        field->setObjectName(QString::fromLatin1(table[i].field));
        field->setReadOnly(true);
        field->setMinimumHeight(28);
        (i == 0 ? lEditVideoSavePath : lEditSnapSavePath) = field;
        grid->addWidget(label, i, 0);
        grid->addWidget(field, i, 1);
        grid->addWidget(makeButton(table[i].set, table[i].setTip, "folderconfig"), i, 2);
        grid->addWidget(makeButton(table[i].open, table[i].openTip, "folderscan"), i, 3);
    }
    QMetaObject::connectSlotsByName(this);
}

void FrmPathConfig::initForm()
{
    loadConfig();
}

void FrmPathConfig::showEvent(QShowEvent *event)
{
    loadConfig();
    QWidget::showEvent(event);
}

void FrmPathConfig::loadConfig()
{
    const SystemPathConfig path = AppData::systemConfig().path;
    lEditVideoSavePath->setText(path.RecordPath);
    lEditSnapSavePath->setText(path.SnapshotPath);
}

bool FrmPathConfig::chooseFolder(QLineEdit *field, const QString &caption)
{
    const QString folder = QFileDialog::getExistingDirectory(this, caption, field->text(), QFileDialog::ShowDirsOnly);
    if (folder.isEmpty()) {
        return false;
    }
    field->setText(folder);
    return true;
}

void FrmPathConfig::on_btnVideoSavePath_clicked()
{
    if (chooseFolder(lEditVideoSavePath, tr("Record Path"))) {
        SystemConfig config = AppData::systemConfig();
        config.path.RecordPath = lEditVideoSavePath->text();
        settingssave::saveSystemConfig(config, false);
    }
}

void FrmPathConfig::on_btnSnapSavePath_clicked()
{
    if (chooseFolder(lEditSnapSavePath, tr("Snapshot Path"))) {
        SystemConfig config = AppData::systemConfig();
        config.path.SnapshotPath = lEditSnapSavePath->text();
        settingssave::saveSystemConfig(config, false);
    }
}

// Whether the folder still exists is left to the desktop.
void FrmPathConfig::on_btnBrowseVideoPath_clicked()
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(AppData::systemConfig().path.RecordPath));
}

void FrmPathConfig::on_btnBrowseSnapPath_clicked()
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(AppData::systemConfig().path.SnapshotPath));
}
