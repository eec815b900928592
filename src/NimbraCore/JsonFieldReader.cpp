#include "NimbraCore/JsonFieldReader.h"

#include "NimbraCore/UrlComponents.h"

namespace nimbra::json {

QString FieldReader::requiredString(QStringView key)
{
    return valueOf(json::requiredString(m_object, key));
}

std::optional<QString> FieldReader::optionalString(QStringView key)
{
    return valueOf(json::optionalString(m_object, key));
}

std::optional<bool> FieldReader::optionalBool(QStringView key)
{
    return valueOf(json::optionalBool(m_object, key));
}

Date FieldReader::requiredDate(QStringView key)
{
    return valueOf(json::requiredDate(m_object, key));
}

QStringList FieldReader::requiredStringList(QStringView key)
{
    const auto array = json::requiredArray(m_object, key);
    if (!keep(array))
        return {};
    QStringList list;
    list.reserve(array->size());
    for (qsizetype i = 0; i < array->size(); ++i) {
        const QJsonValue element = array->at(i);
        if (!element.isString()) {
            fail(nested(nested(wrongType(u""), i), key));
            return {};
        }
        list.append(element.toString());
    }
    return list;
}

std::optional<QUrl> FieldReader::optionalURL(QStringView key)
{
    const auto text = json::optionalString(m_object, key);
    if (!keep(text) || !*text)
        return std::nullopt;
    // QUrl's tolerant parser takes almost any text; the strict split decides what is a URL.
    QUrl url(**text, QUrl::StrictMode);
    if (text->value().isEmpty() || !UrlComponents::parse(**text) || !url.isValid()) {
        fail(invalidValue(key));
        return std::nullopt;
    }
    return url;
}

} // namespace nimbra::json
