#pragma once

#include <QHash>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

#include <mutex>
#include <optional>

namespace orlentis {

// What one ONVIF client has learned about where a device really answers: exact address moves
// seen on completed requests and plain-HTTP origins served over HTTPS. In memory, for the
// client's life. It never moves an address from HTTPS to HTTP, and it only ever learns moves on
// the configured host.
class OnvifEndpointRouting {
public:
    struct Origin {
        QString scheme; // "http" or "https"
        QString host;   // lower case
        int port = 0;   // explicit, else the scheme's default

        static std::optional<Origin> from(const QUrl& url);
        // The URL with this origin's scheme and port (left out when it is the default).
        QUrl apply(const QUrl& url) const;
        bool operator==(const Origin&) const = default;
    };

    // Guards the tables; callers of resolve() hold it around the call.
    std::mutex& lock() { return m_lock; }

    // A learned exact move, else the URL moved to a learned secure origin, else the URL.
    QUrl resolve(const QUrl& url) const;
    // Where to send requests for a service the device advertises. An address on the endpoint's
    // host gets the endpoint's scheme (when it is HTTPS) and explicit port. An address on any
    // other host is moved onto the endpoint's scheme, host and port, keeping path and query:
    // credentials go only to the host the user configured.
    QUrl serviceURL(const QUrl& advertised, const QUrl& endpoint);
    void recordResponse(const QUrl& requested, const QUrl& final);
    // The URL to re-send the initial POST to, or nothing when the redirect is refused: another
    // host, HTTPS to HTTP, credentials in the URL, or a redirect back to itself.
    static std::optional<QUrl> redirectedRequest(const QUrl& initial, const QUrl& response, const QUrl& proposed);

private:
    std::mutex m_lock;
    QHash<QString, Origin> m_secureOrigins; // keyed by "scheme://host:port"
    QHash<QUrl, QUrl> m_redirectedURLs;
};

} // namespace orlentis
