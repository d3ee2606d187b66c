// OnvifQuery over hand-made replies: the set-up step and its refusals, the
// prefix bindings, the loose lookups, the path repair and every parse
// operation, including the replies cameras get wrong.
#include <gtest/gtest.h>

#include <QTemporaryFile>

#include "onvif/onvifnamespaces.h"
#include "onvif/onvifquery.h"
#include "onvif/onvifsoapfault.h"

namespace {

// An envelope binding the usual prefixes on its root element.
QByteArray reply(const QString& body, const QString& extraBindings = QString()) {
    // The first arg() call fills %1 to %9 in one pass, and the second fills %10 and %11 in one
    // pass. Inserted text is not searched for placeholders again, so a body with "%20" in it stays
    // as written. The wsnt prefix is not bound here, so replies with notifications must bring it
    // in extraBindings.
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<env:Envelope xmlns:env=\"%1\" xmlns:tt=\"%2\" "
               "xmlns:tds=\"%3\" xmlns:trt=\"%4\" xmlns:tev=\"%5\" xmlns:tptz=\"%6\" xmlns:wsa5=\"%7\" "
               "xmlns:d=\"%8\" xmlns:wsa=\"%9\" %10><env:Body>%11</env:Body></env:Envelope>")
        .arg(OnvifNs::kSoapEnvelope, OnvifNs::kSchema, OnvifNs::kDevice, OnvifNs::kMedia, OnvifNs::kEvents,
             OnvifNs::kPtz, OnvifNs::kAddressing2005, OnvifNs::kDiscovery, OnvifNs::kAddressing2004)
        .arg(extraBindings, body)
        .toUtf8();
}

QByteArray probeMatch(const QString& xaddrs, const QString& scopes = QStringLiteral(
                                                 "onvif://www.onvif.org/name/Cam onvif://www.onvif.org/location/hall "
                                                 "onvif://www.onvif.org/hardware/HW1")) {
    // Both lists are separated by spaces, as in the default scopes. They are inserted in one arg()
    // call, so percent escapes in a scope are kept.
    return reply(QStringLiteral("<d:ProbeMatches><d:ProbeMatch><d:Scopes>%1</d:Scopes><d:XAddrs>%2</d:XAddrs>"
                                "</d:ProbeMatch></d:ProbeMatches>")
                     .arg(scopes, xaddrs));
}

// Fills the caller's query and returns the same object, so the result may be ignored. A refusal is
// recorded with the reply's text but does not end the test, and the checks after it then run on a
// query without a reply.
OnvifQuery& parsed(OnvifQuery& q, const QByteArray& bytes) {
    EXPECT_TRUE(q.setData(bytes)) << bytes.constData();
    return q;
}

// Builds elements inside one another: a depth of 2 gives <a><a></a></a>.
QByteArray nested(int depth) {
    QByteArray open, close;
    for (int i = 0; i < depth; ++i) {
        open += "<a>";
        close += "</a>";
    }
    return open + close;
}

}  // namespace

TEST(OnvifQuerySetup, RefusesWhatIsNotAReplyOfOurs) {
    // The entities expand to just 3 x 10 = 30 letters, so the size limit cannot be what refuses
    // this. The document type declaration alone is enough.
    const QByteArray bomb = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;\">]>"
                            "<r>&b;</r>";
    struct Row {
        const char* what;
        QByteArray bytes;
        bool ok;
    } rows[] = {
        {"well-formed", reply("<tt:Uri>x</tt:Uri>"), true},
        {"malformed", "<env:Envelope><env:Body></env:Envelope>", false},
        {"not XML", "HTTP/1.1 200 OK", false},
        {"empty", "", false},
        {"document type declaration", bomb, false},
        {"nesting of 64", nested(64), true},
        {"nesting of 65", nested(65), false},
        {"more than 1 MiB", "<a>" + QByteArray(OnvifQuery::kMaxBytes, 'x') + "</a>", false},
        {"a SOAP fault", reply("<env:Fault><env:Code><env:Value>env:Sender</env:Value></env:Code></env:Fault>"), true},
    };
    // The depth limit is inclusive: 64 levels pass and 65 do not. The oversized row is well-formed
    // and exceeds kMaxBytes by the seven characters of its tags, so only its size can refuse it. A
    // SOAP fault is accepted, because this step judges the form of a reply and not its meaning.
    for (const Row& r : rows) {
        // A new query for each row, so that a reply accepted earlier cannot affect the next
        // result.
        OnvifQuery q;
        EXPECT_EQ(q.setData(r.bytes), r.ok) << r.what;
    }
}

