#include "onvif/onvifsoapfault.h"

#include <QXmlStreamReader>

#include "onvif/onvifnamespaces.h"

namespace OnvifSoap {

namespace {

constexpr char kSoap11Envelope[] = "http://schemas.xmlsoap.org/soap/envelope/";

bool isSoapElement(const QXmlStreamReader& reader, const char* localName) {
    const QStringRef ns = reader.namespaceUri();
    return reader.name() == QLatin1String(localName) &&
           (ns == QLatin1String(OnvifNs::kSoapEnvelope) || ns == QLatin1String(kSoap11Envelope));
}

// Reads the Fault element the reader stands on: SOAP 1.2 Code/Value (the
// innermost Subcode wins) and Reason/Text, or SOAP 1.1 faultcode and faultstring.
void readFaultElement(QXmlStreamReader& reader, OnvifSoapFault* fault) {
    int depth = 0;  // below the Fault; its own end element ends the loop
    bool inCode = false;
    while (!reader.atEnd() && depth >= 0) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::EndElement) {
            if (isSoapElement(reader, "Code")) inCode = false;
            --depth;
            continue;
        }
        if (token != QXmlStreamReader::StartElement) continue;
        ++depth;
        if (isSoapElement(reader, "Code")) {
            inCode = true;
        } else if (inCode && isSoapElement(reader, "Value")) {
            fault->code = reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
            --depth;
        } else if (isSoapElement(reader, "Text") && fault->reason.isEmpty()) {
            fault->reason = reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
            --depth;
        } else if (reader.name() == QLatin1String("faultcode") && reader.namespaceUri().isEmpty()) {
            fault->code = reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
            --depth;
        } else if (reader.name() == QLatin1String("faultstring") && reader.namespaceUri().isEmpty()) {
            fault->reason = reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
            --depth;
        }
    }
}

}  // namespace

bool readFault(const QByteArray& body, OnvifSoapFault* fault) {
    QXmlStreamReader reader(body);
    int depth = 0;
    bool inBody = false;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::DTD) return false;
        if (token == QXmlStreamReader::EndElement) {
            if (--depth == 1) inBody = false;
            continue;
        }
        if (token != QXmlStreamReader::StartElement) continue;
        ++depth;
        // Envelope, then Body (after an optional Header), then the Fault as
        // the body's first element.
        if (depth == 1 && !isSoapElement(reader, "Envelope")) return false;
        if (depth == 2) inBody = isSoapElement(reader, "Body");
        if (depth == 3 && inBody) {
            if (!isSoapElement(reader, "Fault")) return false;
            OnvifSoapFault found;
            readFaultElement(reader, &found);
            if (fault) *fault = found;
            return true;
        }
    }
    return false;
}

}  // namespace OnvifSoap
