// The request building blocks: every template filled with fixed values equals
// its golden bytes and is read by the fake camera as the operation it names;
// the filler escapes values in one pass; message identifiers, tokens and the
// security header have their forms.
//
// After a deliberate change of a template, ONVIF_WRITE_GOLDEN=1 rewrites the
// golden files from the templates; review the diff before committing it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include "fake_onvif_discovery.h"
#include "onvif/onvifnamespaces.h"
#include "onvif/onvifsoap.h"
#include "soap_request.h"

namespace {

// Fixed, so that the token and with it the golden bytes are the same in each run.
// TokenAndHeaderForms holds the Base64 form of this nonce and the creation time as literals, so a
// change here must be made there and in the golden files too.
const QByteArray kNonce = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
const QByteArray kCreated = "2030-01-02T03:04:05.678Z";
// Without "uuid:", which the probe templates put in front themselves.
const QString kMessageId = QStringLiteral("5f1e0c3a-0000-4000-8000-00000000abcd");

// Passes the nonce and time explicitly. The form with two arguments, used further down, makes new
// ones on each call and could not be compared with golden bytes.
QString fixedToken() { return OnvifSoap::usernameToken("admin", "secret", kNonce, kCreated); }

// One value the fake camera must find in the request: the text of an element, or one of its
// attributes.
struct Arg {
    const char* element;
    const char* attribute;  // "" for the element's text
    const char* value;
};

// What goes into placeholder %1 of a template: the message identifier, the whole security header,
// the bare token for a template that has its own header around it, or nothing.
enum class First { MessageId, Security, Token, None };

// One template with its input and what the camera should read from it. The name also names the
// golden file.
struct TemplateRow {
    const char* name;
    First first;
    // Fill the placeholders from %2 on, in this order, since %1 is taken by first.
    QStringList args;
    const char* ns;      // of the operation
    const char* action;  // the operation's local name
    // May also hold values that the template fixes itself and no argument supplies, such as
    // "RTP-Unicast" or the message limit 1024.
    std::vector<Arg> expected;
};

const std::vector<TemplateRow>& templates() {
    using namespace OnvifNs;
    // Template and operation names need not match: PtzSetPreset and PtzSetPreset2 are both
    // SetPreset, the second with the token of a preset. PullMessages is the one row with a bare
    // token, because its arguments include a message identifier and an address that go into the
    // template as well. The rows are built at the first call and live to the end of the program,
    // so the returned reference stays valid.
    static const std::vector<TemplateRow> rows = {
        {"SearchDevice1", First::MessageId, {}, kDiscovery, "Probe", {}},
        {"SearchDevice2", First::MessageId, {}, kDiscovery, "Probe", {}},
        {"SearchDevice3", First::MessageId, {}, kDiscovery, "Probe", {}},
        {"SearchDevice4", First::MessageId, {}, kDiscovery, "Probe", {}},
        {"GetServices", First::Security, {}, kDevice, "GetServices", {{"IncludeCapability", "", "true"}}},
        {"GetCapabilities", First::None, {}, kDevice, "GetCapabilities", {{"Category", "", "All"}}},
        {"GetProfiles", First::Security, {}, kMedia, "GetProfiles", {}},
        {"GetStreamUri", First::Security, {"Profile_1"}, kMedia, "GetStreamUri",
         {{"ProfileToken", "", "Profile_1"}, {"Stream", "", "RTP-Unicast"}, {"Protocol", "", "UDP"}}},
        {"GetSnapshotUri", First::Security, {"Profile_1"}, kMedia, "GetSnapshotUri", {{"ProfileToken", "", "Profile_1"}}},
        {"GetVideoSources", First::Security, {}, kMedia, "GetVideoSources", {}},
        {"GetOptions", First::Security, {"VideoSource_1"}, kImaging, "GetOptions",
         {{"VideoSourceToken", "", "VideoSource_1"}}},
        {"GetImagingSettings", First::Security, {"VideoSource_1"}, kImaging, "GetImagingSettings",
         {{"VideoSourceToken", "", "VideoSource_1"}}},
        {"CreatePullPointSubscription", First::Security, {"PT600S"}, kEvents, "CreatePullPointSubscription",
         {{"InitialTerminationTime", "", "PT600S"}}},
        {"PullMessages", First::Token, {kMessageId, "http://10.0.0.7/onvif/Events/pullpoint_1", "PT1M"}, kEvents,
         "PullMessages", {{"Timeout", "", "PT1M"}, {"MessageLimit", "", "1024"}}},
        {"PtzGetPresets", First::Security, {"Profile_1"}, kPtz, "GetPresets", {{"ProfileToken", "", "Profile_1"}}},
        {"PtzSetPreset", First::Security, {"Profile_1", "door"}, kPtz, "SetPreset",
         {{"ProfileToken", "", "Profile_1"}, {"PresetName", "", "door"}}},
        {"PtzSetPreset2", First::Security, {"Profile_1", "3", "door"}, kPtz, "SetPreset",
         {{"ProfileToken", "", "Profile_1"}, {"PresetToken", "", "3"}, {"PresetName", "", "door"}}},
        {"PtzGotoPreset", First::Security, {"Profile_1", "3"}, kPtz, "GotoPreset",
         {{"ProfileToken", "", "Profile_1"}, {"PresetToken", "", "3"}}},
        {"PtzRemovePreset", First::Security, {"Profile_1", "3"}, kPtz, "RemovePreset",
         {{"ProfileToken", "", "Profile_1"}, {"PresetToken", "", "3"}}},
        {"PtzGotoHomePosition", First::Security, {"Profile_1"}, kPtz, "GotoHomePosition",
         {{"ProfileToken", "", "Profile_1"}}},
        {"PtzSetHomePosition", First::Security, {"Profile_1"}, kPtz, "SetHomePosition",
         {{"ProfileToken", "", "Profile_1"}}},
        {"PtzContinuousMove", First::Security, {"Profile_1", "0.5", "-0.5"}, kPtz, "ContinuousMove",
         {{"ProfileToken", "", "Profile_1"}, {"PanTilt", "x", "0.5"}, {"PanTilt", "y", "-0.5"}}},
        {"PtzContinuousMoveZoom", First::Security, {"Profile_1", "0.2"}, kPtz, "ContinuousMove",
         {{"ProfileToken", "", "Profile_1"}, {"Zoom", "x", "0.2"}}},
        {"PtzRelativeMove", First::Security, {"Profile_1", "0.1", "0.2"}, kPtz, "RelativeMove",
         {{"ProfileToken", "", "Profile_1"}, {"PanTilt", "x", "0.1"}, {"PanTilt", "y", "0.2"}}},
        {"PtzRelativeMoveZoom", First::Security, {"Profile_1", "-0.2"}, kPtz, "RelativeMove",
         {{"ProfileToken", "", "Profile_1"}, {"Zoom", "x", "-0.2"}}},
        {"PtzAbsoluteMove", First::Security, {"Profile_1", "0.1", "0.2", "0.3"}, kPtz, "AbsoluteMove",
         {{"ProfileToken", "", "Profile_1"}, {"PanTilt", "x", "0.1"}, {"PanTilt", "y", "0.2"}, {"Zoom", "x", "0.3"},
          {"Zoom", "space", "http://www.onvif.org/ver10/tptz/ZoomSpaces/PositionGenericSpace"}}},
        {"PtzStop", First::Security, {"Profile_1"}, kPtz, "Stop",
         {{"ProfileToken", "", "Profile_1"}, {"PanTilt", "", "true"}, {"Zoom", "", "false"}}},
    };
    return rows;
}

QString firstOf(First first) {
    // Without a default label a compiler can warn when a new enumerator has no case. The return
    // below the switch serves values outside the enumeration.
    switch (first) {
    case First::MessageId: return kMessageId;
    case First::Security: return OnvifSoap::securityHeader(fixedToken());
    case First::Token: return fixedToken();
    case First::None: return QString();
    }
    return QString();
}

QByteArray fill(const TemplateRow& row) { return OnvifSoap::fillTemplate(row.name, firstOf(row.first), row.args); }

// The directory macro must be a string literal, because it is joined with the rest at compile
// time.
QString goldenPath(const char* name) { return QStringLiteral(ONVIF_GOLDEN_DIR "/%1.xml").arg(name); }

}  // namespace