TEST(OnvifQuerySetup, AFaultParsesButFindsNothing) {
    OnvifQuery q;
    parsed(q, reply("<env:Fault><env:Code><env:Value>env:Sender</env:Value><env:Subcode><env:Value>ter:NotAuthorized"
                    "</env:Value></env:Subcode></env:Code><env:Reason><env:Text>no</env:Text></env:Reason>"
                    "</env:Fault>"));
    // Each lookup gives an empty result and no error, just as for a reply that lacks the element.
    // A caller that must tell the two apart needs OnvifSoap::readFault().
    EXPECT_TRUE(q.parseUri().isEmpty());
    EXPECT_TRUE(q.parseProfiles().isEmpty());
    EXPECT_TRUE(q.parseCapabilities().media.isEmpty());
    EXPECT_TRUE(q.parseEvent().terminationTime.isEmpty());
}

TEST(OnvifQuerySetup, ReadsAFileInsteadOfTheBytes) {
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    file.write(reply("<tt:Uri>rtsp://file</tt:Uri>"));
    // Closing writes out buffered data, so setData() finds the full reply when it opens the file
    // by name. The file is deleted with its object, which therefore has to live until the query
    // has read it.
    file.close();
    OnvifQuery q;
    // The bytes would be refused on their own, so success shows that a given file name takes their
    // place.
    ASSERT_TRUE(q.setData("not xml", file.fileName()));
    EXPECT_EQ(q.parseUri(), "rtsp://file");

    QTemporaryFile empty;
    ASSERT_TRUE(empty.open());
    // The bytes are a valid reply here, but they are no fallback: with a file name given, an empty
    // or missing file is a refusal.
    EXPECT_FALSE(OnvifQuery().setData(reply("<tt:Uri>x</tt:Uri>"), empty.fileName()));
    EXPECT_FALSE(OnvifQuery().setData(reply("<tt:Uri>x</tt:Uri>"), "/nonexistent/reply.xml"));
}

TEST(OnvifQueryPrefixes, BindingsOnTheBodyAreNotSeen) {
    // This is valid XML, but tt is declared on the Body. Only declarations on the root element are
    // taken up, so the lookups do not know a prefix for the namespace and find nothing.
    const QByteArray bytes = QStringLiteral("<Envelope><Body xmlns:tt=\"%1\"><tt:Capabilities><tt:Media><tt:XAddr>"
                                            "http://1.2.3.4/onvif/Media</tt:XAddr></tt:Media></tt:Capabilities>"
                                            "</Body></Envelope>")
                                 .arg(OnvifNs::kSchema)
                                 .toUtf8();
    OnvifQuery q;
    parsed(q, bytes);
    EXPECT_TRUE(q.parseCapabilities().media.isEmpty());
    EXPECT_TRUE(q.parseUri().isEmpty());
}

TEST(OnvifQueryPrefixes, OfTwoPrefixesOfOneNamespaceTheFirstWins) {
    // Both prefixes stand for the same namespace, and XML treats the two elements as equal. The
    // lookup uses one prefix for each namespace, the first declared, so it reads "one".
    const QByteArray bytes = QStringLiteral("<e:Envelope xmlns:e=\"x\" xmlns:first=\"%1\" xmlns:second=\"%1\">"
                                            "<first:Uri>one</first:Uri><second:Uri>two</second:Uri></e:Envelope>")
                                 .arg(OnvifNs::kSchema)
                                 .toUtf8();
    OnvifQuery q;
    parsed(q, bytes);
    EXPECT_EQ(q.parseUri(), "one");
}

TEST(OnvifQueryLookups, TextLookups) {
    OnvifQuery q;
    // Covers the forms that the text lookups tell apart: plain, with an attribute, self-closing,
    // and open and closed with nothing between.
    parsed(q, reply("<tds:Date><tt:Year>2030</tt:Year><tt:Month a=\"1\">6</tt:Month><tt:Day/><tt:Hour></tt:Hour>"
                    "</tds:Date><tt:IPv4Address>10.0.0.7</tt:IPv4Address><tt:Once/>"));
    // This lookup takes the tag with its prefix and matches it as plainly written. A failure is
    // the text "-1" and not an empty string, so callers have to compare with that.
    EXPECT_EQ(q.valueByTag("tt:Year"), "2030");
    EXPECT_EQ(q.valueByTag("tt:Month"), "-1");  // written with attributes
    EXPECT_EQ(q.valueByTag("tt:Day"), "-1");    // self-closing
    EXPECT_EQ(q.valueByTag("tt:Hour"), "-1");   // empty
    EXPECT_EQ(q.valueByTag("tt:Missing"), "-1");
    // Searches for the bare name without a prefix. An opening and a closing tag make two
    // occurrences, and a self-closing tag makes just one, which is why Once below is not found.
    EXPECT_EQ(q.valueByName("IPv4Address"), "10.0.0.7");
    EXPECT_EQ(q.valueByName("Once"), "-1");  // only one occurrence
    EXPECT_EQ(q.valueByName("Nowhere"), "-1");
    EXPECT_EQ(q.elementText("Year", "tt"), "2030");
    // The prefix has to be the element's own. Year is inside a tds element but is written with tt.
    // A miss gives an empty text here, not "-1".
    EXPECT_TRUE(q.elementText("Year", "tds").isEmpty());
}

