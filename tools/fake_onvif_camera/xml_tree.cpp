/*
 * Turns XML bytes into a tree of XmlNode and offers lookups on it and escaping for text to be
 * written. parseXml() runs expat over the whole input; the callbacks of Builder keep a stack of
 * open elements and attach each new one to the innermost. Each node carries the namespace bindings
 * in force at its place, so prefixes inside text can still be resolved after parsing. A failure in
 * a callback stops expat and leaves its reason in Builder::error.
 */
#include "xml_tree.h"

#include <expat.h>

namespace fake_onvif {

namespace {

// Limits the open elements, and with them the recursion of find() over the finished tree.
constexpr int kMaxDepth = 256;

struct Builder {
    XML_Parser parser = nullptr;
    std::vector<XmlNode*> stack;
    std::unique_ptr<XmlNode> root;
    std::map<std::string, std::string> pending;  // declarations of the element about to start
    std::string error;

    // Writes only the parts it finds, so the outputs must come in empty. "uri|Body|s" gives uri,
    // Body and s; a name without a bar is all local name.
    static void splitName(const char* full, std::string& ns, std::string& local, std::string& prefix) {
        // expat gives "uri|local|prefix", "uri|local" or "local".
        std::string s(full);
        const auto a = s.find('|');
        if (a == std::string::npos) {
            local = s;
            return;
        }
        ns = s.substr(0, a);
        const auto b = s.find('|', a + 1);
        local = s.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
        if (b != std::string::npos) prefix = s.substr(b + 1);
    }

    static void XMLCALL start(void* data, const char* name, const char** attrs) {
        auto* self = static_cast<Builder*>(data);
        if (static_cast<int>(self->stack.size()) >= kMaxDepth) {
            // Set before the stop, so that parseXml() reports this reason and not expat's general
            // one for an aborted parse.
            self->error = "nested too deep";
            XML_StopParser(self->parser, XML_FALSE);
            return;
        }
        XmlNode node;
        splitName(name, node.ns, node.name, node.prefix);
        // Starts from the parent's bindings and then lays the element's own over them, so an inner
        // declaration of the same prefix wins.
        if (!self->stack.empty()) node.bindings = self->stack.back()->bindings;
        for (auto& p : self->pending) node.bindings[p.first] = p.second;
        // Without this the declarations would also apply to the next element, even a sibling.
        self->pending.clear();
        // expat passes names and values alternating, ended by a null pointer.
        for (int i = 0; attrs[i]; i += 2) {
            std::string ns, local, prefix;
            splitName(attrs[i], ns, local, prefix);
            node.attributes.emplace_back(ns.empty() ? local : ns + "|" + local, attrs[i + 1]);
        }
        if (self->stack.empty()) {
            self->root = std::make_unique<XmlNode>(std::move(node));
            self->stack.push_back(self->root.get());
        } else {
            // Growing this list may move the siblings already in it, but those are closed and no
            // longer on the stack, so the stack's pointers stay valid.
            self->stack.back()->children.push_back(std::move(node));
            self->stack.push_back(&self->stack.back()->children.back());
        }
    }

    static void XMLCALL end(void* data, const char*) {
        auto* self = static_cast<Builder*>(data);
        if (!self->stack.empty()) self->stack.pop_back();
    }

    static void XMLCALL chars(void* data, const char* s, int len) {
        auto* self = static_cast<Builder*>(data);
        // expat may deliver one text in several pieces, so they are appended. Text before and
        // after a child ends up joined in the parent.
        if (!self->stack.empty()) self->stack.back()->text.append(s, static_cast<size_t>(len));
    }

    static void XMLCALL nsStart(void* data, const char* prefix, const char* uri) {
        // Called before the start of the element that has the declaration, hence the buffer. A
        // null prefix means the default namespace and is stored under the empty key.
        static_cast<Builder*>(data)->pending[prefix ? prefix : ""] = uri ? uri : "";
    }

    static void XMLCALL doctype(void* data, const char*, const char*, const char*, int) {
        auto* self = static_cast<Builder*>(data);
        self->error = "document type declaration";
        XML_StopParser(self->parser, XML_FALSE);
    }
};

}  // namespace

const XmlNode* XmlNode::child(const std::string& wantNs, const std::string& wantName) const {
    for (const XmlNode& c : children)
        if (c.ns == wantNs && c.name == wantName) return &c;
    return nullptr;
}

// Depth first and by local name alone, whatever the namespace: a match deep in the first child
// comes before the second child.
const XmlNode* XmlNode::find(const std::string& wantName) const {
    for (const XmlNode& c : children) {
        if (c.name == wantName) return &c;
        if (const XmlNode* deeper = c.find(wantName)) return deeper;
    }
    return nullptr;
}

// An attribute with a namespace is stored as "uri|local" and must be asked for that way. A missing
// one and an empty one look the same.
std::string XmlNode::attribute(const std::string& wanted) const {
    for (const auto& a : attributes)
        if (a.first == wanted) return a.second;
    return std::string();
}

// For "ter:InvalidArgVal" looks up "ter" among the bindings. A name without a colon takes the
// default namespace; an unbound prefix gives an empty URI.
std::pair<std::string, std::string> XmlNode::resolve(const std::string& qname) const {
    const auto colon = qname.find(':');
    const std::string prefix = colon == std::string::npos ? "" : qname.substr(0, colon);
    const std::string local = colon == std::string::npos ? qname : qname.substr(colon + 1);
    const auto it = bindings.find(prefix);
    return {it == bindings.end() ? std::string() : it->second, local};
}

std::optional<XmlNode> parseXml(const std::string& bytes, std::string* error) {
    Builder b;
    // The separator must be the one splitName() looks for.
    b.parser = XML_ParserCreateNS(nullptr, '|');
    XML_SetReturnNSTriplet(b.parser, 1);
    XML_SetUserData(b.parser, &b);
    XML_SetElementHandler(b.parser, &Builder::start, &Builder::end);
    XML_SetCharacterDataHandler(b.parser, &Builder::chars);
    XML_SetStartNamespaceDeclHandler(b.parser, &Builder::nsStart);
    XML_SetStartDoctypeDeclHandler(b.parser, &Builder::doctype);
    const bool ok = XML_Parse(b.parser, bytes.data(), static_cast<int>(bytes.size()), XML_TRUE) == XML_STATUS_OK;
    // Fills in expat's message only when no callback gave a reason, and must run before the parser
    // is freed.
    if (!ok && b.error.empty()) b.error = XML_ErrorString(XML_GetErrorCode(b.parser));
    XML_ParserFree(b.parser);
    if (!ok || !b.root) {
        if (error) *error = b.error.empty() ? "no root element" : b.error;
        return std::nullopt;
    }
    return std::move(*b.root);
}

// Apostrophes stay as they are, so attribute values must be written in double quotes. Text already
// escaped would be escaped again.
std::string xmlEscape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

}  // namespace fake_onvif
