// The Digest answer's two halves: reading WWW-Authenticate the way the
// client does, and the Authorization value it builds, checked against the
// fake camera's independent RFC 2617 computation.
#include <gtest/gtest.h>

#include <QSet>

#include "http_digest.h"
#include "onvif/onvifdigest.h"

TEST(OnvifDigestChallenge, ReadsTheFourValues) {
    const struct {
        const char* header;
        const char* realm;
        const char* qop;
        const char* nonce;
        const char* opaque;
    } rows[] = {
        {"Digest realm=\"cam\", qop=\"auth\", nonce=\"n1\", opaque=\"o1\"", "cam", "auth", "n1", "o1"},
        // The list is split at every comma, also inside quotes: the qop list keeps its first value.
        {"Digest qop=\"auth,auth-int\", realm=\"cam\", nonce=\"n2\"", "cam", "auth", "n2", ""},
        {"Digest realm=\"cam\",,  nonce=\"n3\" ,stale=FALSE", "cam", "", "n3", ""},
        {"Digest realm=cam,nonce=n4", "cam", "", "n4", ""},
        {"Basic realm=\"cam\"", "", "", "", ""},
        {"digest realm=\"cam\"", "", "", "", ""},  // case-sensitive
        {"Digest", "", "", "", ""},
        {"", "", "", "", ""},
    };
    for (const auto& r : rows) {
        const OnvifDigestChallenge c = OnvifDigest::parseChallenge(r.header);
        EXPECT_EQ(c.realm, r.realm) << r.header;
        EXPECT_EQ(c.qop, r.qop) << r.header;
        EXPECT_EQ(c.nonce, r.nonce) << r.header;
        EXPECT_EQ(c.opaque, r.opaque) << r.header;
    }
}

TEST(OnvifDigestAnswer, FormAndResponse) {
    const OnvifDigestChallenge c = OnvifDigest::parseChallenge("Digest realm=\"cam\", qop=\"auth,auth-int\", nonce=\"n1\"");
    const QByteArray value = OnvifDigest::authorization(c, "admin", "secret", "/onvif/device_service",
                                                        "0123456789abcdefghijABCDEFGHIJ01");
    EXPECT_TRUE(value.startsWith("Digest  ,username=\"admin\",realm=\"cam\",qop=\"auth\",algorithm=\"MD5\","
                                 "uri=\"/onvif/device_service\",nonce=\"n1\",nc=00000001,"
                                 "cnonce=\"0123456789abcdefghijABCDEFGHIJ01\",opaque=\"\",response=\""))
        << value.constData();

    fake_onvif::DigestScript camera;
    camera.enabled = true;
    camera.realm = "cam";
    camera.qop = "auth,auth-int";
    camera.nonce = "n1";
    EXPECT_TRUE(fake_onvif::digestMatches(camera, value.toStdString(), "admin", "secret", "POST", "/onvif/device_service"));
    EXPECT_FALSE(fake_onvif::digestMatches(camera, value.toStdString(), "admin", "other", "POST", "/onvif/device_service"));
    EXPECT_FALSE(fake_onvif::digestMatches(camera, value.toStdString(), "admin", "secret", "POST", "/onvif/Media"));
}

TEST(OnvifDigestAnswer, ClientNoncesAreNewEachTime) {
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString n = OnvifDigest::clientNonce();
        EXPECT_EQ(n.size(), 32);
        for (QChar ch : n) EXPECT_TRUE(ch.isLetterOrNumber() && ch.unicode() < 128) << n.toStdString();
        seen.insert(n);
    }
    EXPECT_EQ(seen.size(), 200);
}