TEST(OnvifQueryLookups, FixOnvifPath) {
    const struct {
        const char* in;
        const char* out;
    } rows[] = {
        {"http://10.0.0.7/Media", "http://10.0.0.7/onvif/Media"},
        {"http://10.0.0.7:8080/Media", "http://10.0.0.7:8080/onvif/Media"},
        {"http://10.0.0.7/onvif/Media", "http://10.0.0.7/onvif/Media"},
        {"http://10.0.0.7", "http://10.0.0.7/onvif"},
        {"10.0.0.7/Media", "10.0.0.7/Media"},  // fewer than three parts
        {"", ""},
    };
    for (const auto& r : rows) {
        QString addr = r.in;
        OnvifQuery::fixOnvifPath(addr);
        EXPECT_EQ(addr, r.out) << r.in;
    }
}

TEST(OnvifQueryProbeMatch, ChoosesTheEntryOfTheSender) {
    const struct {
        const char* what;
        QString xaddrs;
        QString sender;
        QString onvifAddr;  // empty: nothing filled
    } rows[] = {
        {"IPv6 first, then IPv4", "http://[fe80::1]/onvif/device_service http://10.0.0.7/onvif/device_service",
         "10.0.0.7", "http://10.0.0.7/onvif/device_service"},
        {"with a port", "http://10.0.0.7:8080/onvif/device_service", "10.0.0.7",
         "http://10.0.0.7:8080/onvif/device_service"},
        {"host names only", "http://cam.local/onvif/device_service http://cam2/onvif/device_service", "10.0.0.7", ""},
        {"another host only", "http://10.0.0.8/onvif/device_service", "10.0.0.7", ""},
        {"a host that merely contains the sender", "http://10.0.0.71/onvif/device_service", "10.0.0.7", ""},
        {"no sender given: the first entry", "http://10.0.0.8/a http://10.0.0.7/b", "", "http://10.0.0.8/a"},
        {"no sender, a host name first", "http://cam.local/a http://10.0.0.7/b", "", ""},
    };
    for (const auto& r : rows) {
        OnvifQuery q;
        parsed(q, probeMatch(r.xaddrs));
        // A new record for each row, so that an empty field proves that nothing was written.
        OnvifDeviceInfo info;
        q.parseProbeMatch(info, r.sender);
        EXPECT_EQ(info.onvifAddr, r.onvifAddr) << r.what;
        // The IP address and the service address are filled together or not at all.
        EXPECT_EQ(info.ip.isEmpty(), r.onvifAddr.isEmpty()) << r.what;
        // Scopes are read only when an address was chosen.
        EXPECT_EQ(info.name, r.onvifAddr.isEmpty() ? QString() : QStringLiteral("Cam")) << r.what;
    }
}

TEST(OnvifQueryProbeMatch, ReadsTheScopes) {
    OnvifQuery q;
    parsed(q, probeMatch("http://10.0.0.7/onvif/device_service",
                         "onvif://www.onvif.org/name/IP%20Camera onvif://www.onvif.org/location/hall "
                         "onvif://www.onvif.org/hardware/HW1 onvif://www.onvif.org/location/roof"));
    OnvifDeviceInfo info;
    // "IP%20Camera" becomes "IP Camera" and is then cut at the space. The rest, "Camera", is no
    // scope and is ignored.
    q.parseProbeMatch(info, "10.0.0.7");
    EXPECT_EQ(info.ip, "10.0.0.7");
    EXPECT_EQ(info.name, "IP");  // "%20" reads as a space, and the list splits at spaces
    EXPECT_EQ(info.location, "roof");  // a later scope of a kind overwrites
    EXPECT_EQ(info.hardware, "HW1");
}

TEST(OnvifQueryProbeMatch, RelatesTo) {
    OnvifQuery q;
    // reply() has no parameter for a header, so one is put in front of the Body by replacing text.
    // The blanks around the id show that the value is trimmed.
    parsed(q, reply("<d:ProbeMatches/>").replace("<env:Body>", "<env:Header><wsa:RelatesTo> uuid:1 </wsa:RelatesTo>"
                                                               "</env:Header><env:Body>"));
    EXPECT_EQ(q.parseRelatesTo(), "uuid:1");
    OnvifQuery none;
    parsed(none, probeMatch("http://10.0.0.7/"));
    EXPECT_TRUE(none.parseRelatesTo().isEmpty());
}

