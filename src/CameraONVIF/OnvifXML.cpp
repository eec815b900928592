#include "CameraONVIF/OnvifXML.h"

#include "CameraONVIF/OnvifDateFormatter.h"
#include "CameraONVIF/OnvifNamespace.h"
#include "CameraSupport/TypedName.h"
#include "NimbraCore/UuidText.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QUuid>

#include <libxml/tree.h>

#include <charconv>
#include <cmath>
#include <limits>

namespace orlentis {

namespace {

thread_local std::optional<QByteArray> tFixedNonce;
thread_local std::optional<QString> tFixedUUID;

const xmlChar* xml(const char* text)
{
    return reinterpret_cast<const xmlChar*>(text);
}

// The declaration of `prefix` (nullptr for the default namespace) for `uri` on this element or an
// ancestor, if the nearest declaration of that prefix binds that very URI.
xmlNsPtr inheritedNamespace(xmlNodePtr node, const char* prefix, const char* uri)
{
    for (xmlNodePtr element = node; element && element->type == XML_ELEMENT_NODE; element = element->parent) {
        for (xmlNsPtr ns = element->nsDef; ns; ns = ns->next) {
            const bool samePrefix = prefix ? (ns->prefix && xmlStrEqual(ns->prefix, xml(prefix)))
                                           : ns->prefix == nullptr;
            if (samePrefix)
                return xmlStrEqual(ns->href, xml(uri)) ? ns : nullptr;
        }
    }
    return nullptr;
}

// Appends prefix:name (unprefixed with a default declaration for an empty prefix), declaring the
// namespace on the new element unless an ancestor already binds the prefix to the same URI. The
// value is character data: it is escaped when written.
xmlNodePtr addChild(xmlNodePtr parent, const char* prefix, const char* uri, const char* name,
                    const std::optional<QString>& value = std::nullopt)
{
    const char* effectivePrefix = prefix && *prefix ? prefix : nullptr;
    xmlNodePtr child = xmlNewNode(nullptr, xml(name));
    xmlAddChild(parent, child);
    xmlNsPtr ns = inheritedNamespace(parent, effectivePrefix, uri);
    if (!ns)
        ns = xmlNewNs(child, xml(uri), effectivePrefix ? xml(effectivePrefix) : nullptr);
    xmlSetNs(child, ns);
    if (value) {
        const QByteArray text = value->toUtf8();
        xmlNodeAddContentLen(child, reinterpret_cast<const xmlChar*>(text.constData()), int(text.size()));
    }
    return child;
}

void setAttribute(xmlNodePtr node, const char* name, const QString& value)
{
    xmlNewProp(node, xml(name), reinterpret_cast<const xmlChar*>(value.toUtf8().constData()));
}

// XML declaration, line feed, the root on one line, line feed; no encoding is declared, so every
// character outside ASCII is written as a character reference.
OnvifXML::Document write(xmlNodePtr root)
{
    xmlDocPtr document = xmlNewDoc(xml("1.0"));
    if (!document) {
        xmlFreeNode(root);
        return std::unexpected(OrlentisError::networkInvalidResponse());
    }
    xmlDocSetRootElement(document, root);
    xmlChar* bytes = nullptr;
    int size = 0;
    xmlDocDumpFormatMemoryEnc(document, &bytes, &size, nullptr, 0);
    xmlFreeDoc(document);
    if (!bytes || size <= 0) {
        xmlFree(bytes);
        return std::unexpected(OrlentisError::networkInvalidResponse());
    }
    QByteArray written(reinterpret_cast<const char*>(bytes), size);
    xmlFree(bytes);
    return written;
}

QString upperCaseUUID()
{
    if (tFixedUUID)
        return *tFixedUUID;
    return nimbra::uuidText(QUuid::createUuid());
}

OnvifXML::BodyBuilder withProfileToken(const char* request, const char* prefix, const char* uri, QString token)
{
    return [=](xmlNodePtr body) {
        xmlNodePtr element = addChild(body, prefix, uri, request);
        addChild(element, prefix, uri, "ProfileToken", token);
    };
}

OnvifXML::Document probe(const QString& messageIDPrefix, const char* destination)
{
    xmlNodePtr root = xmlNewNode(nullptr, xml("Envelope"));
    xmlNsPtr s = xmlNewNs(root, xml(OnvifNamespace::kSOAP12), xml("s"));
    xmlSetNs(root, s);
    xmlNewNs(root, xml(OnvifNamespace::kAddressing2004), xml("a"));
    xmlNodePtr header = addChild(root, "s", OnvifNamespace::kSOAP12, "Header");
    xmlNodePtr action = addChild(header, "a", OnvifNamespace::kAddressing2004, "Action",
                                 QStringLiteral("http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe"));
    xmlNewNsProp(action, s, xml("mustUnderstand"), xml("1"));
    addChild(header, "a", OnvifNamespace::kAddressing2004, "MessageID", messageIDPrefix + upperCaseUUID());
    xmlNodePtr replyTo = addChild(header, "a", OnvifNamespace::kAddressing2004, "ReplyTo");
    addChild(replyTo, "a", OnvifNamespace::kAddressing2004, "Address",
             QStringLiteral("http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous"));
    xmlNodePtr to = addChild(header, "a", OnvifNamespace::kAddressing2004, "To", QString::fromLatin1(destination));
    xmlNewNsProp(to, s, xml("mustUnderstand"), xml("1"));
    xmlNodePtr body = addChild(root, "s", OnvifNamespace::kSOAP12, "Body");
    xmlNodePtr probeElement = addChild(body, "", OnvifNamespace::kDiscovery2005, "Probe");
    xmlNodePtr types = addChild(probeElement, "d", OnvifNamespace::kDiscovery2005, "Types");
    xmlNewNs(types, xml(OnvifNamespace::kNetwork), xml("dp0"));
    const QByteArray text("dp0:NetworkVideoTransmitter");
    xmlNodeAddContentLen(types, reinterpret_cast<const xmlChar*>(text.constData()), int(text.size()));
    return write(root);
}

} // namespace

OnvifXML::ScopedFixedRandom::ScopedFixedRandom(QByteArray nonce, QString uuid)
{
    tFixedNonce = std::move(nonce);
    tFixedUUID = std::move(uuid);
}

OnvifXML::ScopedFixedRandom::~ScopedFixedRandom()
{
    tFixedNonce.reset();
    tFixedUUID.reset();
}

QByteArray OnvifXML::randomNonce()
{
    if (tFixedNonce)
        return *tFixedNonce;
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    constexpr std::uint32_t kRange = 62;
    QByteArray nonce;
    nonce.reserve(24);
    auto* random = QRandomGenerator::system();
    while (nonce.size() < 24) {
        // Multiply-high with rejection of the biased low range: uniform below 62.
        std::uint64_t product = std::uint64_t(random->generate()) * kRange;
        std::uint32_t low = std::uint32_t(product);
        if (low < kRange) {
            const std::uint32_t threshold = std::uint32_t(-kRange) % kRange;
            while (low < threshold) {
                product = std::uint64_t(random->generate()) * kRange;
                low = std::uint32_t(product);
            }
        }
        nonce.append(kAlphabet[product >> 32]);
    }
    return nonce;
}

OnvifXML::UsernameToken OnvifXML::usernameToken(const OnvifCredentials& credentials, const QDateTime& createdAt)
{
    return usernameToken(credentials, createdAt, randomNonce());
}

OnvifXML::UsernameToken OnvifXML::usernameToken(const OnvifCredentials& credentials, const QDateTime& createdAt,
                                                const QByteArray& nonce)
{
    UsernameToken token;
    token.nonce = nonce;
    token.created = OnvifDateFormatter::string(createdAt);
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(nonce);
    hash.addData(token.created.toUtf8());
    hash.addData(credentials.password.toUtf8());
    token.digest = QString::fromLatin1(hash.result().toBase64());
    token.nonceText = QString::fromLatin1(nonce.toBase64());
    return token;
}

std::optional<OrlentisError> OnvifXML::refusedCredentials(const OnvifCredentials& credentials)
{
    if (!TypedName::hasRefusedCharacter(credentials.username))
        return std::nullopt;
    return OrlentisError::invalidConfiguration(
        QStringLiteral("The user name of this camera contains control characters. Edit the camera to remove them."));
}

OnvifXML::Document OnvifXML::envelope(const QString& action, const OnvifCredentials& credentials,
                                      const QDateTime& createdAt, const BodyBuilder& body)
{
    if (auto refused = refusedCredentials(credentials))
        return std::unexpected(std::move(*refused));
    xmlNodePtr root = xmlNewNode(nullptr, xml("Envelope"));
    xmlNsPtr soap = xmlNewNs(root, xml(OnvifNamespace::kSOAP12), xml("soap"));
    xmlSetNs(root, soap);
    xmlNewNs(root, xml(OnvifNamespace::kDevice), xml("tds"));
    xmlNewNs(root, xml(OnvifNamespace::kMedia), xml("trt"));
    xmlNewNs(root, xml(OnvifNamespace::kSchema), xml("tt"));
    xmlNewNs(root, xml(OnvifNamespace::kPTZ), xml("tptz"));
    xmlNewNs(root, xml(OnvifNamespace::kAddressing2004), xml("wsa"));

    xmlNodePtr header = addChild(root, "soap", OnvifNamespace::kSOAP12, "Header");
    if (!credentials.isEmpty()) {
        const UsernameToken token = usernameToken(credentials, createdAt);
        xmlNodePtr security = addChild(header, "", OnvifNamespace::kSecurityExtension, "Security");
        xmlNewNsProp(security, soap, xml("mustUnderstand"), xml("1"));
        xmlNodePtr usernameToken = addChild(security, "", OnvifNamespace::kSecurityExtension, "UsernameToken");
        addChild(usernameToken, "", OnvifNamespace::kSecurityExtension, "Username", credentials.username);
        xmlNodePtr password =
            addChild(usernameToken, "", OnvifNamespace::kSecurityExtension, "Password", token.digest);
        setAttribute(password, "Type", QString::fromLatin1(OnvifNamespace::kPasswordDigest));
        xmlNodePtr nonce = addChild(usernameToken, "", OnvifNamespace::kSecurityExtension, "Nonce", token.nonceText);
        setAttribute(nonce, "EncodingType", QString::fromLatin1(OnvifNamespace::kBase64Binary));
        addChild(usernameToken, "", OnvifNamespace::kSecurityUtility, "Created", token.created);
    }
    if (!action.isEmpty())
        addChild(header, "wsa", OnvifNamespace::kAddressing2004, "Action", action);
    xmlNodePtr bodyElement = addChild(root, "soap", OnvifNamespace::kSOAP12, "Body");
    if (body)
        body(bodyElement);
    return write(root);
}

QString OnvifXML::escaped(const QString& text)
{
    QString out = text;
    out.replace(u'&', QStringLiteral("&amp;"));
    out.replace(u'<', QStringLiteral("&lt;"));
    out.replace(u'>', QStringLiteral("&gt;"));
    out.replace(u'"', QStringLiteral("&quot;"));
    out.replace(u'\'', QStringLiteral("&apos;"));
    return out;
}

QByteArray OnvifXML::eventEnvelope(const QString& action, const QUrl& to, const QString& body,
                                   const QStringList& referenceParameters, const OnvifCredentials& credentials,
                                   const QDateTime& createdAt)
{
    QString security;
    if (!credentials.isEmpty()) {
        const UsernameToken token = usernameToken(credentials, createdAt);
        security = QStringLiteral("<wsse:Security xmlns:wsse=\"") + QString::fromLatin1(OnvifNamespace::kSecurityExtension)
                   + QStringLiteral("\" xmlns:wsu=\"") + QString::fromLatin1(OnvifNamespace::kSecurityUtility)
                   + QStringLiteral("\" s:mustUnderstand=\"1\"><wsse:UsernameToken><wsse:Username>")
                   + escaped(credentials.username) + QStringLiteral("</wsse:Username><wsse:Password Type=\"")
                   + QString::fromLatin1(OnvifNamespace::kPasswordDigest) + QStringLiteral("\">") + token.digest
                   + QStringLiteral("</wsse:Password><wsse:Nonce EncodingType=\"")
                   + QString::fromLatin1(OnvifNamespace::kBase64Binary) + QStringLiteral("\">") + token.nonceText
                   + QStringLiteral("</wsse:Nonce><wsu:Created>") + token.created
                   + QStringLiteral("</wsu:Created></wsse:UsernameToken></wsse:Security>");
    }
    const QString addressing = QString::fromLatin1(OnvifNamespace::kAddressing2005);
    const QString text =
        QStringLiteral("<s:Envelope xmlns:s=\"") + QString::fromLatin1(OnvifNamespace::kSOAP12)
        + QStringLiteral("\" xmlns:wsa=\"") + addressing + QStringLiteral("\" xmlns:tev=\"")
        + QString::fromLatin1(OnvifNamespace::kEvents) + QStringLiteral("\" xmlns:wsnt=\"")
        + QString::fromLatin1(OnvifNamespace::kBaseNotification) + QStringLiteral("\">\n<s:Header>") + security
        + QStringLiteral("<wsa:Action s:mustUnderstand=\"1\">") + escaped(action)
        + QStringLiteral("</wsa:Action><wsa:To s:mustUnderstand=\"1\">")
        + escaped(to.toString(QUrl::FullyEncoded)) + QStringLiteral("</wsa:To><wsa:MessageID>urn:uuid:")
        + upperCaseUUID() + QStringLiteral("</wsa:MessageID><wsa:ReplyTo><wsa:Address>") + addressing
        + QStringLiteral("/anonymous</wsa:Address></wsa:ReplyTo>") + referenceParameters.join(QString())
        + QStringLiteral("</s:Header>\n<s:Body>") + body + QStringLiteral("</s:Body></s:Envelope>");
    return text.toUtf8();
}

OnvifXML::Document OnvifXML::getSystemDateAndTime()
{
    xmlNodePtr root = xmlNewNode(nullptr, xml("Envelope"));
    xmlSetNs(root, xmlNewNs(root, xml(OnvifNamespace::kSOAP12), xml("soapenv")));
    xmlNodePtr body = addChild(root, "soapenv", OnvifNamespace::kSOAP12, "Body");
    addChild(body, "wsdl", OnvifNamespace::kDevice, "GetSystemDateAndTime");
    return write(root);
}

OnvifXML::Document OnvifXML::getCapabilities(const OnvifCredentials& credentials, const QDateTime& createdAt)
{
    return envelope(QString::fromLatin1(OnvifSOAPAction::kGetCapabilities), credentials, createdAt,
                    [](xmlNodePtr body) {
                        xmlNewNs(body, xml(OnvifNamespace::kXMLSchemaInstance), xml("xsi"));
                        xmlNewNs(body, xml(OnvifNamespace::kXMLSchema), xml("xsd"));
                        xmlNodePtr request = addChild(body, "", OnvifNamespace::kDevice, "GetCapabilities");
                        addChild(request, "", OnvifNamespace::kDevice, "Category", QStringLiteral("All"));
                    });
}

OnvifXML::Document OnvifXML::getDeviceInformation(const OnvifCredentials& credentials, const QDateTime& createdAt)
{
    return envelope(QString::fromLatin1(OnvifSOAPAction::kGetDeviceInformation), credentials, createdAt,
                    [](xmlNodePtr body) { addChild(body, "tds", OnvifNamespace::kDevice, "GetDeviceInformation"); });
}

OnvifXML::Document OnvifXML::getProfiles(const OnvifCredentials& credentials, const QDateTime& createdAt)
{
    return envelope({}, credentials, createdAt, [](xmlNodePtr body) {
        xmlNewNs(body, xml(OnvifNamespace::kXMLSchemaInstance), xml("xsi"));
        xmlNewNs(body, xml(OnvifNamespace::kXMLSchema), xml("xsd"));
        addChild(body, "wsdl", OnvifNamespace::kMedia, "GetProfiles");
    });
}

OnvifXML::Document OnvifXML::getStreamURI(const QString& profileToken, const OnvifCredentials& credentials,
                                          const QDateTime& createdAt)
{
    return envelope({}, credentials, createdAt, [&](xmlNodePtr body) {
        xmlNodePtr request = addChild(body, "trt", OnvifNamespace::kMedia, "GetStreamUri");
        xmlNodePtr setup = addChild(request, "trt", OnvifNamespace::kMedia, "StreamSetup");
        addChild(setup, "tt", OnvifNamespace::kSchema, "Stream", QStringLiteral("RTP-Unicast"));
        xmlNodePtr transport = addChild(setup, "tt", OnvifNamespace::kSchema, "Transport");
        addChild(transport, "tt", OnvifNamespace::kSchema, "Protocol", QStringLiteral("RTSP"));
        addChild(request, "trt", OnvifNamespace::kMedia, "ProfileToken", profileToken);
    });
}

OnvifXML::Document OnvifXML::setSynchronizationPoint(const QString& profileToken, const OnvifCredentials& credentials,
                                                     const QDateTime& createdAt)
{
    return envelope({}, credentials, createdAt,
                    withProfileToken("SetSynchronizationPoint", "trt", OnvifNamespace::kMedia, profileToken));
}

OnvifXML::Document OnvifXML::ptzGetNodes(const OnvifCredentials& credentials, const QDateTime& createdAt)
{
    return envelope({}, credentials, createdAt,
                    [](xmlNodePtr body) { addChild(body, "tptz", OnvifNamespace::kPTZ, "GetNodes"); });
}

OnvifXML::Document OnvifXML::ptzGetConfigurations(const OnvifCredentials& credentials, const QDateTime& createdAt)
{
    return envelope({}, credentials, createdAt,
                    [](xmlNodePtr body) { addChild(body, "tptz", OnvifNamespace::kPTZ, "GetConfigurations"); });
}

OnvifXML::Document OnvifXML::ptzGetStatus(const QString& profileToken, const OnvifCredentials& credentials,
                                          const QDateTime& createdAt)
{
    return envelope({}, credentials, createdAt, withProfileToken("GetStatus", "tptz", OnvifNamespace::kPTZ, profileToken));
}

OnvifXML::Document OnvifXML::ptzGetPresets(const QString& profileToken, const OnvifCredentials& credentials,
                                           const QDateTime& createdAt)
{
    return envelope({}, credentials, createdAt,
                    withProfileToken("GetPresets", "tptz", OnvifNamespace::kPTZ, profileToken));
}

OnvifXML::Document OnvifXML::ptzSetHomePosition(const QString& profileToken, const OnvifCredentials& credentials,
                                                const QDateTime& createdAt)
{
    return envelope({}, credentials, createdAt,
                    withProfileToken("SetHomePosition", "tptz", OnvifNamespace::kPTZ, profileToken));
}

OnvifXML::Document OnvifXML::ptzGotoHomePosition(const QString& profileToken, const OnvifCredentials& credentials,
                                                 const QDateTime& createdAt)
{
    return envelope({}, credentials, createdAt,
                    withProfileToken("GotoHomePosition", "tptz", OnvifNamespace::kPTZ, profileToken));
}

OnvifXML::Document OnvifXML::ptzGotoPreset(const QString& profileToken, const QString& presetToken,
                                           const OnvifCredentials& credentials, const QDateTime& createdAt)
{
    return envelope({}, credentials, createdAt, [&](xmlNodePtr body) {
        xmlNodePtr request = addChild(body, "tptz", OnvifNamespace::kPTZ, "GotoPreset");
        addChild(request, "tptz", OnvifNamespace::kPTZ, "ProfileToken", profileToken);
        addChild(request, "tptz", OnvifNamespace::kPTZ, "PresetToken", presetToken);
    });
}

OnvifXML::Document OnvifXML::ptzRemovePreset(const QString& profileToken, const QString& presetToken,
                                             const OnvifCredentials& credentials, const QDateTime& createdAt)
{
    return envelope({}, credentials, createdAt, [&](xmlNodePtr body) {
        xmlNodePtr request = addChild(body, "tptz", OnvifNamespace::kPTZ, "RemovePreset");
        addChild(request, "tptz", OnvifNamespace::kPTZ, "ProfileToken", profileToken);
        addChild(request, "tptz", OnvifNamespace::kPTZ, "PresetToken", presetToken);
    });
}

OnvifXML::Document OnvifXML::ptzSetPreset(const QString& profileToken, const QString& presetName,
                                          const std::optional<QString>& presetToken,
                                          const OnvifCredentials& credentials, const QDateTime& createdAt)
{
    return envelope({}, credentials, createdAt, [&](xmlNodePtr body) {
        xmlNodePtr request = addChild(body, "tptz", OnvifNamespace::kPTZ, "SetPreset");
        addChild(request, "tptz", OnvifNamespace::kPTZ, "ProfileToken", profileToken);
        addChild(request, "tptz", OnvifNamespace::kPTZ, "PresetName", presetName);
        if (presetToken)
            addChild(request, "tptz", OnvifNamespace::kPTZ, "PresetToken", *presetToken);
    });
}

OnvifXML::Document OnvifXML::ptzStop(const QString& profileToken, bool panTilt, bool zoom,
                                     const OnvifCredentials& credentials, const QDateTime& createdAt)
{
    const auto flag = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    return envelope({}, credentials, createdAt, [&](xmlNodePtr body) {
        xmlNodePtr request = addChild(body, "tptz", OnvifNamespace::kPTZ, "Stop");
        addChild(request, "tptz", OnvifNamespace::kPTZ, "ProfileToken", profileToken);
        addChild(request, "tptz", OnvifNamespace::kPTZ, "PanTilt", flag(panTilt));
        addChild(request, "tptz", OnvifNamespace::kPTZ, "Zoom", flag(zoom));
    });
}

OnvifXML::Document OnvifXML::ptzContinuousMove(const QString& profileToken, const OnvifPTZVelocity& velocity,
                                               std::optional<double> timeout, const OnvifCredentials& credentials,
                                               const QDateTime& createdAt)
{
    return envelope({}, credentials, createdAt, [&](xmlNodePtr body) {
        xmlNodePtr request = addChild(body, "tptz", OnvifNamespace::kPTZ, "ContinuousMove");
        addChild(request, "tptz", OnvifNamespace::kPTZ, "ProfileToken", profileToken);
        xmlNodePtr speed = addChild(request, "tptz", OnvifNamespace::kPTZ, "Velocity");
        if (velocity.pan || velocity.tilt) {
            xmlNodePtr panTilt = addChild(speed, "tt", OnvifNamespace::kSchema, "PanTilt");
            setAttribute(panTilt, "x", velocityComponentText(velocity.pan.value_or(0)));
            setAttribute(panTilt, "y", velocityComponentText(velocity.tilt.value_or(0)));
        }
        if (velocity.zoom) {
            xmlNodePtr zoom = addChild(speed, "tt", OnvifNamespace::kSchema, "Zoom");
            setAttribute(zoom, "x", velocityComponentText(*velocity.zoom));
        }
        if (timeout && *timeout > 0)
            addChild(request, "tptz", OnvifNamespace::kPTZ, "Timeout", timeoutText(*timeout));
    });
}

OnvifXML::Document OnvifXML::probeRequest2005()
{
    return probe(QStringLiteral("uuid:"), "urn:schemas-xmlsoap-org:ws:2005:04:discovery");
}

OnvifXML::Document OnvifXML::probeRequest2009()
{
    return probe(QStringLiteral("urn:uuid:"), "urn:docs-oasis-open-org:ws-dd:ns:discovery:2009:01");
}

QString OnvifXML::velocityComponentText(double value)
{
    if (!std::isfinite(value))
        value = 0;
    value = std::clamp(value, -1.0, 1.0);
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 4);
    return QString::fromLatin1(buffer, int(result.ptr - buffer));
}

QString OnvifXML::timeoutText(double seconds)
{
    // Beyond about 31 years a move timeout means "never"; keep the text a plain integer.
    constexpr double kLongest = 1e9;
    double rounded = std::isnan(seconds) ? 1 : std::round(std::min(seconds, kLongest));
    rounded = std::max(rounded, 1.0);
    return QStringLiteral("PT") + QString::number(static_cast<std::int64_t>(rounded)) + u'S';
}

} // namespace orlentis
