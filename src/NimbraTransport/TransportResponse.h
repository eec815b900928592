#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>

namespace nimbra {

// The raw answer of one request: status, header fields under lower-case names, and the body as
// received. A transport returns 4xx, 5xx and 3xx answers like any other; the client judges them.
struct TransportResponse {
    std::int64_t status = 0;
    std::map<QString, QString> headers;
    QByteArray body;

    // Lower-cases every name; of two names that differ only in case, the first one met is kept.
    static TransportResponse make(std::int64_t status, const std::map<QString, QString>& headers, QByteArray body);

    // Looks the lower-cased name up, so "ETag" and "etag" find the same field.
    std::optional<QString> header(QStringView name) const;

    bool operator==(const TransportResponse&) const = default;
};

} // namespace nimbra