TEST(OnvifQueryServices, CapabilitiesInClassOrderLaterOverwriting) {
    OnvifQuery q;
    parsed(q, reply("<tds:Capabilities><tt:XAddr>http://h/onvif/device_service</tt:XAddr>"
                    "<tt:XAddr>http://h/Media</tt:XAddr><tt:XAddr>http://h/onvif/media2</tt:XAddr>"
                    "<tt:XAddr>http://h/onvif/PTZ</tt:XAddr><tt:XAddr>http://h/onvif/image</tt:XAddr>"
                    "<tt:XAddr>http://h/onvif/Imaging</tt:XAddr><tt:XAddr>http://h/onvif/Events</tt:XAddr>"
                    "<tt:XAddr>http://h/onvif/analytics</tt:XAddr><tt:XAddr>http://h/onvif/other</tt:XAddr>"
                    "</tds:Capabilities>"));
    const OnvifServiceAddrs a = q.parseCapabilities();
    EXPECT_EQ(a.device, "http://h/onvif/device_service");
    EXPECT_EQ(a.media, "http://h/onvif/media2");  // the later one
    EXPECT_EQ(a.ptz, "http://h/onvif/PTZ");
    EXPECT_EQ(a.imaging, "http://h/onvif/image");  // "Imaging" holds no "image"
    EXPECT_EQ(a.events, "http://h/onvif/Events");
    EXPECT_EQ(a.analytics, "http://h/onvif/analytics");
    // The address ending in media2 counts as media here. The separate media2 field is filled by
    // parseServices(), which has the namespaces to tell them apart.
    EXPECT_TRUE(a.media2.isEmpty());
}

TEST(OnvifQueryServices, ServicesPairedByPosition) {
    auto service = [](const char* ns, const char* path) {
        return QStringLiteral("<tds:Service><tds:Namespace>%1</tds:Namespace><tds:XAddr>http://h%2</tds:XAddr>"
                              "</tds:Service>")
            .arg(QLatin1String(ns), QLatin1String(path));
    };
    const QString all = service(OnvifNs::kDevice, "/onvif/device_service") + service(OnvifNs::kMedia, "/Media") +
                        service(OnvifNs::kMedia2, "/onvif/Media2") + service(OnvifNs::kPtz, "/onvif/PTZ") +
                        service(OnvifNs::kImaging, "/onvif/Imaging") + service(OnvifNs::kEvents, "/onvif/Events") +
                        service(OnvifNs::kAnalytics, "/onvif/Analytics") + service("urn:other", "/onvif/x");
    OnvifQuery q;
    parsed(q, reply(all));
    const OnvifServiceAddrs a = q.parseServices();
    EXPECT_EQ(a.device, "http://h/onvif/device_service");
    EXPECT_EQ(a.media, "http://h/onvif/Media");
    EXPECT_EQ(a.media2, "http://h/onvif/Media2");
    EXPECT_EQ(a.ptz, "http://h/onvif/PTZ");
    EXPECT_EQ(a.imaging, "http://h/onvif/Imaging");
    EXPECT_EQ(a.events, "http://h/onvif/Events");
    EXPECT_EQ(a.analytics, "http://h/onvif/Analytics");

    OnvifQuery extra;
    // The spare address makes nine addresses for eight namespaces. Pairs are formed by position,
    // so with unequal counts it is unclear which belong together, and all of them are dropped,
    // even those that would have matched.
    parsed(extra, reply(all + "<tds:XAddr>http://h/onvif/spare</tds:XAddr>"));
    const OnvifServiceAddrs none = extra.parseServices();
    EXPECT_TRUE(none.device.isEmpty() && none.media.isEmpty() && none.ptz.isEmpty() && none.events.isEmpty());
}

TEST(OnvifQueryDevice, DeviceInformationKeepsFieldsThatAreNotSingle) {
    OnvifQuery q;
    parsed(q, reply("<tds:GetDeviceInformationResponse><tds:Manufacturer>Acme</tds:Manufacturer><tds:Model>A</tds:Model>"
                    "<tds:Model>B</tds:Model><tds:FirmwareVersion>V1</tds:FirmwareVersion><tds:SerialNumber>S1"
                    "</tds:SerialNumber></tds:GetDeviceInformationResponse>"));
    OnvifDeviceInfo info;
    // Filled beforehand so that an untouched field can be seen. Model occurs twice in the reply
    // and HardwareId not at all, and in both cases the old value has to stay, so a record can be
    // completed from more than one reply.
    info.model = "before";
    info.hardwareId = "hw-before";
    q.parseDeviceInfo(info);
    EXPECT_EQ(info.manufacturer, "Acme");
    EXPECT_EQ(info.model, "before");
    EXPECT_EQ(info.firmwareVersion, "V1");
    EXPECT_EQ(info.serialNumber, "S1");
    EXPECT_EQ(info.hardwareId, "hw-before");
}

