// The network settings overlay offscreen over search records in the
// process-wide device tables: the checks in their order, the one command it
// sends through the hub, its tip line, CANCEL, refilling, and a serial that
// is not among the search results.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core_common/wyvmessagepara.h"
#include "devdialogs_testing.h"
#include "ipaddress.h"
#include "ipc/ipcevent.h"
#include "support/capturedlog.h"
#include "support/signalrecorder.h"
#include "ui/frmdevmgr/frmnetconf.h"

namespace {

using devdialogs::child;
using ostrel_test::DeviceFields;
using ostrel_test::SignalRecorder;

struct AppFirst {
    AppFirst() { helpertest::ensureApp(); }
};

struct Net {
    QString ip;
    QString mask;
    QString gateway;
    QString dns;
};

class NetConf : private AppFirst, public devdialogs::DeviceTablesFixture
{
protected:
    void SetUp() override
    {
        DeviceTablesFixture::SetUp();
        capturedLog()->clear();
        overlay.resize(982, 610);
    }

    void searched(const QString &sn, const Net &net)
    {
        auto dev = add(DEV_LIST_SEARCHED, DeviceFields{sn, net.ip, {}});
        WyvDevSrchUserData record = dev->getUserData();
        ostrel_test::putText(record.submask, net.mask);
        ostrel_test::putText(record.gateway, net.gateway);
        ostrel_test::putText(record.dns, net.dns);
        dev->setUserData(record);
    }

    void open(const QString &sn)
    {
        overlay.setParam(sn);
        overlay.show();
    }

    IPAddress *editor(const char *name) { return child<IPAddress>(&overlay, name); }

    // Types the text part by part, as the user would leave the fields.
    void type(const char *name, const QString &ip)
    {
        const QStringList parts = ip.split(QLatin1Char('.'));
        const QList<QWidget *> fields = editor(name)->getTabWidgets();
        for (int i = 0; i < fields.size(); ++i) {
            static_cast<QLineEdit *>(fields[i])->setText(parts.value(i));
        }
    }

    void typeAll(const Net &net)
    {
        type("widgetIPAddr", net.ip);
        type("widgetMask", net.mask);
        type("widgetGateway", net.gateway);
        type("widgetDNS", net.dns);
    }

    // What the four fields of an editor show, dotted ("..." when empty).
    QString fieldsOf(const char *name)
    {
        QStringList parts;
        for (QWidget *field : editor(name)->getTabWidgets()) {
            parts << static_cast<QLineEdit *>(field)->text();
        }
        return parts.join(QLatin1Char('.'));
    }

    Net shown() { return {fieldsOf("widgetIPAddr"), fieldsOf("widgetMask"), fieldsOf("widgetGateway"), fieldsOf("widgetDNS")}; }

    QString tip() { return child<QLabel>(&overlay, "labTips")->text(); }
    void ok() { child<QPushButton>(&overlay, "btnOK")->click(); }

