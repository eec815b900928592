#include "CameraONVIF/OnvifDiscoveryTable.h"

#include "CameraONVIF/SafeXmlDocument.h"
#include "CameraSupport/AppLog.h"

#include <QCollator>
#include <QElapsedTimer>

#include <algorithm>

namespace orlentis {

namespace {

constexpr qsizetype kProbePreviewBytes = 512;

qint64 monotonicMs()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return timer.elapsed();
}

} // namespace

OnvifDiscoveryTable::OnvifDiscoveryTable(Clock clock, QObject* parent)
    : QObject(parent)
    , m_clock(clock ? std::move(clock) : Clock(monotonicMs))
{
    m_snapshotTimer.setParent(this);
    m_snapshotTimer.setSingleShot(true);
    connect(&m_snapshotTimer, &QTimer::timeout, this, [this] {
        if (m_pending)
            publishNow();
    });
}

void OnvifDiscoveryTable::receive(QByteArrayView data, const QHostAddress& sender)
{
    if (data.isEmpty())
        return;
    const auto document = SafeXmlDocument::parse(data, SafeXmlDocument::kDatagramLimit);
    if (!document) {
        // Anyone on the network can send these as fast as the link carries them.
        const auto suppressed = m_invalidWarning.admit(m_clock());
        if (!suppressed)
            return;
        m_logger.warning(QStringLiteral("Ignoring invalid ONVIF discovery packet remote=") + sender.toString()
                         + QStringLiteral(" bytes=") + QString::number(data.size()) + QStringLiteral(" error=")
                         + document.error().description() + *suppressed + QStringLiteral(" body=")
                         + AppLog::preview(data, kProbePreviewBytes));
        return;
    }
    const auto root = document->root();
    if (!root)
        return;
    const bool trustedSender = OnvifDiscoveryReader::isLocalNetworkAddress(sender);
    for (const QStringView name : {u"Hello", u"ProbeMatch"}) {
        for (const XmlElement& element : root->elements(name)) {
            if (!trustedSender || !OnvifDiscoveryReader::isVideoDevice(element))
                continue;
            auto camera = OnvifDiscoveryReader::discoveredCamera(element);
            if (!camera)
                continue;
            // Only addresses naming the sender itself count: the camera is re-read from those alone.
            QList<QUrl> own;
            for (const QString& piece :
                 OnvifDiscoveryReader::listItems(element.stringValue(u"XAddrs").value_or(QString()))) {
                const QUrl url(piece, QUrl::StrictMode);
                if (url.isValid() && OnvifDiscoveryReader::hostIsSender(url, sender))
                    own.append(url);
            }
            const auto preferred = OnvifDiscoveryReader::preferredServiceURL(own);
            if (!preferred)
                continue;
            if (*preferred != camera->serviceURL) {
                const bool nameFromHost = camera->name == camera->address();
                camera->serviceURL = *preferred;
                if (nameFromHost)
                    camera->name = camera->address();
                camera->id = OnvifDiscoveryReader::discoveryKey(camera->deviceIdentity.onvifEndpointReference,
                                                                camera->serviceURL);
            }
            record(*camera, m_clock(), sender);
        }
    }
    for (const XmlElement& bye : root->elements(u"Bye"))
        remove(bye, sender);
}

void OnvifDiscoveryTable::record(const DiscoveredOnvifCamera& camera, qint64 seenAt, const QHostAddress& source)
{
    const QString key = camera.id;
    // Matching a device costs two address normalisations per entry: when the table is full, a key
    // it does not hold is refused first, so a flood of new devices costs one lookup each.
    if (m_entries.size() >= kCapacity && !m_entries.contains(key)) {
        if (!m_warnedFull)
            m_logger.warning(QStringLiteral("ONVIF discovery table full; ignoring new devices capacity=")
                             + QString::number(kCapacity));
        m_warnedFull = true;
        return;
    }
    QList<QString> matches;
    const QString* latest = nullptr;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        if (!OnvifDiscoveryReader::describesSameDevice(it->camera, camera))
            continue;
        matches.append(it.key());
        if (!latest || it->lastSeen > m_entries.value(*latest).lastSeen)
            latest = &it.key();
    }
    std::optional<DiscoveryEntry> existing;
    if (latest)
        existing = m_entries.value(*latest);
    else if (m_entries.contains(key))
        existing = m_entries.value(key);

    const DiscoveredOnvifCamera merged =
        existing ? OnvifDiscoveryReader::mergedCamera(existing->camera, camera) : camera;
    const QString newKey = merged.id;
    for (const QString& match : matches)
        if (match != newKey)
            m_entries.remove(match);
    if (key != newKey)
        m_entries.remove(key);
    m_entries.insert(newKey, DiscoveryEntry{merged, seenAt, source});

    if (!existing) {
        m_logger.info(QStringLiteral("Discovered ONVIF camera name=") + merged.name + QStringLiteral(" serviceURL=")
                      + AppLog::redactedURL(merged.serviceURL) + QStringLiteral(" scopes=")
                      + QString::number(merged.scopes.size()) + QStringLiteral(" key=") + newKey);
        publishSnapshot();
    } else if (existing->camera != merged || matches.size() >= 2) {
        publishSnapshot();
    }
}