TEST(OnvifQueryMedia, ProfilesWithThreeOrTwoLimitPairs) {
    // Gives pair i the limits -i and i, so each value tells which pair it came from: with three
    // pairs x is 1, y is 2 and z is 3. These ranges have no axis names, so only their order can
    // assign them.
    auto limits = [](int pairs) {
        QString s;
        for (int i = 1; i <= pairs; ++i) s += QStringLiteral("<tt:Range><tt:Min>-%1</tt:Min><tt:Max>%1</tt:Max></tt:Range>").arg(i);
        return s;
    };
    OnvifQuery q;
    parsed(q, reply("<trt:GetProfilesResponse><trt:Profiles token=\"P1\" fixed=\"true\"><tt:Name>main</tt:Name>" +
                    limits(3) + "</trt:Profiles><trt:Profiles token=\"P2\"><tt:Name>sub</tt:Name>" + limits(2) +
                    "</trt:Profiles><trt:Profiles/></trt:GetProfilesResponse>"));
    const QList<OnvifProfileInfo> p = q.parseProfiles();
    // Fatal, because the entries are accessed by index below. A profile without any content still
    // counts, which makes three.
    ASSERT_EQ(p.size(), 3);
    EXPECT_EQ(p[0].token, "P1");
    EXPECT_EQ(p[0].fixed, "true");
    EXPECT_EQ(p[0].name, "main");
    EXPECT_EQ(p[0].xMin, -1);
    EXPECT_EQ(p[0].xMax, 1);
    EXPECT_EQ(p[0].yMin, -2);
    EXPECT_EQ(p[0].zMax, 3);
    EXPECT_EQ(p[1].token, "P2");
    EXPECT_TRUE(p[1].fixed.isEmpty());
    EXPECT_EQ(p[1].xMin, 0);
    EXPECT_EQ(p[1].yMax, 0);  // two pairs: all six stay 0
    EXPECT_TRUE(p[2].token.isEmpty());
    EXPECT_TRUE(p[2].name.isEmpty());
}

TEST(OnvifQueryMedia, ProfileLimitsReadFromTheirOwnElements) {
    // The axis name fills both the opening and the closing tag, because arg() replaces each
    // occurrence of the lowest placeholder.
    auto range = [](const char* axis, int lo, int hi) {
        return QStringLiteral("<tt:%1><tt:Min>%2</tt:Min><tt:Max>%3</tt:Max></tt:%1>").arg(axis).arg(lo).arg(hi);
    };
    auto panTilt = [&](const QString& ranges) {
        return "<tt:PanTiltLimits><tt:Range><tt:URI>space</tt:URI>" + ranges + "</tt:Range></tt:PanTiltLimits>";
    };
    auto zoom = [&](const QString& ranges) {
        return "<tt:ZoomLimits><tt:Range><tt:URI>space</tt:URI>" + ranges + "</tt:Range></tt:ZoomLimits>";
    };
    // The zoom range is called XRange just like the pan range. Only the enclosing ZoomLimits or
    // PanTiltLimits tells them apart, so a search by the range's name alone would mix up the two.
    const QString x = range("XRange", -10, 10), y = range("YRange", -20, 20), z = range("XRange", 0, 30);
    // A range the camera puts elsewhere in the profile (not a PTZ limit).
    const QString other = "<tt:Extension><tt:Quality>" + range("Range", 1, 99) + "</tt:Quality></tt:Extension>";
    struct Row {
        const char* what;
        QString ptz;
        double xMin, xMax, yMin, yMax, zMin, zMax;
    } rows[] = {
        {"no limits (0 ranges)", QString(), 0, 0, 0, 0, 0, 0},
        {"pan only (1 range)", panTilt(x), -10, 10, 0, 0, 0, 0},
        {"zoom only (1 range)", zoom(z), 0, 0, 0, 0, 0, 30},
        {"pan and tilt, no zoom (2 ranges)", panTilt(x + y), -10, 10, -20, 20, 0, 0},
        {"all three", panTilt(x + y) + zoom(z), -10, 10, -20, 20, 0, 30},
        {"zoom before pan-tilt", zoom(z) + panTilt(x + y), -10, 10, -20, 20, 0, 30},
        {"tilt before pan", panTilt(y + x) + zoom(z), -10, 10, -20, 20, 0, 30},
        {"a fourth range elsewhere", other + panTilt(x + y) + zoom(z), -10, 10, -20, 20, 0, 30},
        {"a fourth range, no zoom", panTilt(x + y) + other, -10, 10, -20, 20, 0, 0},
        {"an axis without its max", panTilt("<tt:XRange><tt:Min>-5</tt:Min></tt:XRange>" + y), 0, 0, -20, 20, 0, 0},
    };
    // The rows vary the number, the order and the place of the ranges, and the result must not
    // depend on any of these. A range counts only if it is complete: with a Min of -5 and no Max
    // both pan limits stay 0, while the tilt next to it is still read.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        OnvifQuery q;
        parsed(q, reply("<trt:GetProfilesResponse><trt:Profiles token=\"P1\"><tt:Name>main</tt:Name>"
                        "<tt:PTZConfiguration token=\"ptz\">" + row.ptz +
                        "</tt:PTZConfiguration></trt:Profiles></trt:GetProfilesResponse>"));
        const QList<OnvifProfileInfo> p = q.parseProfiles();
        ASSERT_EQ(p.size(), 1);
        EXPECT_EQ(p[0].token, "P1");
        EXPECT_EQ(p[0].xMin, row.xMin);
        EXPECT_EQ(p[0].xMax, row.xMax);
        EXPECT_EQ(p[0].yMin, row.yMin);
        EXPECT_EQ(p[0].yMax, row.yMax);
        EXPECT_EQ(p[0].zMin, row.zMin);
        EXPECT_EQ(p[0].zMax, row.zMax);
    }
}

