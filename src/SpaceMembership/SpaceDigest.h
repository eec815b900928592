#pragma once

#include "NimbraCore/Date.h"
#include "NimbraCore/ExactJsonValue.h"
#include "SpaceMembership/SpaceEncodingError.h"

#include <QByteArray>
#include <QString>

#include <expected>

namespace orlentis {

// How a membership record is written: its own stored form keeps dates as seconds since 2001
// (so they read back as the same double); the canonical form, which is signed and digested, has
// dates as milliseconds since 1970.
enum class SpaceJsonForm { stored, canonical };

using SpaceEncoded = std::expected<nimbra::json::ExactJsonValue, SpaceEncodingError>;

namespace SpaceDigest {

// Lower-case hexadecimal SHA-256, 64 characters.
QString sha256Hex(QByteArrayView bytes);

// Canonical bytes: compact UTF-8, keys in ascending order, "/" unescaped, integers exact.
QByteArray canonicalJSON(const nimbra::json::ExactJsonValue& value);

// The canonical bytes of any membership record (anything with toJson(SpaceJsonForm)).
template <typename Record>
std::expected<QByteArray, SpaceEncodingError> canonicalJSON(const Record& record)
{
    auto json = record.toJson(SpaceJsonForm::canonical);
    if (!json)
        return std::unexpected(json.error());
    return canonicalJSON(*json);
}

// A date in the given form. The canonical millisecond count is (seconds since 2001 + 978307200)
// x 1000 in that order: the other order differs in the last bit for many dates, and every device
// must compute the same bytes.
std::expected<nimbra::json::ExactJsonValue, SpaceEncodingError> date(nimbra::Date date, SpaceJsonForm form, QStringView path);
// Reads a date written in the stored form.
nimbra::json::Decoded<nimbra::Date> requiredDate(const nimbra::json::ExactJsonValue& object, QStringView key);
nimbra::json::Decoded<std::optional<nimbra::Date>> optionalDate(const nimbra::json::ExactJsonValue& object, QStringView key);

} // namespace SpaceDigest

} // namespace orlentis
