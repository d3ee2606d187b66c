#pragma once
// The account inside an RTSP address, one rule for every device kind and for
// the open of an address: user and password are percent-encoded as RFC 3986
// allows in user information (UTF-8; unreserved characters stay, everything
// else is encoded, ":" and "@" included), the account ends
// at the last "@" of the authority, and each encoded text is decoded once.
// FFmpeg decodes the account of the address it opens and splits it at its
// first ":", so a user name holding ":" can never pass Digest: such a name is
// refused where a device's account is set.
#include <QString>

#include "core_base/cordan_global.h"

namespace RtspUserInfo {

// One user or password as it may stand in user information.
CORDAN_EXPORT QString encodePart(const QString& text);
// "user:password", each part encoded.
CORDAN_EXPORT QString encode(const QString& user, const QString& password);
// False for a user name no RTSP address can carry (one holding ":").
CORDAN_EXPORT bool isUsableUser(const QString& user);

// "rtsp://user:password@rest" of an address whose account is plain text, with
// the account encoded: split at the last "@" and the first ":" after it.
// Without "@", or with "@" first, unchanged.
CORDAN_EXPORT QString encodeUrl(const QString& url);
// The reverse for an address whose account is encoded: the account is what
// precedes the last "@" of the authority (which ends at the first "/", "?"
// or "#"), user and password are decoded once. Other addresses unchanged.
CORDAN_EXPORT QString decodeUrl(const QString& url);

}  // namespace RtspUserInfo
