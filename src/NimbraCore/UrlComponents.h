#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace nimbra {

// A URL split by the generic syntax of RFC 3986, keeping every component exactly as written
// (case and percent-escapes). QUrl lower-cases schemes and hosts and re-encodes paths, which
// changes texts that must be stored or compared as given.
class UrlComponents {
public:
    struct QueryItem {
        QString name;                 // decoded
        std::optional<QString> value; // decoded; absent when the item has no "="
        bool operator==(const QueryItem&) const = default;
    };

    UrlComponents() = default;

    // Splits `text`; nothing when it is not a URI reference (a character outside the
    // allowed set, a bad escape, a bad port, or "@" inside the user info).
    static std::optional<UrlComponents> parse(QStringView text);

    // Raw (percent-encoded as written) components. Absent and empty differ: "rtsp://@h" has an
    // empty user, "rtsp://h" none.
    std::optional<QString> scheme;
    std::optional<QString> percentEncodedUser;
    std::optional<QString> percentEncodedPassword;
    std::optional<QString> percentEncodedHost; // IPv6 literals keep their brackets
    std::optional<int> port;
    // The port's digits as written ("0554"); toString keeps them while they still name `port`.
    std::optional<QString> writtenPort;
    QString percentEncodedPath;
    std::optional<QString> percentEncodedQuery;
    std::optional<QString> percentEncodedFragment;

    bool hasAuthority() const { return percentEncodedHost.has_value(); }

    // Decoded views.
    std::optional<QString> user() const;
    std::optional<QString> password() const;
    std::optional<QString> host() const;
    QString path() const;
    std::optional<QList<QueryItem>> queryItems() const;

    // Setters take decoded text and percent-encode what the component may not hold literally,
    // so no value can change the URL's structure. setHost refuses (returns false) a host with
    // characters a host may not have.
    void setUser(const std::optional<QString>& user);
    void setPassword(const std::optional<QString>& password);
    bool setHost(const std::optional<QString>& host);
    void setPath(const QString& path);
    void setQueryItems(const std::optional<QList<QueryItem>>& items);

    // Composes the URL text from the components.
    QString toString() const;

    bool operator==(const UrlComponents&) const = default;
};

// Percent-encodes every UTF-8 byte of `text` outside the unreserved set and `allowed`.
QString percentEncoded(QStringView text, QStringView allowed = {});
// Decodes percent-escapes; nothing when an escape is malformed or the bytes are not UTF-8.
std::optional<QString> percentDecoded(QStringView text);

} // namespace nimbra