TEST(OnvifQueryMedia, UriAndVideoSources) {
    OnvifQuery q;
    parsed(q, reply("<trt:GetVideoSourcesResponse><tt:Uri>rtsp://h/1</tt:Uri><trt:VideoSources token=\"V1\">"
                    "<tt:Framerate>25</tt:Framerate><tt:Resolution><tt:Width>1920</tt:Width><tt:Height>1080"
                    "</tt:Height></tt:Resolution><tt:Imaging><tt:Brightness>50</tt:Brightness><tt:ColorSaturation>60"
                    "</tt:ColorSaturation><tt:Contrast>x</tt:Contrast><tt:Sharpness>30</tt:Sharpness></tt:Imaging>"
                    "</trt:VideoSources><trt:VideoSources token=\"V2\"><tt:Resolution><tt:Width>1</tt:Width>"
                    "</tt:Resolution></trt:VideoSources></trt:GetVideoSourcesResponse>"));
    EXPECT_EQ(q.parseUri(), "rtsp://h/1");
    const QList<OnvifVideoSource> s = q.parseVideoSources();
    // The second source lacks most of its elements but still has its entry. Missing values, and
    // text that is not a number such as the contrast "x", read as 0, so a caller cannot tell them
    // from a real 0.
    ASSERT_EQ(s.size(), 2);
    EXPECT_EQ(s[0].token, "V1");
    EXPECT_EQ(s[0].framerate, 25);
    EXPECT_EQ(s[0].width, 1920);
    EXPECT_EQ(s[0].height, 1080);
    EXPECT_EQ(s[0].brightness, 50);
    EXPECT_EQ(s[0].colorSaturation, 60);
    EXPECT_EQ(s[0].contrast, 0);  // not a number
    EXPECT_EQ(s[0].sharpness, 30);
    // The reply does give a width of 1, but the resolution has no height, so neither is taken.
    EXPECT_EQ(s[1].width, 0);  // a resolution of one child
    EXPECT_EQ(s[1].brightness, 0);
}

TEST(OnvifQueryImaging, OptionsAndSettings) {
    OnvifQuery q;
    parsed(q, reply("<tt:ImagingOptions><tt:Brightness><tt:Min>1</tt:Min><tt:Max>99</tt:Max></tt:Brightness>"
                    "<tt:Contrast><tt:Min>2</tt:Min><tt:Max>98</tt:Max></tt:Contrast></tt:ImagingOptions>"));
    // One record is used for both replies, the way a caller would combine them. The options fill
    // only the ranges and the settings only the current values, so either call can follow the
    // other without losing data.
    OnvifImageSetting s;
    s.brightness = 7;
    q.parseImageOptions(s);
    EXPECT_EQ(s.brightnessMin, 1);
    EXPECT_EQ(s.brightnessMax, 99);
    EXPECT_EQ(s.contrastMin, 2);
    EXPECT_EQ(s.colorSaturationMin, 0);
    EXPECT_EQ(s.colorSaturationMax, 255);  // missing: 0 and 255
    EXPECT_EQ(s.sharpnessMax, 255);
    EXPECT_EQ(s.brightness, 7);  // current values untouched

    OnvifQuery settings;
    parsed(settings, reply("<tt:ImagingSettings><tt:Brightness>40</tt:Brightness><tt:Sharpness>9</tt:Sharpness>"
                           "</tt:ImagingSettings>"));
    // Reads a second reply into the record filled above. The 99 checked below can therefore only
    // come from the first one.
    settings.parseImageSettings(s);
    EXPECT_EQ(s.brightness, 40);
    EXPECT_EQ(s.sharpness, 9);
    EXPECT_EQ(s.contrast, 0);
    EXPECT_EQ(s.brightnessMax, 99);  // ranges untouched
}