TEST(OnvifTemplates, EveryTemplateEqualsItsGoldenBytes) {
    // Must be raised with each row added, so that a row cannot be lost from the table unnoticed.
    ASSERT_EQ(templates().size(), 27u);
    // Only the presence of the variable counts: set to 0 or to nothing it still switches to
    // writing. In that mode no comparison is made, so a pass says nothing about the templates.
    const bool write = qEnvironmentVariableIsSet("ONVIF_WRITE_GOLDEN");
    for (const TemplateRow& row : templates()) {
        const QByteArray bytes = fill(row);
        // Comes before the file is opened: opening for writing empties the file, and a template
        // that could not be filled would otherwise wipe its golden bytes.
        ASSERT_FALSE(bytes.isEmpty()) << row.name;
        QFile golden(goldenPath(row.name));
        if (write) {
            ASSERT_TRUE(golden.open(QIODevice::WriteOnly)) << row.name;
            golden.write(bytes);
            continue;
        }
        // Opened without the Text flag, as for writing, so that CR LF reaches the comparison
        // unchanged.
        ASSERT_TRUE(golden.open(QIODevice::ReadOnly)) << row.name;
        EXPECT_EQ(bytes, golden.readAll()) << row.name;
        EXPECT_TRUE(bytes.endsWith("</s:Envelope>\r\n") || bytes.endsWith("</Envelope>\r\n")) << row.name;
        // Each CR LF contains one LF, so the counts are equal only when no LF stands alone.
        EXPECT_EQ(bytes.count("\r\n"), bytes.count('\n')) << row.name << ": every line ends in CR LF";
        // A percent sign with a digit left over means that the row has fewer arguments than the
        // template has placeholders. The check works because no value in the table contains one.
        EXPECT_FALSE(QString::fromUtf8(bytes).contains(QRegularExpression("%\\d"))) << row.name;
    }
}

