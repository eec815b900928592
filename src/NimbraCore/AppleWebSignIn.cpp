#include "NimbraCore/AppleWebSignIn.h"

#include "NimbraCore/UnicodeText.h"
#include "NimbraCore/UrlComponents.h"

#include <QSet>

#include <algorithm>

namespace nimbra {

namespace {

using QueryItems = QList<UrlComponents::QueryItem>;

bool hasUserPortOrFragment(const UrlComponents& url)
{
    return url.percentEncodedUser || url.percentEncodedPassword || url.port || url.percentEncodedFragment;
}

// The query items when the address has a query and no name occurs twice.
std::optional<QueryItems> uniqueQueryItems(const UrlComponents& url)
{
    auto items = url.queryItems();
    if (!items)
        return std::nullopt;
    QSet<QString> names;
    for (const auto& item : *items) {
        if (names.contains(item.name))
            return std::nullopt;
        names.insert(item.name);
    }
    return items;
}

// The value of the item named `name`; nothing when it is missing or has no "=".
std::optional<QString> value(const QueryItems& items, QStringView name)
{
    const auto it = std::find_if(items.begin(), items.end(), [&](const auto& item) { return item.name == name; });
    return it != items.end() ? it->value : std::nullopt;
}

bool hasValue(const QueryItems& items, QStringView name, const QString& expected)
{
    return value(items, name) == expected;
}

bool isTicket(const QString& text)
{
    return text.size() == 43 && std::all_of(text.begin(), text.end(), [](QChar c) {
               const char16_t u = c.unicode();
               return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9')
                      || u == u'-' || u == u'_';
           });
}

} // namespace

std::expected<void, NimbraError> AppleWebSignIn::validateAuthorizationURL(QStringView url, const QString& state,
                                                                          const QString& nonceHash)
{
    const auto invalid = std::unexpected(NimbraError::invalidResponse());
    const auto components = UrlComponents::parse(url);
    if (!components || components->scheme != QStringLiteral("https")
        || components->percentEncodedHost != authorizationHost())
        return invalid;
    QString path = components->path();
    if (path.endsWith(u'/'))
        path.chop(1);
    if (path != QStringLiteral("/auth/authorize") || hasUserPortOrFragment(*components))
        return invalid;
    const auto items = uniqueQueryItems(*components);
    if (!items || !hasValue(*items, u"state", state) || !hasValue(*items, u"nonce", nonceHash))
        return invalid;
    return {};
}

std::expected<std::optional<QString>, NimbraError> AppleWebSignIn::ticket(QStringView callbackURL,
                                                                          const QString& callbackScheme,
                                                                          const QString& expectedState)
{
    const auto invalid = std::unexpected(NimbraError::invalidResponse());
    const auto components = UrlComponents::parse(callbackURL);
    if (!components || !components->scheme
        || lowercasedText(*components->scheme) != lowercasedText(callbackScheme)
        || components->percentEncodedHost != QStringLiteral("callback") || !components->path().isEmpty()
        || hasUserPortOrFragment(*components))
        return invalid;
    const auto items = uniqueQueryItems(*components);
    if (!items || !hasValue(*items, u"state", expectedState))
        return invalid;
    if (const auto error = value(*items, u"error")) {
        if (*error == QStringLiteral("cancelled"))
            return std::optional<QString>();
        return invalid;
    }
    const auto ticket = value(*items, u"ticket");
    if (!ticket || !isTicket(*ticket))
        return invalid;
    return ticket;
}

} // namespace nimbra