TEST(OnvifQueryPtz, Presets) {
    OnvifQuery q;
    parsed(q, reply("<tptz:GetPresetsResponse><tptz:Preset token=\"1\"><tt:Name>door</tt:Name><tt:PTZPosition>"
                    "<tt:PanTilt x=\"0.5\" y=\"-0.25\"/><tt:Zoom x=\"0.1\"/></tt:PTZPosition></tptz:Preset>"
                    "<tptz:Preset token=\"2\"><tt:PTZPosition><tt:PanTilt x=\"1\" y=\"1\"/></tt:PTZPosition>"
                    "</tptz:Preset></tptz:GetPresetsResponse>"));
    // The position is read only when both PanTilt and Zoom are present. The second preset has a
    // PanTilt with x="1" but no Zoom, so its x stays 0.
    const QList<OnvifPresetInfo> p = q.parsePresets();
    ASSERT_EQ(p.size(), 2);
    EXPECT_EQ(p[0].token, "1");
    EXPECT_EQ(p[0].name, "door");
    EXPECT_EQ(p[0].x, 0.5);
    EXPECT_EQ(p[0].y, -0.25);
    EXPECT_EQ(p[0].z, 0.1);
    // This is the second preset in the list and still gets number 1, so the number in a substitute
    // name does not follow from the one-based place.
    EXPECT_EQ(p[1].name, "ptz1");  // no Name
    EXPECT_EQ(p[1].x, 0);          // position of one child
}

TEST(OnvifQueryEvents, EventAndSubscriptionAddress) {
    const QString message = QStringLiteral(
        "<wsnt:NotificationMessage><tt:Message><tt:Source><tt:SimpleItem Name=\"Src\" Value=\"V1\"/></tt:Source>"
        "<tt:Data><tt:SimpleItem Name=\"IsMotion\" Value=\"true\"/></tt:Data></tt:Message></wsnt:NotificationMessage>");
    // Without this binding the notifications could not be found, and the envelope itself would not
    // be namespace-correct XML.
    const QString wsnt = QStringLiteral("xmlns:wsnt=\"%1\"").arg(OnvifNs::kNotification);
    OnvifQuery q;
    // The address has the wsa5 prefix, which reply() binds to the 2005 addressing namespace,
    // unlike wsa, which discovery replies use.
    parsed(q, reply("<tev:PullMessagesResponse><tev:TerminationTime>T1</tev:TerminationTime>" + message +
                        "</tev:PullMessagesResponse><wsa5:Address>http://h/sub</wsa5:Address>",
                    wsnt));
    const OnvifEventInfo e = q.parseEvent();
    EXPECT_EQ(e.terminationTime, "T1");
    EXPECT_EQ(e.sourceName, "Src");
    EXPECT_EQ(e.sourceValue, "V1");
    EXPECT_EQ(e.dataName, "IsMotion");
    EXPECT_EQ(e.dataValue, "true");
    EXPECT_EQ(q.parseSubscriptionAddress(), "http://h/sub");

    OnvifQuery two;
    parsed(two, reply("<tev:PullMessagesResponse><tev:TerminationTime>T2</tev:TerminationTime>" + message + message +
                          "</tev:PullMessagesResponse>",
                      wsnt));
    // parseEvent() has room for a single notification. With two in the reply it takes neither of
    // them and keeps only the termination time, so a reply with several has to go through
    // parseEvents().
    const OnvifEventInfo only = two.parseEvent();
    EXPECT_EQ(only.terminationTime, "T2");
    EXPECT_TRUE(only.sourceName.isEmpty());
    EXPECT_TRUE(only.dataValue.isEmpty());
}

