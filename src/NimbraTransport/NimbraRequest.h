#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>
#include <utility>

namespace nimbra {

// One finished request to the maker's service, as the client builds it and a transport sends it.
struct NimbraRequest {
    QUrl url;
    QString method = QStringLiteral("GET");
    // Seconds; the longest wait for the next bytes, and the whole transfer's limit when no file is
    // uploaded.
    double timeoutInterval = 60;
    // Seconds; when set, the whole transfer's limit instead of `timeoutInterval` (no upload only).
    std::optional<double> resourceTimeoutInterval;
    // In the order they are sent; names are unique without regard to letter case.
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // The value under `name`, whatever the letter case of either.
    std::optional<QByteArray> header(QByteArrayView name) const;
    bool hasHeader(QByteArrayView name) const { return header(name).has_value(); }
    // Replaces the value of a field with the same name in any letter case, else appends the field.
    void setHeader(const QByteArray& name, const QByteArray& value);

    bool operator==(const NimbraRequest&) const = default;
};

} // namespace nimbra
