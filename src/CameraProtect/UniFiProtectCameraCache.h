#pragma once

#include "CameraProtect/UniFiProtectBootstrap.h"
#include "Models/UniFiProtectSystemRecord.h"
#include "NimbraCore/Date.h"
#include "NimbraCore/Json.h"
#include "NimbraCore/NimbraLogger.h"

#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QUuid>

#include <memory>
#include <mutex>
#include <optional>

namespace orlentis {

// The last camera list of each Protect console, one JSON file per system in a 0700 folder
// (files 0600, written atomically), so a restart lists cameras before any request. A file is
// used only while the host, port and credentials it was written for still hold. Any thread.
class UniFiProtectCameraCache {
public:
    static constexpr std::int64_t kVersion = 1;
    // Files not written for this long are removed when the cache is made.
    static constexpr double kMaximumAge = 2'592'000;
    // Largest cache file read back: a bootstrap answer is capped at 16 MiB.
    static constexpr qsizetype kMaximumFileBytes = 24 * 1024 * 1024;

    struct Entry {
        std::int64_t version = kVersion;
        QString connection;
        nimbra::Date listDate;
        QHash<QString, nimbra::Date> streamDates;
        UniFiProtectBootstrap bootstrap;

        QJsonObject toJson() const;
        static nimbra::json::Decoded<Entry> fromJson(const QJsonObject& object);
        static nimbra::json::Decoded<Entry> decode(QByteArrayView bytes);
    };

    // Prunes files older than kMaximumAge at `now`.
    explicit UniFiProtectCameraCache(QString directory, nimbra::Date now = nimbra::Date::now());

    // $XDG_CACHE_HOME/Orlentis/UniFiProtectCameras
    static std::shared_ptr<UniFiProtectCameraCache> shared();
    static QString defaultDirectory();

    const QString& directory() const { return m_directory; }
    QString filePath(const QUuid& systemID) const;

    std::optional<Entry> entry(const UniFiProtectSystemRecord& system) const;
    void save(const Entry& entry, const QUuid& systemID) const;

    // SHA-256 over lower(host) NUL port NUL ("key:" key | "account:" user NUL password), hex.
    static QString connectionFingerprint(const UniFiProtectSystemRecord& system);

private:
    QString m_directory;
    nimbra::NimbraLogger m_logger{QStringLiteral("UniFiProtectCache")};
    mutable std::mutex m_mutex;
};

} // namespace orlentis
