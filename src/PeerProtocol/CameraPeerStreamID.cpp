#include "PeerProtocol/CameraPeerStreamID.h"

#include "NimbraCore/UnicodeText.h"

#include "NimbraCore/UnicodeText.h"

namespace orlentis {

namespace {

// User-perceived characters (extended grapheme clusters), as people count them.
qsizetype graphemeCount(const QString& text)
{
    return nimbra::graphemeCount(text);
}

bool isAllowed(char32_t scalar)
{
    return (scalar >= 'A' && scalar <= 'Z') || (scalar >= 'a' && scalar <= 'z') || (scalar >= '0' && scalar <= '9')
           || scalar == '-' || scalar == '.' || scalar == ':' || scalar == '_';
}

std::unexpected<CameraPeerFailure> invalid(QString message, std::map<QString, QString> details)
{
    return std::unexpected(CameraPeerFailure{CameraPeerErrorCode::invalidStreamID, std::move(message), QStringLiteral("streamID"),
                                             std::nullopt, std::move(details)});
}

} // namespace

std::expected<void, CameraPeerFailure> CameraPeerStreamID::validate(const QString& value)
{
    const QString valueKey = QStringLiteral("value");
    if (value.isEmpty())
        return invalid(QStringLiteral("Stream ID cannot be empty"), {});
    if (nimbra::trimmedText(value) != value)
        return invalid(QStringLiteral("Stream ID cannot have leading or trailing whitespace"), {{valueKey, value}});
    if (graphemeCount(value) > maximumLength)
        return invalid(QStringLiteral("Stream ID exceeds %1 characters").arg(maximumLength),
                       {{valueKey, value}, {QStringLiteral("maximumLength"), QString::number(maximumLength)}});
    const QStringList segments = value.split(u'/');
    const bool anyEmpty = std::any_of(segments.begin(), segments.end(), [](const QString& segment) { return segment.isEmpty(); });
    if (segments.size() < 1 || segments.size() > maximumSegmentCount || anyEmpty)
        return invalid(QStringLiteral("Stream ID must contain 1-%1 non-empty slash-separated segments").arg(maximumSegmentCount),
                       {{valueKey, value}});
    for (const QString& segment : segments) {
        if (graphemeCount(segment) > maximumSegmentLength)
            return invalid(QStringLiteral("Stream ID segment exceeds %1 characters").arg(maximumSegmentLength),
                           {{valueKey, value}, {QStringLiteral("segment"), segment}});
        for (const char32_t scalar : segment.toUcs4()) {
            if (!isAllowed(scalar))
                return invalid(QStringLiteral("Stream ID segment contains an unsupported character"),
                               {{valueKey, value}, {QStringLiteral("segment"), segment},
                                {QStringLiteral("unicodeScalar"), QString::number(quint32(scalar))}});
        }
    }
    return {};
}

std::expected<CameraPeerStreamID, CameraPeerFailure> CameraPeerStreamID::make(const QString& value)
{
    if (auto checked = validate(value); !checked)
        return std::unexpected(checked.error());
    return CameraPeerStreamID(value);
}

CameraPeerDecoded<CameraPeerStreamID> CameraPeerStreamID::fromJson(const nimbra::json::ExactJsonValue& json)
{
    if (json.kind() != nimbra::json::ExactJsonValue::Kind::string)
        return std::unexpected(nimbra::json::wrongType(u""));
    auto made = make(json.stringValue());
    if (!made)
        return std::unexpected(made.error());
    return std::move(*made);
}

CameraPeerDecoded<CameraPeerStreamID> CameraPeerStreamID::fromMember(const nimbra::json::ExactJsonValue& object, QStringView key)
{
    const auto text = nimbra::json::exact::requiredString(object, key);
    if (!text)
        return std::unexpected(text.error());
    auto made = make(*text);
    if (!made)
        return std::unexpected(made.error());
    return std::move(*made);
}

} // namespace orlentis
