#include "CameraRhombus/RhombusRecordDecoding.h"

namespace orlentis::rhombus {

nimbra::json::Decoded<std::optional<QStringList>> optionalStringList(const QJsonObject& object, QStringView key)
{
    auto array = nimbra::json::optionalArray(object, key);
    if (!array)
        return std::unexpected(array.error());
    if (!*array)
        return std::optional<QStringList>();
    QStringList texts;
    texts.reserve(array->value().size());
    for (qsizetype index = 0; index < array->value().size(); ++index) {
        const QJsonValue element = array->value().at(index);
        if (!element.isString())
            return std::unexpected(nimbra::json::nested(nimbra::json::nested(nimbra::json::wrongType(u""), index), key));
        texts.append(element.toString());
    }
    return std::optional<QStringList>(std::move(texts));
}

} // namespace orlentis::rhombus
