#include "OrlentisAccounts/AppleWebSignIn.h"

#include "NimbraCore/UrlComponents.h"

#include <QSet>

namespace orlentis {
namespace {

bool isTicketCharacter(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_';
}

std::optional<QString> itemValue(const QList<nimbra::UrlComponents::QueryItem>& items, QStringView name)
{
    for (const auto& item : items) {
        if (item.name == name)
            return item.value;
    }
    return std::nullopt;
}

} // namespace

std::expected<std::optional<QString>, AppleWebSignIn::Failure> AppleWebSignIn::ticket(const QString& callbackURL,
                                                                                      const QString& expectedState)
{
    const auto invalid = std::unexpected(Failure(BackendError::invalidResponse()));
    const auto components = nimbra::UrlComponents::parse(callbackURL);
    if (!components || components->scheme != QString::fromUtf16(callbackScheme))
        return invalid;
    if (components->percentEncodedHost != u"callback")
        return invalid;
    if (!components->percentEncodedPath.isEmpty())
        return invalid;
    if (components->percentEncodedUser || components->percentEncodedPassword || components->port
        || components->percentEncodedFragment)
        return invalid;
    const auto items = components->queryItems();
    if (!items)
        return invalid;
    QSet<QString> names;
    for (const auto& item : *items) {
        if (names.contains(item.name))
            return invalid;
        names.insert(item.name);
    }

    const std::optional<QString> error = itemValue(*items, u"error");
    const std::optional<QString> state = itemValue(*items, u"state");
    if (!state || *state != expectedState) {
        if (error)
            return std::unexpected(Failure(AttemptExpired{}));
        return invalid;
    }
    if (error) {
        if (*error == u"cancelled")
            return std::optional<QString>();
        return invalid;
    }
    const std::optional<QString> ticket = itemValue(*items, u"ticket");
    if (!ticket || ticket->size() != ticketLength)
        return invalid;
    for (const QChar c : *ticket) {
        if (!isTicketCharacter(c))
            return invalid;
    }
    return ticket;
}

} // namespace orlentis