TEST(OnvifTemplates, TheFakeCameraReadsEveryTemplateAsItsOperation) {
    for (const TemplateRow& row : templates()) {
        const std::string bytes = fill(row).toStdString();
        // The probes carry no token and have their own reader, so they are checked here and skip
        // the rest of the loop. Which type each asks for is left to TheProbesAskForTheirTypes.
        if (row.first == First::MessageId) {
            const fake_onvif::SeenProbe probe = fake_onvif::readProbe(bytes);
            EXPECT_TRUE(probe.parsed) << row.name;
            EXPECT_EQ(probe.messageId, "uuid:" + kMessageId.toStdString()) << row.name;
            EXPECT_EQ(probe.action, std::string(OnvifNs::kDiscovery) + "/Probe") << row.name;
            EXPECT_EQ(probe.to, "urn:schemas-xmlsoap-org:ws:2005:04:discovery") << row.name;
            EXPECT_EQ(probe.types.size(), 1u) << row.name;
            continue;
        }
        const fake_onvif::SoapRequest request = fake_onvif::readSoapRequest(bytes);
        ASSERT_TRUE(request.ok) << row.name << ": " << request.error;
        EXPECT_EQ(request.actionNs, row.ns) << row.name;
        EXPECT_EQ(request.action, row.action) << row.name;
        // Rows without expected values, such as GetProfiles, are checked for operation and token
        // only.
        for (const Arg& a : row.expected)
            EXPECT_EQ(request.argument(a.element, a.attribute), a.value) << row.name << " " << a.element;
        // Among the requests that reach this line, GetCapabilities alone goes out without a token.
        EXPECT_EQ(request.token.present, row.first != First::None) << row.name;
        if (row.first != First::None) {
            EXPECT_EQ(request.token.username, "admin") << row.name;
            EXPECT_TRUE(fake_onvif::tokenMatches(request.token, "secret")) << row.name;
            // The wrong password must fail, or the line above would prove nothing about the
            // digest.
            EXPECT_FALSE(fake_onvif::tokenMatches(request.token, "wrong")) << row.name;
        }
    }
}

TEST(OnvifTemplates, TheProbesAskForTheirTypes) {
    const std::pair<const char*, std::pair<std::string, std::string>> rows[] = {
        {"SearchDevice1", {OnvifNs::kNetwork, "NetworkVideoTransmitter"}},
        {"SearchDevice2", {OnvifNs::kDevice, "Device"}},
        {"SearchDevice3", {OnvifNs::kDevice, "Device"}},
        {"SearchDevice4", {OnvifNs::kNetwork, "NetworkVideoDisplay"}},
    };
    for (const auto& r : rows) {
        const auto probe = fake_onvif::readProbe(OnvifSoap::fillTemplate(r.first, kMessageId).toStdString());
        ASSERT_EQ(probe.types.size(), 1u) << r.first;
        EXPECT_EQ(probe.types[0], r.second) << r.first;
    }
}

