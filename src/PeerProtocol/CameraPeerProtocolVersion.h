#pragma once

#include "PeerProtocol/CameraPeerJson.h"
#include "PeerProtocol/CameraPeerMessageSizeLimits.h"

#include <compare>
#include <cstdint>
#include <optional>

namespace orlentis {

// major.minor.patch, ordered component by component; wire-compatible within one major.
struct CameraPeerProtocolVersion {
    static constexpr QStringView kTypeName = u"CameraPeerProtocolVersion";

    std::int64_t major = 0;
    std::int64_t minor = 0;
    std::int64_t patch = 0;

    static CameraPeerProtocolVersion current() { return {1, 0, 0}; }

    QString description() const;
    bool hasWireCompatibleMajorVersion(const CameraPeerProtocolVersion& other) const { return major == other.major; }

    nimbra::json::ExactJsonValue toJson() const;
    // A negative component is a validationFailed failure on "protocolVersion", wherever it sits.
    static CameraPeerDecoded<CameraPeerProtocolVersion> fromJson(const nimbra::json::ExactJsonValue& json);

    auto operator<=>(const CameraPeerProtocolVersion&) const = default;
};

// An inclusive range of versions; minimum is never above maximum.
struct CameraPeerProtocolVersionRange {
    static constexpr QStringView kTypeName = u"CameraPeerProtocolVersionRange";

    CameraPeerProtocolVersion minimum;
    CameraPeerProtocolVersion maximum;

    static CameraPeerProtocolVersionRange current() { return {CameraPeerProtocolVersion::current(), CameraPeerProtocolVersion::current()}; }

    bool contains(const CameraPeerProtocolVersion& version) const { return minimum <= version && version <= maximum; }
    // The highest version both ranges hold, or nothing when they do not overlap or their overlap
    // crosses a major version. The same whichever range it is called on.
    std::optional<CameraPeerProtocolVersion> bestCompatibleVersion(const CameraPeerProtocolVersionRange& other) const;
    CameraPeerChecked validate(const CameraPeerProtocolVersion& version, const QString& field) const;

    nimbra::json::ExactJsonValue toJson() const;
    static CameraPeerDecoded<CameraPeerProtocolVersionRange> fromJson(const nimbra::json::ExactJsonValue& json);

    bool operator==(const CameraPeerProtocolVersionRange&) const = default;
};

// What a peer advertises about the protocol it speaks.
struct CameraPeerProtocolDescriptor {
    static constexpr QStringView kTypeName = u"CameraPeerProtocolDescriptor";

    static inline const QString wireName = QStringLiteral("com.orlentis.camera-peer");

    QString name;
    CameraPeerProtocolVersion version;
    CameraPeerProtocolVersionRange supportedVersions;

    static CameraPeerProtocolDescriptor current();

    // Called on the remote descriptor with the local one: the version both peers use.
    std::expected<CameraPeerProtocolVersion, CameraPeerFailure> validateCompatibility(const CameraPeerProtocolDescriptor& local) const;

    nimbra::json::ExactJsonValue toJson() const;
    static CameraPeerDecoded<CameraPeerProtocolDescriptor> fromJson(const nimbra::json::ExactJsonValue& json);

    bool operator==(const CameraPeerProtocolDescriptor&) const = default;
};

// Reads a nested record, prefixing a malformed-JSON path with its key; failures pass unchanged.
template <typename Record>
CameraPeerDecoded<Record> cameraPeerNested(const nimbra::json::ExactJsonValue& object, QStringView key)
{
    const auto json = nimbra::json::exact::requiredObject(object, key);
    if (!json)
        return std::unexpected(json.error());
    auto record = Record::fromJson(**json);
    if (!record) {
        if (auto* error = std::get_if<nimbra::json::DecodeError>(&record.error()))
            return std::unexpected(nimbra::json::nested(*error, key));
    }
    return record;
}

} // namespace orlentis
