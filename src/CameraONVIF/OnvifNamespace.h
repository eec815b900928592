#pragma once

namespace orlentis {

// Namespace URIs of the ONVIF, SOAP, WS-Security, WS-Addressing and WS-Discovery documents.
namespace OnvifNamespace {
inline constexpr const char* kSOAP12 = "http://www.w3.org/2003/05/soap-envelope";
inline constexpr const char* kDevice = "http://www.onvif.org/ver10/device/wsdl";
inline constexpr const char* kMedia = "http://www.onvif.org/ver10/media/wsdl";
inline constexpr const char* kSchema = "http://www.onvif.org/ver10/schema";
inline constexpr const char* kPTZ = "http://www.onvif.org/ver20/ptz/wsdl";
inline constexpr const char* kAddressing2004 = "http://schemas.xmlsoap.org/ws/2004/08/addressing";
inline constexpr const char* kAddressing2005 = "http://www.w3.org/2005/08/addressing";
inline constexpr const char* kEvents = "http://www.onvif.org/ver10/events/wsdl";
inline constexpr const char* kBaseNotification = "http://docs.oasis-open.org/wsn/b-2";
inline constexpr const char* kSecurityExtension =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd";
inline constexpr const char* kSecurityUtility =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd";
inline constexpr const char* kPasswordDigest =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0#PasswordDigest";
inline constexpr const char* kBase64Binary =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-soap-message-security-1.0#Base64Binary";
inline constexpr const char* kXMLSchemaInstance = "http://www.w3.org/2001/XMLSchema-instance";
inline constexpr const char* kXMLSchema = "http://www.w3.org/2001/XMLSchema";
inline constexpr const char* kDiscovery2005 = "http://schemas.xmlsoap.org/ws/2005/04/discovery";
inline constexpr const char* kNetwork = "http://www.onvif.org/ver10/network/wsdl";
inline constexpr const char* kTopics = "http://www.onvif.org/ver10/topics";
inline constexpr const char* kTopicsWS = "http://docs.oasis-open.org/wsn/t-1";
inline constexpr const char* kBaseNotificationWSDL = "http://docs.oasis-open.org/wsn/bw-2";
} // namespace OnvifNamespace

// SOAP actions of the device service.
namespace OnvifSOAPAction {
inline constexpr const char* kGetCapabilities = "http://www.onvif.org/ver10/device/wsdl/GetCapabilities";
inline constexpr const char* kGetDeviceInformation = "http://www.onvif.org/ver10/device/wsdl/GetDeviceInformation";
inline constexpr const char* kGetSystemDateAndTime = "http://www.onvif.org/ver10/device/wsdl/GetSystemDateAndTime";
} // namespace OnvifSOAPAction

} // namespace orlentis