TEST(OnvifFiller, ArgumentsArriveEscapedAndAreNotSubstitutedAgain) {
    // Holds the five characters XML escapes and two texts that look like placeholders.
    const QString nasty = QStringLiteral("<&>\"' %2 %1");
    const QByteArray bytes = OnvifSoap::fillTemplate("PtzSetPreset", "HEADER", {"Profile_1", nasty});
    // In this template %1 is the header, %2 the profile and %3 the name. If filled text were
    // scanned again, the "%2" inside the name would become Profile_1 and its "%1" a second HEADER;
    // the count below rules out the latter.
    EXPECT_TRUE(bytes.contains("<PresetName>&lt;&amp;&gt;&quot;&apos; %2 %1</PresetName>")) << bytes.constData();
    EXPECT_TRUE(bytes.contains("<ProfileToken>Profile_1</ProfileToken>"));
    EXPECT_EQ(bytes.count("HEADER"), 1);

    // The camera reads back exactly what was given.
    const QByteArray secured = OnvifSoap::securedRequest("PtzSetPreset", "admin", "secret", {"Profile_1", nasty});
    const auto request = fake_onvif::readSoapRequest(secured.toStdString());
    ASSERT_TRUE(request.ok) << request.error;
    // Escaping and the camera's parsing must cancel out, so the name is compared in its unescaped
    // form.
    EXPECT_EQ(request.argument("PresetName"), nasty.toStdString());
    EXPECT_TRUE(fake_onvif::tokenMatches(request.token, "secret"));
}

TEST(OnvifFiller, OrdinaryValuesAndMissingArguments) {
    // Ordinary values go out as they are; a placeholder without an argument stays.
    const QByteArray bytes = OnvifSoap::fillTemplate("PtzContinuousMove", "", {"Profile_1", "0.5"});
    // %1 is the empty first value, %2 the profile and %3 the 0.5, so y is left with its %4.
    EXPECT_TRUE(bytes.contains("<PanTilt x=\"0.5\" y=\"%4\"")) << bytes.constData();
    EXPECT_EQ(OnvifSoap::xmlEscape("Profile_1 PT60S rtsp://a/b?c=d"), "Profile_1 PT60S rtsp://a/b?c=d");
    // An unknown name gives empty bytes instead of an error. Callers have to test for that, as the
    // golden test does before it writes.
    EXPECT_TRUE(OnvifSoap::fillTemplate("NoSuchTemplate", "x").isEmpty());
    EXPECT_TRUE(OnvifSoap::readTemplate("NoSuchTemplate").isEmpty());
    EXPECT_TRUE(OnvifSoap::readTemplate("GetProfiles").endsWith("</s:Envelope>\r\n"));
}

