#pragma once

#include "CameraRTSP/RtspMethod.h"
#include "Models/OrlentisError.h"
#include "NimbraCore/UrlComponents.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <expected>
#include <optional>

namespace orlentis {

// One extra request header line, written as given.
struct RtspHeader {
    QString name;
    QString value;
    bool operator==(const RtspHeader&) const = default;
};

// A request of the client. CSeq and Authorization are supplied at serialization, so one request
// value can be sent again with a new CSeq and fresh credentials.
struct RtspRequest {
    RtspMethod method = RtspMethod::options;
    nimbra::UrlComponents url; // kept for the caller, not written
    QString resource;          // the request target of the request line
    QList<RtspHeader> headers; // written after the fixed headers, in order

    // The resource defaults to the request target of `url`.
    static std::expected<RtspRequest, OrlentisError> make(RtspMethod method, const nimbra::UrlComponents& url,
                                                          const std::optional<QString>& resource = std::nullopt,
                                                          QList<RtspHeader> headers = {});

    // The exact request bytes: request line, CSeq, Authorization (when given), User-Agent, the
    // extra headers, an empty line; no body. Many of these values are echoed from the camera
    // (Session, controls, Content-Base, nonce), so a value holding CR, LF or another control
    // character, or a resource holding a space, fails instead of injecting lines.
    std::expected<QByteArray, OrlentisError> serialized(int cSeq, const std::optional<QString>& authorization) const;

    // The same request on one log line: the resource redacted, the Authorization value hidden and
    // the line breaks written as the four characters "\r\n".
    QString redactedPreview(int cSeq, const std::optional<QString>& authorization) const;
    // As redactedPreview, with `loggedResource` standing for the request target.
    QString redactedPreview(int cSeq, const std::optional<QString>& authorization,
                            const QString& loggedResource) const;

    bool operator==(const RtspRequest&) const = default;

private:
    QStringList lines(int cSeq, const QString& resourceText, const std::optional<QString>& authorization) const;
};

} // namespace orlentis
