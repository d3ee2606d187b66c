/*
 * Parses the bytes of a SOAP 1.2 request into a flat record of operation, addressing headers and
 * username token, and supplies the digest and base64 helpers for checking that token.
 * readSoapRequest only collects the credentials; comparing them with a password is left to a
 * separate call of tokenMatches. Missing optional parts become empty strings, so callers need no
 * null checks.
 */
#include "soap_request.h"

#include <openssl/evp.h>
#include <openssl/md5.h>
#include <openssl/sha.h>

#include <cstdio>

#include "wire_names.h"

namespace fake_onvif {

namespace {

// Accepts a null parent, which lets callers pass on a header or token that was not found.
std::string childText(const XmlNode* parent, const char* ns, const char* name) {
    if (!parent) return std::string();
    const XmlNode* n = parent->child(ns, name);
    return n ? n->text : std::string();
}

// A header field of either WS-Addressing version.
std::string addressing(const XmlNode* header, const char* name) {
    // The 2005 namespace wins; the 2004 one is consulted when the first gives nothing or an empty
    // text.
    std::string v = childText(header, ns::kAddressing2005, name);
    return v.empty() ? childText(header, ns::kAddressing2004, name) : v;
}

}  // namespace

std::string SoapRequest::argument(const std::string& name, const std::string& attr) const {
    // The operation element itself may be the one asked for. A missing element and an empty one
    // both give an empty string.
    const XmlNode* n = operation.name == name ? &operation : operation.find(name);
    if (!n) return std::string();
    return attr.empty() ? n->text : n->attribute(attr);
}

SoapRequest readSoapRequest(const std::string& bytes) {
    SoapRequest r;
    auto doc = parseXml(bytes, &r.error);
    if (!doc) return r;
    if (doc->ns != ns::kSoap || doc->name != "Envelope") {
        r.error = "not a SOAP 1.2 envelope";
        return r;
    }
    const XmlNode* body = doc->child(ns::kSoap, "Body");
    if (!body || body->children.empty()) {
        r.error = "no operation in the body";
        return r;
    }
    // The first child of Body is the operation. It is copied, so the request stays usable after
    // the parsed document is gone.
    r.operation = body->children.front();
    r.actionNs = r.operation.ns;
    r.action = r.operation.name;

    const XmlNode* header = doc->child(ns::kSoap, "Header");
    r.wsaAction = addressing(header, "Action");
    r.wsaTo = addressing(header, "To");
    r.messageId = addressing(header, "MessageID");
    const XmlNode* security = header ? header->child(ns::kSecext, "Security") : nullptr;
    const XmlNode* token = security ? security->child(ns::kSecext, "UsernameToken") : nullptr;
    if (token) {
        r.token.present = true;
        r.token.username = childText(token, ns::kSecext, "Username");
        if (const XmlNode* p = token->child(ns::kSecext, "Password")) {
            r.token.password = p->text;
            r.token.passwordType = p->attribute("Type");
        }
        r.token.nonce = childText(token, ns::kSecext, "Nonce");
        r.token.created = childText(token, ns::kUtility, "Created");
    }
    // Set only once the envelope and operation have been found; the earlier returns leave with
    // error filled in instead. Absent headers or credentials are no error.
    r.ok = true;
    return r;
}

// Recomputes the WS-Security digest: base64 of SHA-1 over the decoded nonce bytes, the Created
// text as sent, and the password, in that order. Another password type, or an empty nonce or
// Created, does not match.
bool tokenMatches(const UsernameToken& token, const std::string& password) {
    if (!token.present || token.passwordType != ns::kPasswordDigest) return false;
    const std::string nonce = unbase64(token.nonce);
    if (nonce.empty() || token.created.empty()) return false;
    return base64(sha1(nonce + token.created + password)) == token.password;
}

std::string base64(const std::string& bytes) {
    // Four characters for every started group of three bytes, plus one for the NUL EVP_EncodeBlock
    // writes. A 20-byte SHA-1 digest needs 28 + 1; the resize below drops the NUL.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

std::string unbase64(const std::string& text) {
    // Bad input gives an empty string, the same as empty input, so callers cannot tell the two
    // apart.
    if (text.empty() || text.size() % 4 != 0) return std::string();
    std::string out(text.size() / 4 * 3 + 1, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) return std::string();
    size_t len = static_cast<size_t>(n);
    // EVP_DecodeBlock counts the padding as zero bytes.
    if (text.size() >= 1 && text[text.size() - 1] == '=') --len;
    // "TQ==" decodes to three bytes, and dropping one for each padding sign leaves the single byte
    // "M".
    if (text.size() >= 2 && text[text.size() - 2] == '=') --len;
    out.resize(len);
    return out;
}

// Returns the 20 raw bytes, not hex, since tokenMatches encodes them as base64.
std::string sha1(const std::string& bytes) {
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    return std::string(reinterpret_cast<char*>(digest), sizeof digest);
}

std::string md5Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(text.data(), text.size(), digest, &len, EVP_md5(), nullptr);
    std::string hex;
    // Two hex digits and the terminating NUL.
    char buf[3];
    for (unsigned int i = 0; i < len; ++i) {
        std::snprintf(buf, sizeof buf, "%02x", digest[i]);
        hex += buf;
    }
    return hex;
}

}  // namespace fake_onvif
