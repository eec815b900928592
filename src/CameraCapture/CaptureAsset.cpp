#include "CameraCapture/CaptureAsset.h"

#include "NimbraCore/UuidText.h"

namespace orlentis {

QString CaptureAsset::rawValue(Kind kind)
{
    return kind == Kind::photo ? QStringLiteral("photo") : QStringLiteral("video");
}

std::optional<CaptureAsset::Kind> CaptureAsset::kindFromRawValue(QStringView text)
{
    if (text == u"photo")
        return Kind::photo;
    if (text == u"video")
        return Kind::video;
    return std::nullopt;
}

QJsonObject CaptureAsset::toJson() const
{
    return QJsonObject{
        {QStringLiteral("id"), nimbra::json::uuidValue(id)},
        {QStringLiteral("cameraName"), cameraName},
        {QStringLiteral("createdAt"), nimbra::json::dateValue(createdAt)},
        {QStringLiteral("kind"), rawValue(kind)},
        // Fully encoded: a "#" or "?" in a camera's name must stay part of the path when read back.
        {QStringLiteral("url"), url.toString(QUrl::FullyEncoded)},
    };
}

nimbra::json::Decoded<CaptureAsset> CaptureAsset::fromJson(const QJsonObject& object)
{
    namespace json = nimbra::json;
    CaptureAsset asset;
    auto id = json::requiredUuid(object, u"id");
    if (!id)
        return std::unexpected(id.error());
    auto name = json::requiredString(object, u"cameraName");
    if (!name)
        return std::unexpected(name.error());
    auto createdAt = json::requiredDate(object, u"createdAt");
    if (!createdAt)
        return std::unexpected(createdAt.error());
    auto kindText = json::requiredString(object, u"kind");
    if (!kindText)
        return std::unexpected(kindText.error());
    const auto kind = kindFromRawValue(*kindText);
    if (!kind)
        return std::unexpected(json::invalidValue(u"kind"));
    auto urlText = json::requiredString(object, u"url");
    if (!urlText)
        return std::unexpected(urlText.error());
    const QUrl url(*urlText, QUrl::StrictMode);
    if (!url.isValid() || !url.isLocalFile() || url.hasQuery() || url.hasFragment()
        || !url.toLocalFile().startsWith(u'/'))
        return std::unexpected(json::invalidValue(u"url"));
    asset.id = *id;
    asset.cameraName = *name;
    asset.createdAt = *createdAt;
    asset.kind = *kind;
    asset.url = url;
    return asset;
}

} // namespace orlentis
