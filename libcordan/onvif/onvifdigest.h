#pragma once
// The HTTP Digest answer of OnvifRequest::auth: reading a camera's
// WWW-Authenticate challenge and building the Authorization value (the
// RFC 2617 computation with quality of protection, for POST).
#include <QByteArray>
#include <QString>

#include "core_base/cordan_global.h"

struct OnvifDigestChallenge {
    QString realm;
    QString qop;
    QString nonce;
    QString opaque;
};

namespace OnvifDigest {

// The four values of a "Digest ..." header, split at every comma; any other
// header leaves them empty. Quotes are dropped, unknown parts ignored.
CORDAN_EXPORT OnvifDigestChallenge parseChallenge(const QByteArray& header);

// 32 letters and digits from the system's random source, new for each answer.
CORDAN_EXPORT QString clientNonce();

// The Authorization value answering `challenge` for a POST of `uri`
// (the decoded request path), with nonce count 00000001.
CORDAN_EXPORT QByteArray authorization(const OnvifDigestChallenge& challenge, const QString& userName,
                                       const QString& password, const QString& uri, const QString& cnonce);

}  // namespace OnvifDigest
