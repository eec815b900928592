#include "NimbraCore/JsonFieldReader.h"

#include "NimbraCore/UrlComponents.h"

namespace nimbra::json {

std::optional<QUrl> FieldReader::optionalURL(QStringView key)
{
    std::optional<QString> text;
    optional(key, text);
    if (!ok() || !text)
        return std::nullopt;
    // QUrl's tolerant parser takes almost any text; the strict split decides what is a URL.
    QUrl url(*text, QUrl::StrictMode);
    if (text->isEmpty() || !UrlComponents::parse(*text) || !url.isValid()) {
        fail(invalidValue(key));
        return std::nullopt;
    }
    return url;
}

} // namespace nimbra::json
