/*
 * Holds the namespace URIs, and one password type, that requests are built with and parsed
 * elements compared against. The comparison is by exact text, so a single changed character makes
 * lookups miss. The constants are character arrays: one side of a comparison or a concatenation
 * must be a std::string.
 */
#pragma once
// Namespace URIs of what the fake camera reads and writes.
namespace fake_onvif::ns {

inline constexpr char kSoap[] = "http://www.w3.org/2003/05/soap-envelope";
// WS-Addressing has two namespaces here because its editions are separate vocabularies to an XML
// parser.
inline constexpr char kAddressing2004[] = "http://schemas.xmlsoap.org/ws/2004/08/addressing";
inline constexpr char kAddressing2005[] = "http://www.w3.org/2005/08/addressing";
inline constexpr char kDiscovery[] = "http://schemas.xmlsoap.org/ws/2005/04/discovery";
inline constexpr char kSecext[] = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd";
inline constexpr char kUtility[] = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd";
// Not a namespace but the value of the Type attribute of a Password element.
inline constexpr char kPasswordDigest[] =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0#PasswordDigest";
inline constexpr char kSchema[] = "http://www.onvif.org/ver10/schema";
inline constexpr char kDevice[] = "http://www.onvif.org/ver10/device/wsdl";
inline constexpr char kMedia[] = "http://www.onvif.org/ver10/media/wsdl";
inline constexpr char kEvents[] = "http://www.onvif.org/ver10/events/wsdl";
// PTZ and imaging are ver20, unlike the device and media services.
inline constexpr char kPtz[] = "http://www.onvif.org/ver20/ptz/wsdl";
inline constexpr char kImaging[] = "http://www.onvif.org/ver20/imaging/wsdl";
inline constexpr char kNetwork[] = "http://www.onvif.org/ver10/network/wsdl";
inline constexpr char kNotification[] = "http://docs.oasis-open.org/wsn/b-2";

}  // namespace fake_onvif::ns
