#include "OrlentisLibrary/LibraryCameraSnapshot.h"

#include "CameraPersistence/CameraSnapshotStore.h"

#include <QFutureWatcher>
#include <QLocale>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

#include <memory>

namespace orlentis {

QString librarySnapshotAgeText(nimbra::Date capturedAt, nimbra::Date now)
{
    const double elapsed = now.secondsSinceReferenceDate() - capturedAt.secondsSinceReferenceDate();
    if (elapsed < 60)
        return QStringLiteral("Just now");
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    UErrorCode status = U_ZERO_ERROR;
    icu::RelativeDateTimeFormatter formatter(icu::Locale(locale.name().toLatin1().constData()), nullptr,
                                             UDAT_STYLE_SHORT, UDISPCTX_CAPITALIZATION_NONE, status);
    if (U_FAILURE(status))
        return QStringLiteral("Just now");
    double count = elapsed / 60;
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_MINUTE;
    if (elapsed >= 86400) {
        count = elapsed / 86400;
        unit = UDAT_REL_UNIT_DAY;
    } else if (elapsed >= 3600) {
        count = elapsed / 3600;
        unit = UDAT_REL_UNIT_HOUR;
    }
    icu::UnicodeString text;
    formatter.formatNumeric(-std::floor(count), unit, text, status);
    if (U_FAILURE(status))
        return QStringLiteral("Just now");
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

LibrarySnapshotFeed::LibrarySnapshotFeed(CameraSnapshotStore& store, const QUuid& id, QObject* parent)
    : QObject(parent)
    , m_id(id)
{
    // Later values come from the store's queue, after the stored one it reads first; a live value
    // that arrives before that read's result is newer, so the read is then dropped.
    connect(&store, &CameraSnapshotStore::snapshotChanged, this,
            [this](const QUuid& changed, const std::optional<CameraSnapshot>& snapshot) {
                if (changed != m_id)
                    return;
                m_hasLiveValue = true;
                take(snapshot);
            },
            Qt::QueuedConnection);
    auto* watcher = new QFutureWatcher<std::optional<CameraSnapshot>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        if (!m_hasLiveValue && watcher->future().resultCount() > 0)
            take(watcher->future().result());
    });
    watcher->setFuture(store.snapshotAsync(id));
}

LibrarySnapshotFeed::~LibrarySnapshotFeed() = default;

void LibrarySnapshotFeed::take(std::optional<CameraSnapshot> value)
{
    m_pending = std::move(value);
    m_hasPending = true;
    ++m_generation;
    if (!m_decoding)
        startDecode();
}

void LibrarySnapshotFeed::startDecode()
{
    m_hasPending = false;
    m_decoding = true;
    const quint64 generation = m_generation;
    QPointer<LibrarySnapshotFeed> self(this);
    auto future = QtConcurrent::run([value = std::move(m_pending)] { return LibraryCameraSnapshot::decode(value); });
    m_pending.reset();
    auto* watcher = new QFutureWatcher<std::optional<LibraryCameraSnapshot>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        finishDecode(generation, watcher->future().result());
    });
    watcher->setFuture(future);
}

void LibrarySnapshotFeed::finishDecode(quint64 generation, std::optional<LibraryCameraSnapshot> decoded)
{
    m_decoding = false;
    if (m_hasPending) {
        // A newer value arrived while this one decoded: it wins, this result is stale.
        startDecode();
        return;
    }
    if (generation != m_generation)
        return;
    m_snapshot = std::move(decoded);
    Q_EMIT snapshotChanged();
}

} // namespace orlentis
