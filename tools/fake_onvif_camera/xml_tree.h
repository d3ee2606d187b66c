#pragma once
// The fake camera's own XML reading (expat, with namespaces resolved), so
// that what the client sends is checked by a parser other than the client's.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fake_onvif {

struct XmlNode {
    std::string ns;      // namespace URI, empty when none
    std::string name;    // local name
    std::string prefix;  // as written
    std::vector<std::pair<std::string, std::string>> attributes;  // local name (or "uri|local") -> value
    std::map<std::string, std::string> bindings;                  // prefixes in scope ("" = default)
    std::string text;                                             // character data directly inside
    std::vector<XmlNode> children;

    const XmlNode* child(const std::string& ns, const std::string& name) const;
    // First element of that local name anywhere below (depth first), any namespace.
    const XmlNode* find(const std::string& name) const;
    std::string attribute(const std::string& name) const;
    // A QName text such as "dn:NetworkVideoTransmitter" resolved in this element's scope.
    std::pair<std::string, std::string> resolve(const std::string& qname) const;
};

// The document's root element; nullopt (with the reason) for anything that
// is not well-formed namespaced XML, has a document type declaration or is
// nested deeper than 256.
std::optional<XmlNode> parseXml(const std::string& bytes, std::string* error = nullptr);

// "&", "<", ">", '"' as character references.
std::string xmlEscape(const std::string& text);

}  // namespace fake_onvif
