#include "frmnetconf.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVariant>

#include "core_common/wyvmessagepara.h"
#include "core_facade/wyvnetdevice.h"
#include "helper/quihelper.h"
#include "ipaddress.h"
#include "ipc/ipcevent.h"
#include "ipc/ipchelper.h"
#include "ipc/ipcsearchworker_record.h"
#include "tarvlog/logger.h"

namespace {

const char kTag[] = "(frmntcfg)";
constexpr int kMaxWorkWidth = 550;
constexpr int kMaxFieldsHeight = 260;

}  // namespace

FrmNetConf::FrmNetConf(QWidget *parent) : QWidget(parent)
{
    buildForm();
    initForm();
    initSignalSlots();
}

void FrmNetConf::buildForm()
{
    resize(982, 610);
    form = buildOverlayForm(this, tr("Network Configure"), QStringLiteral("widgetNet"), kMaxWorkWidth, tr("OK"),
                            tr("CANCEL"));
    form.fields->setMaximumHeight(kMaxFieldsHeight);
    form.tips->setMinimumHeight(20);
    widgetIPAddr = addOverlayField<IPAddress>(form, tr("IP Address"), QStringLiteral("widgetIPAddr"));
    widgetMask = addOverlayField<IPAddress>(form, tr("Subnet Mask"), QStringLiteral("widgetMask"));
    widgetGateway = addOverlayField<IPAddress>(form, tr("Default Gateway"), QStringLiteral("widgetGateway"));
    widgetDNS = addOverlayField<IPAddress>(form, tr("Domain Server"), QStringLiteral("widgetDNS"));
    // The labels keep the names the form gives them.
    const QList<QPair<IPAddress *, const char *>> labels{{widgetIPAddr, "labIPAdress"},
                                                         {widgetMask, "labMask"},
                                                         {widgetGateway, "labGateway"},
                                                         {widgetDNS, "labDNS"}};
    for (const auto &label : labels) {
        int row = 0;
        int column = 0;
        int rowSpan = 0;
        int columnSpan = 0;
        form.grid->getItemPosition(form.grid->indexOf(label.first), &row, &column, &rowSpan, &columnSpan);
        form.grid->itemAtPosition(row, 0)->widget()->setObjectName(QString::fromLatin1(label.second));
    }
    connect(form.ok, &QPushButton::clicked, this, &FrmNetConf::on_btnOK_clicked);
    connect(form.cancel, &QPushButton::clicked, this, &FrmNetConf::on_btnCancel_clicked);
}

void FrmNetConf::initForm()
{
    setAttribute(Qt::WA_TranslucentBackground);
    form.title->setProperty("form", "titleBar");
    QList<QWidget *> chain;
    for (IPAddress *editor : {widgetIPAddr, widgetMask, widgetGateway, widgetDNS}) {
        chain << editor->getTabWidgets();
    }
    for (int i = 0; i + 1 < chain.size(); ++i) {
        QWidget::setTabOrder(chain.at(i), chain.at(i + 1));
    }
    hide();
}

void FrmNetConf::initSignalSlots()
{
    for (IPAddress *editor : {widgetIPAddr, widgetMask, widgetGateway, widgetDNS}) {
        connect(editor, &IPAddress::sig_textChanged, this, &FrmNetConf::slot_textChanged);
    }
}

void FrmNetConf::forget()
{
    serialNumber.clear();
    for (IPAddress *editor : {widgetIPAddr, widgetMask, widgetGateway, widgetDNS}) {
        editor->clear();
    }
    form.tips->clear();
}

void FrmNetConf::setParam(const QString &sn)
{
    const IPCHelper::DevicePtr dev = IPCHelper::getDevice(DEV_LIST_SEARCHED, sn);
    if (!dev) {
        LOG_CWARNING("main").noquote() << kTag << QStringLiteral("not find dev %1").arg(sn);
        forget();
        return;
    }
    const WyvDevSrchUserData record = dev->getUserData();
    // The editors take only complete dotted addresses; anything else in a
    // record leaves that editor as it was, so each is emptied first.
    forget();
    widgetIPAddr->setIP(searchrecord::textOf(record.address));
    widgetMask->setIP(searchrecord::textOf(record.submask));
    widgetGateway->setIP(searchrecord::textOf(record.gateway));
    widgetDNS->setIP(searchrecord::textOf(record.dns));
    form.tips->clear();
    widgetIPAddr->setFocus();
    serialNumber = sn;
}

void FrmNetConf::on_btnOK_clicked()
{
    const QString ip = widgetIPAddr->getIP();
    const QString mask = widgetMask->getIP();
    const QString gateway = widgetGateway->getIP();
    const QString dns = widgetDNS->getIP();
    const QPair<const QString *, QString> checks[] = {{&ip, tr("Invalid IP Address!")},
                                                      {&mask, tr("Invalid Subnet Mask!")},
                                                      {&gateway, tr("Invalid Gateway!")},
                                                      {&dns, tr("Invalid Domain Server!")}};
    for (const auto &check : checks) {
        if (!QUIHelper::isIP(*check.first)) {
            form.tips->setText(check.second);
            return;
        }
    }
    if (ip == gateway) {
        form.tips->setText(tr("IP Address and Gateway Conflict!"));
        return;
    }
    if (serialNumber.isEmpty()) {
        LOG_CWARNING("main").noquote() << kTag << "no device to configure";
        hide();
        return;
    }
    WyvNetPara para;
    para.dhcp = 0;
    para.ip = QUIHelper::ipv4StringToInt(ip);
    para.submask = QUIHelper::ipv4StringToInt(mask);
    para.gateway = QUIHelper::ipv4StringToInt(gateway);
    para.dns = QUIHelper::ipv4StringToInt(dns);
    para.lockDefault = 0;
    emit IPCEvent::Instance()->sig_sendCommand2(CMD_SET_NET, QVariant(serialNumber), QVariant::fromValue(para),
                                                QVariant());
    hide();
}

void FrmNetConf::on_btnCancel_clicked()
{
    hide();
}

void FrmNetConf::slot_textChanged(QString)
{
    form.tips->clear();
}