TEST(OnvifSoapBlocks, MessageIds) {
    QSet<QString> seen;
    for (int i = 0; i < 100; ++i) {
        const QString id = OnvifSoap::newMessageId();
        // 32 hexadecimal digits and 4 hyphens, without the braces QUuid writes by default. The
        // pattern below also demands lower case.
        EXPECT_EQ(id.size(), 36);
        EXPECT_FALSE(id.contains('{') || id.contains('}'));
        EXPECT_TRUE(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$").match(id).hasMatch())
            << id.toStdString();
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 100);
}

TEST(OnvifSoapBlocks, TokensOfOneMillisecondDiffer) {
    // The two patterns expect the exact attribute layout of the token. If that changes they
    // capture nothing, and the length check in the loop fails.
    const QRegularExpression nonceRe("<Nonce EncodingType=\"[^\"]+\">([^<]+)</Nonce>");
    const QRegularExpression createdRe("<Created xmlns=\"[^\"]+\">([^<]+)</Created>");
    QSet<QString> nonces;
    int tokens = 0;
    bool sameMillisecond = false;
    QString lastCreated;
    // Back to back until two tokens share their creation time; none may share a nonce.
    while (!sameMillisecond && tokens < 100000) {
        const QString token = OnvifSoap::usernameToken("admin", "secret");
        const QString nonce = nonceRe.match(token).captured(1);
        const QString created = createdRe.match(token).captured(1);
        // 16 bytes after decoding, as long as the fixed nonce at the top.
        ASSERT_EQ(QByteArray::fromBase64(nonce.toLatin1()).size(), 16);
        ASSERT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$").match(created).hasMatch())
            << created.toStdString();
        // Compared with the token just before. In the first round lastCreated is empty and created
        // is not, so the loop makes at least two tokens.
        sameMillisecond = created == lastCreated;
        lastCreated = created;
        nonces.insert(nonce);
        ++tokens;
    }
    ASSERT_TRUE(sameMillisecond);
    // Covers all tokens made, not just the pair with equal times. Name, password and time are the
    // same for that pair, so the nonce alone keeps their digests apart.
    EXPECT_EQ(nonces.size(), tokens);
}

TEST(OnvifSoapBlocks, TokenAndHeaderForms) {
    const QString token = fixedToken();
    // Comes from the code under test, so the comparison below proves where the digest stands and
    // not that it is right. The fake camera's own calculation settles that further down.
    const QString digest = QString::fromLatin1(OnvifSoap::passwordDigest(kNonce, kCreated, "secret"));
    const QString expected =
        QStringLiteral("\r\n        <Username>admin</Username>"
                       "\r\n        <Password Type=\"%1\">%2</Password>"
                       "\r\n        <Nonce EncodingType=\"%3\">AAECAwQFBgcICQoLDA0ODw==</Nonce>"
                       "\r\n        <Created xmlns=\"%4\">2030-01-02T03:04:05.678Z</Created>\r\n      ")
            .arg(OnvifNs::kPasswordDigest, digest, OnvifNs::kBase64Binary, OnvifNs::kSecurityUtility);
    // Line breaks and indentation count too: the token is placed directly between the
    // UsernameToken tags, and the golden files contain it in this form.
    EXPECT_EQ(token, expected);
    // SHA-1 over nonce, created and password, as an independent computation checks it.
    fake_onvif::UsernameToken t{true, "admin", OnvifNs::kPasswordDigest, digest.toStdString(),
                                kNonce.toBase64().toStdString(), kCreated.toStdString()};
    // The structure is filled from the raw values and not read from the token text, so a failure
    // here points at passwordDigest() and not at the layout.
    EXPECT_TRUE(fake_onvif::tokenMatches(t, "secret"));
    // The user name is escaped when the token is made.
    EXPECT_TRUE(OnvifSoap::usernameToken("a<b", "p").contains("<Username>a&lt;b</Username>"));

    // The header takes the token as finished markup and does not escape it. It starts with its own
    // indentation and ends without a line break.
    const QString header = OnvifSoap::securityHeader("TOKEN");
    EXPECT_EQ(header, QStringLiteral("  <s:Header>\r\n    <Security s:mustUnderstand=\"1\" xmlns=\"%1\">\r\n"
                                     "      <UsernameToken>TOKEN</UsernameToken>\r\n    </Security>\r\n  </s:Header>")
                          .arg(OnvifNs::kSecext));
}

TEST(OnvifSoapBlocks, Envelope) {
    // With true the second argument is an element name, which becomes an empty element in the
    // device namespace. With false, as in the last call of this block, it is body text that goes
    // in as it is.
    const QString element = OnvifSoap::soapEnvelope("HEADER", "GetDeviceInformation", true);
    const QStringList lines = element.split("\r\n");
    // Seven parts mean six line breaks and none at the end, unlike the templates, which end in CR
    // LF; a closing line break would give an empty eighth part.
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines[0], "<?xml version=\"1.0\" encoding=\"utf-8\"?>");
    EXPECT_EQ(lines[1], QStringLiteral("<s:Envelope xmlns:s=\"%1\" xmlns:trt=\"%2\">").arg(OnvifNs::kSoapEnvelope, OnvifNs::kMedia));
    EXPECT_EQ(lines[2], "HEADER");
    EXPECT_EQ(lines[4], QStringLiteral("    <GetDeviceInformation xmlns=\"%1\"/>").arg(OnvifNs::kDevice));
    EXPECT_EQ(lines[6], "</s:Envelope>");
    // An empty header still keeps its line, so the content is at index 4 here as well.
    EXPECT_EQ(OnvifSoap::soapEnvelope("", "<x/>", false).split("\r\n")[4], "<x/>");

    // Header and envelope are put together as a real request would be and read back by the fake
    // camera, which ties the text comparisons above to something a receiver understands.
    const QString secured = OnvifSoap::soapEnvelope(OnvifSoap::securityHeader(fixedToken()), "GetDeviceInformation", true);
    const auto request = fake_onvif::readSoapRequest(secured.toStdString());
    ASSERT_TRUE(request.ok) << request.error;
    EXPECT_EQ(request.action, "GetDeviceInformation");
    EXPECT_EQ(request.actionNs, OnvifNs::kDevice);
    EXPECT_TRUE(fake_onvif::tokenMatches(request.token, "secret"));
}
