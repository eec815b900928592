#pragma once

#include "PeerProtocol/CameraPeerJson.h"

namespace orlentis {

// The name of a media stream: 1 to 8 non-empty segments joined by "/", of ASCII letters,
// digits and "-._:", at most 255 characters in all and 64 per segment. Only valid texts can be
// held: making and decoding one both validate.
class CameraPeerStreamID {
public:
    static constexpr int maximumLength = 255;
    static constexpr int maximumSegmentLength = 64;
    static constexpr int maximumSegmentCount = 8;

    static std::expected<CameraPeerStreamID, CameraPeerFailure> make(const QString& value);
    static std::expected<void, CameraPeerFailure> validate(const QString& value);

    const QString& rawValue() const { return m_rawValue; }
    const QString& description() const { return m_rawValue; }

    nimbra::json::ExactJsonValue toJson() const { return nimbra::json::ExactJsonValue::string(m_rawValue); }
    static CameraPeerDecoded<CameraPeerStreamID> fromJson(const nimbra::json::ExactJsonValue& json);
    // The required member `key` of a record; its rule failures pass through unchanged.
    static CameraPeerDecoded<CameraPeerStreamID> fromMember(const nimbra::json::ExactJsonValue& object, QStringView key);

    bool operator==(const CameraPeerStreamID&) const = default;

private:
    explicit CameraPeerStreamID(QString value)
        : m_rawValue(std::move(value))
    {
    }
    QString m_rawValue;
};

} // namespace orlentis
