#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace nimbra {

// An application icon: at most 256 pixels on its longer side, and the soft, more saturated glow
// made from a 48-pixel version (none when that failed).
struct AppIcon {
    QImage image;
    std::optional<QImage> glow;
};

// The icons of the maker's applications, loaded once per process and kept in memory. One download
// per address, shared by every card that asks meanwhile; a failed load is not remembered. Icons
// come only over https, at most 2 MiB read as they arrive, within 15 s for the whole transfer,
// and are decoded off the main thread under an allocation limit. Main thread.
class AppIconCache : public QObject {
    Q_OBJECT

public:
    struct Limits {
        qint64 maximumBytes = 2 * 1024 * 1024;
        std::chrono::milliseconds transferTimeout{15000};
        // Plain http to a loopback address, for local test servers only.
        bool allowsLoopbackHTTP = false;
    };

    static constexpr int kIconPixels = 256;
    static constexpr int kGlowPixels = 48;

    explicit AppIconCache(Limits limits, QObject* parent = nullptr);
    AppIconCache() : AppIconCache(Limits{}) {}
    ~AppIconCache() override;

    static AppIconCache& shared();

    // The icon, or none when it could not be loaded. Never fails.
    QCoro::Task<std::optional<AppIcon>> icon(QUrl url);
    // Loaded icons, for views that show one without waiting.
    const QHash<QUrl, AppIcon>& icons() const { return m_icons; }
    std::optional<AppIcon> cachedIcon(const QUrl& url) const;

    // Whether an address may be fetched at all (https; loopback http where allowed).
    bool isFetchable(const QUrl& url) const;
    // Decodes icon bytes into the icon and its glow; none for bytes that are no image. Any thread.
    static std::optional<AppIcon> decode(const QByteArray& bytes);
    // The glow of a small picture: edges extended, blurred with sigma 6, saturation 1.35.
    static QImage glow(const QImage& small);

    // Downloads started so far (tests: one per address).
    int downloads() const { return m_downloads; }

Q_SIGNALS:
    void loadEnded(const QUrl& url);

private:
    QCoro::Task<std::optional<QByteArray>> fetch(QUrl url);

    Limits m_limits;
    std::unique_ptr<QNetworkAccessManager> m_network;
    QHash<QUrl, AppIcon> m_icons;
    QHash<QUrl, std::shared_ptr<std::optional<AppIcon>>> m_reads;
    int m_downloads = 0;
};

} // namespace nimbra