    FrmNetConf overlay;
};

const Net kRecord{QStringLiteral("10.1.2.3"), QStringLiteral("255.255.0.0"), QStringLiteral("10.1.0.1"),
                  QStringLiteral("10.1.0.2")};
const Net kTyped{QStringLiteral("192.168.1.20"), QStringLiteral("255.255.255.0"), QStringLiteral("192.168.1.1"),
                 QStringLiteral("8.8.8.8")};

// Empty fields show as "...".
void expectNet(const Net &got, const Net &want)
{
    auto dotted = [](const QString &ip) { return ip.isEmpty() ? QStringLiteral("...") : ip; };
    EXPECT_EQ(got.ip, dotted(want.ip));
    EXPECT_EQ(got.mask, dotted(want.mask));
    EXPECT_EQ(got.gateway, dotted(want.gateway));
    EXPECT_EQ(got.dns, dotted(want.dns));
}

TEST_F(NetConf, FormChainsTheSixteenAddressFieldsAndStartsHidden)
{
    EXPECT_FALSE(overlay.isVisible());
    EXPECT_TRUE(overlay.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(child<QLabel>(&overlay, "labTitle")->text(), QStringLiteral("Network Configure"));
    EXPECT_EQ(child<QLabel>(&overlay, "labTips")->property("class").toString(), QStringLiteral("danger"));
    QList<QWidget *> chain;
    for (const char *name : {"widgetIPAddr", "widgetMask", "widgetGateway", "widgetDNS"}) {
        EXPECT_GE(editor(name)->minimumHeight(), 30) << name;
        chain << editor(name)->getTabWidgets();
    }
    ASSERT_EQ(chain.size(), 16);
    for (int i = 0; i + 1 < chain.size(); ++i) {
        // What Tab reaches next: the chain without widgets that take no focus.
        QWidget *next = chain[i]->nextInFocusChain();
        while (next != chain[i] && !(next->focusPolicy() & Qt::TabFocus)) {
            next = next->nextInFocusChain();
        }
        EXPECT_EQ(next, chain[i + 1]) << i;
    }
    for (const char *name : {"labIPAdress", "labMask", "labGateway", "labDNS"}) {
        child<QLabel>(&overlay, name);
    }
}

TEST_F(NetConf, OkChecksTheFieldsInOrderAndSendsOneStaticSetting)
{
    searched(QStringLiteral("SN-N"), kRecord);
    SignalRecorder heard(IPCEvent::Instance());
    struct Case {
        const char *name;
        Net typed;
        QString tip;  // empty: sent
    };
    const QString bad = QStringLiteral("192.168.1.256");
    const Case cases[] = {
        {"empty ip", {QString(), kTyped.mask, kTyped.gateway, kTyped.dns}, QStringLiteral("Invalid IP Address!")},
        {"ip part above 255", {bad, kTyped.mask, kTyped.gateway, QString()}, QStringLiteral("Invalid IP Address!")},
        {"mask before gateway", {kTyped.ip, bad, QString(), kTyped.dns}, QStringLiteral("Invalid Subnet Mask!")},
        {"gateway", {kTyped.ip, kTyped.mask, bad, kTyped.dns}, QStringLiteral("Invalid Gateway!")},
        {"dns", {kTyped.ip, kTyped.mask, kTyped.gateway, QString()}, QStringLiteral("Invalid Domain Server!")},
        {"conflict", {kTyped.gateway, kTyped.mask, kTyped.gateway, kTyped.dns},
         QStringLiteral("IP Address and Gateway Conflict!")},
        {"valid", kTyped, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        heard.clear();
        open(QStringLiteral("SN-N"));
        typeAll(c.typed);
        ok();
        const auto sent = heard.of("sig_sendCommand2");
        if (!c.tip.isEmpty()) {
            EXPECT_EQ(tip(), c.tip);
            EXPECT_TRUE(overlay.isVisible());
            EXPECT_TRUE(sent.empty());
            expectNet(shown(), c.typed);
            continue;
        }
        EXPECT_FALSE(overlay.isVisible());
        ASSERT_EQ(sent.size(), 1u);
        const QVariantList &args = sent[0].args;
        EXPECT_EQ(args.at(0).value<SetupCommand>(), CMD_SET_NET);
        EXPECT_EQ(args.at(1).value<QVariant>().toString(), QStringLiteral("SN-N"));
        ASSERT_TRUE(args.at(2).value<QVariant>().canConvert<WyvNetPara>());
        const WyvNetPara para = args.at(2).value<QVariant>().value<WyvNetPara>();
        EXPECT_EQ(para.dhcp, 0);
        EXPECT_EQ(para.ip, 0xC0A80114u);
        EXPECT_EQ(para.submask, 0xFFFFFF00u);
        EXPECT_EQ(para.gateway, 0xC0A80101u);
        EXPECT_EQ(para.dns, 0x08080808u);
        EXPECT_EQ(para.lockDefault, 0);
        EXPECT_EQ(para.reserved, 0);
        EXPECT_FALSE(args.at(3).value<QVariant>().isValid());
    }
}

TEST_F(NetConf, AnAddressEditClearsTheTip)
{
    searched(QStringLiteral("SN-N"), kRecord);
    open(QStringLiteral("SN-N"));
    type("widgetGateway", kRecord.ip);
    ok();
    ASSERT_EQ(tip(), QStringLiteral("IP Address and Gateway Conflict!"));
    static_cast<QLineEdit *>(editor("widgetGateway")->getTabWidgets().at(3))->setText(QStringLiteral("9"));
    EXPECT_TRUE(tip().isEmpty());
}

TEST_F(NetConf, CancelKeepsTheFieldsAndReopeningRefillsFromTheRecord)
{
    searched(QStringLiteral("SN-N"), kRecord);
    SignalRecorder heard(IPCEvent::Instance());
    open(QStringLiteral("SN-N"));
    expectNet(shown(), kRecord);
    typeAll(kTyped);
    child<QPushButton>(&overlay, "btnCancel")->click();
    EXPECT_FALSE(overlay.isVisible());
    expectNet(shown(), kTyped);
    open(QStringLiteral("SN-N"));
    expectNet(shown(), kRecord);
    EXPECT_EQ(heard.count("sig_sendCommand2"), 0);
}

TEST_F(NetConf, RecordTextsThatAreNoFullAddressLeaveTheirEditorEmpty)
{
    searched(QStringLiteral("SN-N"), {QStringLiteral("10.1.2"), QStringLiteral("255.255.255.0 x"),
                                      QStringLiteral("<b>1.1.1.1</b>"), QStringLiteral("1.1.1.1")});
    open(QStringLiteral("SN-N"));
    expectNet(shown(), {QStringLiteral("..."), QStringLiteral("..."), QStringLiteral("..."),
                        QStringLiteral("1.1.1.1")});
}

TEST_F(NetConf, AnUnknownSerialForgetsTheDeviceBefore)
{
    searched(QStringLiteral("SN-N"), kRecord);
    SignalRecorder heard(IPCEvent::Instance());
    open(QStringLiteral("SN-N"));
    overlay.setParam(QStringLiteral("SN-GONE"));
    EXPECT_EQ(capturedLog()->count(QStringLiteral("(frmntcfg) not find dev SN-GONE"), Logger::Warning), 1);
    expectNet(shown(), {QStringLiteral("..."), QStringLiteral("..."), QStringLiteral("..."),
                        QStringLiteral("...")});
    typeAll(kTyped);
    ok();
    EXPECT_EQ(heard.count("sig_sendCommand2"), 0);
}

}  // namespace
