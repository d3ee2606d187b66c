#pragma once
// A SOAP 1.2 request as the camera reads it: the operation in the body, the
// WS-Security UsernameToken and the WS-Addressing fields of the header.
#include <string>

#include "xml_tree.h"

namespace fake_onvif {

struct UsernameToken {
    bool present = false;
    std::string username;
    std::string passwordType;
    std::string password;  // the digest, Base64
    std::string nonce;     // Base64
    std::string created;
};

struct SoapRequest {
    bool ok = false;
    std::string error;
    std::string actionNs;  // namespace and local name of the body's element
    std::string action;
    XmlNode operation;     // the body's element
    UsernameToken token;
    std::string wsaAction;
    std::string wsaTo;
    std::string messageId;

    // Text of the first element of that local name inside the operation, or
    // of the attribute `attribute` of it when given; empty when missing.
    std::string argument(const std::string& name, const std::string& attribute = "") const;
};

SoapRequest readSoapRequest(const std::string& bytes);

// Whether `token` proves `password`: digest type, Base64 of SHA-1 over the
// nonce bytes, the creation time and the password.
bool tokenMatches(const UsernameToken& token, const std::string& password);

std::string base64(const std::string& bytes);
// Empty for text that is not Base64.
std::string unbase64(const std::string& text);
std::string sha1(const std::string& bytes);
std::string md5Hex(const std::string& text);

}  // namespace fake_onvif
