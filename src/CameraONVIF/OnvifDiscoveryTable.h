#pragma once

#include "CameraONVIF/OnvifDiscoveryReader.h"
#include "CameraSupport/RepeatedWarning.h"
#include "NimbraCore/NimbraLogger.h"

#include <QByteArrayView>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTimer>

#include <functional>

namespace orlentis {

// The devices discovery has heard of, keyed by discovery key. Lives on the discovery thread and is
// touched only there. Bounded against floods: at most kCapacity entries, and snapshots are
// published at most four times a second (a change inside that window is published when it ends).
class OnvifDiscoveryTable : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype kCapacity = 256;
    static constexpr qint64 kExpirationMs = 45'000;
    static constexpr qint64 kSnapshotIntervalMs = 250;
    // Invalid datagrams are logged once per interval, the next line counting those left out.
    static constexpr qint64 kInvalidWarningIntervalMs = 10'000;

    struct DiscoveryEntry {
        DiscoveredOnvifCamera camera;
        qint64 lastSeen = 0;    // clock milliseconds
        QHostAddress source;    // who announced it; only it may say Bye
    };

    using Clock = std::function<qint64()>;
    using Publisher = std::function<void(const QList<DiscoveredOnvifCamera>&)>;

    explicit OnvifDiscoveryTable(Clock clock = {}, QObject* parent = nullptr);

    void setPublisher(Publisher publisher) { m_publisher = std::move(publisher); }

    // One received datagram from `sender`.
    void receive(QByteArrayView data, const QHostAddress& sender);
    void record(const DiscoveredOnvifCamera& camera, qint64 seenAt, const QHostAddress& source);
    void remove(const XmlElement& bye, const QHostAddress& sender);
    void coalesceDuplicateEntries();
    // Drops entries not heard of for more than 45 s; one snapshot when any went.
    void pruneExpiredEntries(qint64 now);
    // Publishes now when the last snapshot is old enough, else once the interval is over.
    void publishSnapshot();

    QList<DiscoveredOnvifCamera> snapshot();
    const QHash<QString, DiscoveryEntry>& entries() const { return m_entries; }
    qint64 now() const { return m_clock(); }
    bool hasPendingSnapshot() const { return m_pending; }

private:
    void publishNow();

    Clock m_clock;
    Publisher m_publisher;
    QHash<QString, DiscoveryEntry> m_entries;
    QTimer m_snapshotTimer;
    qint64 m_lastPublished = 0;
    bool m_published = false;
    bool m_pending = false;
    bool m_warnedFull = false;
    RepeatedWarning m_invalidWarning{kInvalidWarningIntervalMs};
    nimbra::NimbraLogger m_logger{QStringLiteral("ONVIFDiscovery")};
};

} // namespace orlentis
