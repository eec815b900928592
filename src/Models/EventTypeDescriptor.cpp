#include "Models/EventTypeDescriptor.h"

#include "NimbraCore/JsonFieldReader.h"

namespace orlentis {

QJsonObject EventTypeDescriptor::toJson() const
{
    QJsonObject types;
    for (const auto& [path, type] : fieldTypes)
        types.insert(path, type);
    QJsonObject object{{QStringLiteral("id"), id},
                       {QStringLiteral("provider"), rawValue(provider)},
                       {QStringLiteral("title"), title},
                       {QStringLiteral("fieldTypes"), types},
                       {QStringLiteral("isAdvertised"), isAdvertised}};
    nimbra::json::putOptional(object, QStringLiteral("isProperty"), isProperty);
    return object;
}

nimbra::json::Decoded<EventTypeDescriptor> EventTypeDescriptor::fromJson(const QJsonObject& object)
{
    EventTypeDescriptor descriptor;
    nimbra::json::FieldReader reader(object);
    reader.required(u"id", descriptor.id);
    reader.required(u"provider", descriptor.provider, cameraEventProviderFromRawValue);
    reader.required(u"title", descriptor.title);
    QJsonObject types;
    reader.required(u"fieldTypes", types);
    for (auto it = types.begin(); reader.ok() && it != types.end(); ++it) {
        if (!it.value().isString())
            reader.fail(nimbra::json::nested(nimbra::json::wrongType(it.key()), u"fieldTypes"));
        else
            descriptor.fieldTypes.emplace(it.key(), it.value().toString());
    }
    reader.optional(u"isProperty", descriptor.isProperty);
    reader.required(u"isAdvertised", descriptor.isAdvertised);
    return reader.finish(std::move(descriptor));
}

} // namespace orlentis
