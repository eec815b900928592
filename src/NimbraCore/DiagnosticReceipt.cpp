#include "NimbraCore/DiagnosticReceipt.h"

#include "NimbraCore/JsonFieldReader.h"

namespace nimbra {

QJsonObject DiagnosticReceipt::toJson() const
{
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("reference"), reference},
        {QStringLiteral("receivedAt"), receivedAt},
    };
}

json::Decoded<DiagnosticReceipt> DiagnosticReceipt::fromJson(const QJsonObject& object)
{
    json::FieldReader read(object);
    return read.finish(DiagnosticReceipt{
        .id = read.requiredString(u"id"),
        .reference = read.requiredString(u"reference"),
        .receivedAt = read.requiredString(u"receivedAt"),
    });
}

} // namespace nimbra
