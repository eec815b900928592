#include "Models/CameraSnapshot.h"

#include "NimbraCore/JsonFieldReader.h"

namespace orlentis {

QJsonObject CameraSnapshot::toJson() const
{
    return QJsonObject{{QStringLiteral("jpegData"), QString::fromLatin1(m_jpegData.toBase64())},
                       {QStringLiteral("capturedAt"), nimbra::json::dateValue(m_capturedAt)}};
}

nimbra::json::Decoded<CameraSnapshot> CameraSnapshot::fromJson(const QJsonObject& object)
{
    QString base64;
    nimbra::Date capturedAt;
    nimbra::json::FieldReader reader(object);
    reader.required(u"jpegData", base64);
    reader.required(u"capturedAt", capturedAt);
    if (!reader.ok())
        return std::unexpected(*reader.error());
    const auto bytes = QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes)
        return std::unexpected(nimbra::json::invalidValue(u"jpegData"));
    return CameraSnapshot(*bytes, capturedAt);
}

} // namespace orlentis