TEST(OnvifQueryEvents, EveryNotificationOfAReply) {
    // Here tt:Message is wrapped in a wsnt:Message, while the single-event test above has it
    // directly in the notification. Source and data are passed as XML, so a message can have
    // several items or none.
    const auto message = [](const char* source, const char* data) {
        return QStringLiteral("<wsnt:NotificationMessage><wsnt:Message><tt:Message><tt:Source>%1</tt:Source>"
                              "<tt:Data>%2</tt:Data></tt:Message></wsnt:Message></wsnt:NotificationMessage>")
            .arg(QLatin1String(source), QLatin1String(data));
    };
    const QString wsnt = QStringLiteral("xmlns:wsnt=\"%1\"").arg(OnvifNs::kNotification);
    OnvifQuery q;
    parsed(q, reply("<tev:PullMessagesResponse><tev:TerminationTime>T3</tev:TerminationTime>" +
                        message("<tt:SimpleItem Name=\"S\" Value=\"1\"/>", "<tt:SimpleItem Name=\"IsMotion\" "
                                                                             "Value=\"true\"/><tt:SimpleItem Name=\"X\"/>") +
                        message("", "") + message("<tt:SimpleItem Name=\"S\" Value=\"2\"/>",
                                                  "<tt:SimpleItem Name=\"IsTamper\" Value=\"false\"/>") +
                        "</tev:PullMessagesResponse>",
                    wsnt));
    const QList<OnvifEventInfo> events = q.parseEvents();
    // The notification without any items is kept as an entry with empty fields, so positions in
    // the list match those in the reply. Each entry also gets a copy of the reply's one
    // termination time.
    ASSERT_EQ(events.size(), 3);
    EXPECT_EQ(events[0].terminationTime, "T3");
    EXPECT_EQ(events[0].sourceValue, "1");
    EXPECT_EQ(events[0].dataName, "IsMotion");  // the first item
    EXPECT_EQ(events[0].dataValue, "true");
    EXPECT_TRUE(events[1].dataName.isEmpty());   // no data
    EXPECT_EQ(events[1].terminationTime, "T3");
    EXPECT_EQ(events[2].sourceValue, "2");
    EXPECT_EQ(events[2].dataName, "IsTamper");

    OnvifQuery none;
    parsed(none, reply("<tev:PullMessagesResponse><tev:TerminationTime>T4</tev:TerminationTime>"
                       "</tev:PullMessagesResponse>"));
    // Without notifications there is no entry to carry the termination time, so T4 cannot be read
    // from this list.
    EXPECT_TRUE(none.parseEvents().isEmpty());
    // Two termination times: the notifications stay, the time is unknown.
    OnvifQuery twice;
    parsed(twice, reply("<tev:TerminationTime>A</tev:TerminationTime><tev:TerminationTime>B</tev:TerminationTime>" +
                        message("", "<tt:SimpleItem Name=\"N\" Value=\"v\"/>"), wsnt));
    // The reply is parsed again with each call and gives the same result each time, so reading
    // does not use up the query.
    ASSERT_EQ(twice.parseEvents().size(), 1);
    EXPECT_TRUE(twice.parseEvents()[0].terminationTime.isEmpty());
    EXPECT_EQ(twice.parseEvents()[0].dataName, "N");
}

TEST(OnvifSoapFaults, AFaultIsToldFromAReply) {
    // The code is taken from the Subcode when there is one, so "ter:NotAuthorized" is preferred to
    // "env:Sender", and otherwise from the Code itself. SOAP 1.1 has faultcode and faultstring
    // without a prefix instead. A Fault counts only as a direct child of the Body and in the
    // envelope's namespace, so the one in the header row's x element is passed over.
    const struct {
        const char* what;
        QByteArray bytes;
        bool fault;
        const char* code;
        const char* reason;
    } rows[] = {
        {"SOAP 1.2", reply("<env:Fault><env:Code><env:Value>env:Sender</env:Value><env:Subcode><env:Value>"
                           "ter:NotAuthorized</env:Value></env:Subcode></env:Code><env:Reason><env:Text xml:lang=\"en\">"
                           "Sender not authorized</env:Text></env:Reason></env:Fault>"),
         true, "ter:NotAuthorized", "Sender not authorized"},
        {"SOAP 1.2 with a header", "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\"><s:Header><x>"
                                   "<s:Fault/></x></s:Header><s:Body><s:Fault><s:Code><s:Value>s:Receiver</s:Value>"
                                   "</s:Code><s:Reason><s:Text>busy</s:Text></s:Reason></s:Fault></s:Body></s:Envelope>",
         true, "s:Receiver", "busy"},
        {"SOAP 1.1", "<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\"><e:Body><e:Fault><faultcode>"
                     "e:Client</faultcode><faultstring>bad request</faultstring></e:Fault></e:Body></e:Envelope>",
         true, "e:Client", "bad request"},
        {"a reply", reply("<tds:GetHostnameResponse/>"), false, "", ""},
        {"a Fault deeper in the body", reply("<tds:X><env:Fault/></tds:X>"), false, "", ""},
        {"a Fault of another namespace", reply("<tt:Fault/>"), false, "", ""},
        {"no envelope", "<Fault/>", false, "", ""},
        {"not XML", "\xFF\xD8\xFF\xE0 picture", false, "", ""},
        {"empty", "", false, "", ""},
    };
    for (const auto& r : rows) {
        // A new record for each row. For bytes that are not a fault, both texts must still be
        // empty afterwards.
        OnvifSoapFault fault;
        EXPECT_EQ(OnvifSoap::readFault(r.bytes, &fault), r.fault) << r.what;
        EXPECT_EQ(fault.code, r.code) << r.what;
        EXPECT_EQ(fault.reason, r.reason) << r.what;
    }
}
