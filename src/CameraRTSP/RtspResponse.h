#pragma once

#include "CameraRTSP/RtspRequest.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <cstdint>
#include <optional>

namespace orlentis {

// A response of the camera. `headers` keeps one value per spelling of a name (the last line);
// `headerLines` keeps every line in wire order, for headers a camera repeats (two
// WWW-Authenticate lines offering Basic and Digest).
struct RtspResponse {
    std::int64_t statusCode = 0;
    QString reason;
    QMap<QString, QString> headers;
    QList<RtspHeader> headerLines;
    QByteArray body;

    // The last value whose name equals `name` ignoring case.
    std::optional<QString> header(QStringView name) const;
    // Every value of `name` (ignoring case) in wire order.
    QStringList headerValues(QStringView name) const;
    // The CSeq header as a decimal with an optional sign.
    std::optional<std::int64_t> cSeq() const;

    bool operator==(const RtspResponse&) const = default;
};

// Lookups shared by responses and requests from the camera.
std::optional<QString> lastHeaderValue(const QList<RtspHeader>& lines, QStringView name);
QStringList headerValues(const QList<RtspHeader>& lines, QStringView name);
std::optional<std::int64_t> cSeqValue(const QList<RtspHeader>& lines);

} // namespace orlentis
