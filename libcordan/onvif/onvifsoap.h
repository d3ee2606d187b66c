#pragma once
// Building blocks of every ONVIF request: the request templates (Qt resources
// ":/onvifsend/<name>.xml"), the one filler of their placeholders, message
// identifiers, the WS-Security UsernameToken with password digest, its SOAP
// header and a small envelope builder.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include "core_base/cordan_global.h"

namespace OnvifSoap {

// The template text with CR LF appended; empty when there is no such template.
CORDAN_EXPORT QByteArray readTemplate(const QString& name);

// "&", "<", ">", '"' and "'" as character references; other text unchanged.
CORDAN_EXPORT QString xmlEscape(const QString& text);

// Fills the template `name` in one pass: "%1" becomes `header` as it stands
// (a security header, token or message identifier made below), "%2" on the
// arguments in order, each XML-escaped. A "%n" inside a value stays text; a
// placeholder without an argument stays as it is. Empty when the template
// cannot be read.
CORDAN_EXPORT QByteArray fillTemplate(const QString& name, const QString& header, const QStringList& args = {});
// The same filler over a text of our own: "%1" on the arguments in order,
// each XML-escaped (request bodies written as fixed lines).
CORDAN_EXPORT QString fillValues(const QString& text, const QStringList& args);
// fillTemplate with the security header built for this account.
CORDAN_EXPORT QByteArray securedRequest(const QString& name, const QString& userName, const QString& password,
                                        const QStringList& args = {});

// A new random UUID, 36 lower-case characters without braces.
CORDAN_EXPORT QString newMessageId();

// The content of a UsernameToken element: user name, password digest, nonce
// and creation time. Every token has a nonce of its own (16 random bytes),
// so no two tokens are alike, even within one millisecond.
CORDAN_EXPORT QString usernameToken(const QString& userName, const QString& password);
// The same with a given nonce and creation time (tests and the fake's checks).
CORDAN_EXPORT QString usernameToken(const QString& userName, const QString& password, const QByteArray& nonce,
                                    const QByteArray& created);
// Base64 of SHA-1 over nonce, created and the password (Latin-1).
CORDAN_EXPORT QByteArray passwordDigest(const QByteArray& nonce, const QByteArray& created,
                                        const QString& password);

// The SOAP header block carrying a UsernameToken.
CORDAN_EXPORT QString securityHeader(const QString& token);

// A whole envelope around `header` and `body`; with elementOnly, `body` is
// the name of an empty element of the ONVIF device namespace.
CORDAN_EXPORT QString soapEnvelope(const QString& header, const QString& body, bool elementOnly);

}  // namespace OnvifSoap
