#pragma once

#include "CameraONVIF/OnvifCredentials.h"
#include "CameraONVIF/OnvifPTZVelocity.h"
#include "Models/OrlentisError.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <expected>
#include <functional>
#include <optional>

struct _xmlNode;

namespace orlentis {

// The SOAP documents sent to ONVIF devices, written with libxml2 as one line after the XML
// declaration (non-ASCII as character references). Stateless: each document with a security
// header draws a fresh nonce, each probe a fresh UUID.
class OnvifXML {
public:
    using Document = std::expected<QByteArray, OrlentisError>;
    // Fills the Body element of an envelope.
    using BodyBuilder = std::function<void(_xmlNode* body)>;

    // The WS-Security UsernameToken values of one request.
    struct UsernameToken {
        QByteArray nonce;   // the 24 characters hashed into the digest
        QString created;    // OnvifDateFormatter text of createdAt
        QString digest;     // Base64(SHA-1(nonce + created + password))
        QString nonceText;  // Base64(nonce)
    };

    // Pins the nonce and the UUID drawn on this thread while it lives, for byte-exact tests.
    class ScopedFixedRandom {
    public:
        ScopedFixedRandom(QByteArray nonce, QString uuid);
        ~ScopedFixedRandom();
        ScopedFixedRandom(const ScopedFixedRandom&) = delete;
        ScopedFixedRandom& operator=(const ScopedFixedRandom&) = delete;
    };

    // SOAP 1.2 envelope declaring soap, tds, trt, tt, tptz and wsa (2004/08); its Header holds the
    // security token when the credentials are set and wsa:Action when the action is not empty.
    // Refused credentials (refusedCredentials) build nothing.
    static Document envelope(const QString& action, const OnvifCredentials& credentials, const QDateTime& createdAt,
                             const BodyBuilder& body);
    static UsernameToken usernameToken(const OnvifCredentials& credentials, const QDateTime& createdAt);
    static UsernameToken usernameToken(const OnvifCredentials& credentials, const QDateTime& createdAt,
                                       const QByteArray& nonce);
    // 24 characters of [a-zA-Z0-9] from the system's cryptographic source, without bias.
    static QByteArray randomNonce();
    // Why a request cannot carry these credentials, if it cannot: a user name with control
    // characters or bidirectional overrides (stored before names were checked) has no place in an
    // XML 1.0 document or an HTTP header, and is not the account a person meant.
    static std::optional<OrlentisError> refusedCredentials(const OnvifCredentials& credentials);

    // The event service's text envelope (WS-Addressing 1.0 headers), without XML declaration or final
    // line feed. `referenceParameters` are already rendered as top-level reference parameters; the
    // body is inserted verbatim.
    static QByteArray eventEnvelope(const QString& action, const QUrl& to, const QString& body,
                                    const QStringList& referenceParameters, const OnvifCredentials& credentials,
                                    const QDateTime& createdAt);
    // "&", "<", ">", the double quote and the apostrophe as entities.
    static QString escaped(const QString& text);

    static Document getSystemDateAndTime();
    static Document getCapabilities(const OnvifCredentials& credentials, const QDateTime& createdAt);
    static Document getDeviceInformation(const OnvifCredentials& credentials, const QDateTime& createdAt);
    static Document getProfiles(const OnvifCredentials& credentials, const QDateTime& createdAt);
    static Document getStreamURI(const QString& profileToken, const OnvifCredentials& credentials,
                                 const QDateTime& createdAt);
    static Document setSynchronizationPoint(const QString& profileToken, const OnvifCredentials& credentials,
                                            const QDateTime& createdAt);

    static Document ptzGetNodes(const OnvifCredentials& credentials, const QDateTime& createdAt);
    static Document ptzGetConfigurations(const OnvifCredentials& credentials, const QDateTime& createdAt);
    static Document ptzGetStatus(const QString& profileToken, const OnvifCredentials& credentials,
                                 const QDateTime& createdAt);
    static Document ptzGetPresets(const QString& profileToken, const OnvifCredentials& credentials,
                                  const QDateTime& createdAt);
    static Document ptzSetHomePosition(const QString& profileToken, const OnvifCredentials& credentials,
                                       const QDateTime& createdAt);
    static Document ptzGotoHomePosition(const QString& profileToken, const OnvifCredentials& credentials,
                                        const QDateTime& createdAt);
    static Document ptzGotoPreset(const QString& profileToken, const QString& presetToken,
                                  const OnvifCredentials& credentials, const QDateTime& createdAt);
    static Document ptzRemovePreset(const QString& profileToken, const QString& presetToken,
                                    const OnvifCredentials& credentials, const QDateTime& createdAt);
    static Document ptzSetPreset(const QString& profileToken, const QString& presetName,
                                 const std::optional<QString>& presetToken, const OnvifCredentials& credentials,
                                 const QDateTime& createdAt);
    static Document ptzStop(const QString& profileToken, bool panTilt, bool zoom, const OnvifCredentials& credentials,
                            const QDateTime& createdAt);
    static Document ptzContinuousMove(const QString& profileToken, const OnvifPTZVelocity& velocity,
                                      std::optional<double> timeout, const OnvifCredentials& credentials,
                                      const QDateTime& createdAt);

    static Document probeRequest2005();
    static Document probeRequest2009();

    // "0.50", "-1.00": clamped to -1 ... 1, non-finite as 0, independent of the process locale.
    static QString velocityComponentText(double value);
    // "PT3S" for 2.5 s: whole seconds rounded half away from zero, at least 1.
    static QString timeoutText(double seconds);
};

} // namespace orlentis