void OnvifDiscoveryTable::remove(const XmlElement& bye, const QHostAddress& sender)
{
    const QSet<QString> keys = OnvifDiscoveryReader::byeKeys(bye);
    QList<DiscoveryEntry> removed;
    for (const QString& key : keys) {
        const auto it = m_entries.constFind(key);
        // Anyone can send a Bye; only the device that announced the entry may take it away.
        if (it == m_entries.cend() || !it->source.isEqual(sender, QHostAddress::TolerantConversion))
            continue;
        removed.append(*it);
        m_entries.erase(it);
    }
    if (removed.isEmpty())
        return;
    for (const DiscoveryEntry& entry : removed)
        m_logger.info(QStringLiteral("Removed ONVIF discovery after Bye name=") + entry.camera.name
                      + QStringLiteral(" serviceURL=") + AppLog::redactedURL(entry.camera.serviceURL));
    publishSnapshot();
}

void OnvifDiscoveryTable::coalesceDuplicateEntries()
{
    QList<std::pair<QString, DiscoveryEntry>> pairs;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
        pairs.append({it.key(), it.value()});
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const auto& a, const auto& b) { return a.second.lastSeen > b.second.lastSeen; });
    QList<std::pair<QString, DiscoveryEntry>> result;
    for (const auto& [key, entry] : pairs) {
        const auto found = std::find_if(result.begin(), result.end(), [&](const auto& candidate) {
            return OnvifDiscoveryReader::describesSameDevice(candidate.second.camera, entry.camera);
        });
        if (found == result.end()) {
            result.append({key, entry});
            continue;
        }
        const DiscoveredOnvifCamera merged = OnvifDiscoveryReader::mergedCamera(found->second.camera, entry.camera);
        const DiscoveryEntry folded{merged, std::max(entry.lastSeen, found->second.lastSeen), found->second.source};
        result.erase(found);
        result.erase(std::remove_if(result.begin(), result.end(), [&](const auto& p) { return p.first == merged.id; }),
                     result.end());
        result.append({merged.id, folded});
    }
    if (result.size() >= m_entries.size())
        return;
    m_logger.info(QStringLiteral("Coalesced duplicate ONVIF discovery entries oldCount=")
                  + QString::number(m_entries.size()) + QStringLiteral(" newCount=") + QString::number(result.size()));
    m_entries.clear();
    for (const auto& [key, entry] : result)
        m_entries.insert(key, entry);
}

void OnvifDiscoveryTable::pruneExpiredEntries(qint64 now)
{
    const auto before = m_entries.size();
    m_entries.removeIf([now](const auto& item) { return now - item.value().lastSeen > kExpirationMs; });
    if (m_entries.size() < kCapacity)
        m_warnedFull = false;
    if (m_entries.size() != before)
        publishSnapshot();
}

QList<DiscoveredOnvifCamera> OnvifDiscoveryTable::snapshot()
{
    coalesceDuplicateEntries();
    QList<DiscoveredOnvifCamera> cameras;
    for (const DiscoveryEntry& entry : std::as_const(m_entries))
        cameras.append(entry.camera);
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(cameras.begin(), cameras.end(), [&collator](const auto& a, const auto& b) {
        return collator.compare(a.name, b.name) < 0;
    });
    return cameras;
}

void OnvifDiscoveryTable::publishSnapshot()
{
    if (!m_publisher)
        return;
    const qint64 now = m_clock();
    if (!m_published || now - m_lastPublished >= kSnapshotIntervalMs) {
        publishNow();
        return;
    }
    m_pending = true;
    if (!m_snapshotTimer.isActive())
        m_snapshotTimer.start(int(kSnapshotIntervalMs - (now - m_lastPublished)));
}

void OnvifDiscoveryTable::publishNow()
{
    m_snapshotTimer.stop();
    m_pending = false;
    m_published = true;
    m_lastPublished = m_clock();
    if (m_publisher)
        m_publisher(snapshot());
}

} // namespace orlentis
