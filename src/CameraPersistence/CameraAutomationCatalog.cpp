#include "CameraPersistence/CameraAutomationCatalog.h"

#include "CameraPersistence/AutomationJson.h"
#include "CameraPersistence/ManagedSpaceWriteLock.h"
#include "CameraSupport/AppLog.h"
#include "NimbraCore/QueuedCall.h"

#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace orlentis {

namespace {

template <typename Record>
QList<Record> sortedByCreation(QList<Record> records)
{
    std::stable_sort(records.begin(), records.end(),
                     [](const Record& a, const Record& b) { return a.createdAt < b.createdAt; });
    return records;
}

// An edited record keeps its place: among records created at the same moment, moving it to the end
// would move its card under the pointer of whoever just clicked it.
template <typename Record>
void replaceOrAppend(QList<Record>& records, Record record)
{
    const auto stored = std::find_if(records.begin(), records.end(), [&](const Record& r) { return r.id == record.id; });
    if (stored != records.end())
        *stored = std::move(record);
    else
        records.append(std::move(record));
}

// The longest prefix of `text` within `limit` UTF-8 bytes that ends on a whole character.
QString cutToUtf8Bytes(const QString& text, qsizetype limit)
{
    if (text.size() * 3 <= limit || text.toUtf8().size() <= limit)
        return text;
    qsizetype bytes = 0;
    qsizetype end = 0;
    while (end < text.size()) {
        const bool pair = text.at(end).isHighSurrogate() && end + 1 < text.size() && text.at(end + 1).isLowSurrogate();
        const char32_t code = pair ? QChar::surrogateToUcs4(text.at(end), text.at(end + 1)) : text.at(end).unicode();
        const qsizetype size = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
        if (bytes + size > limit)
            break;
        bytes += size;
        end += pair ? 2 : 1;
    }
    return text.left(end);
}

qsizetype utf8Size(const QString& text)
{
    return text.size() * 3 <= CameraAutomationCatalog::kTextByteLimit ? text.size() : text.toUtf8().size();
}

// The stored size of a sample, or none when it cannot be written.
std::optional<qsizetype> sampleSize(const CameraEvent& event)
{
    const auto json = event.toJson();
    if (!json)
        return std::nullopt;
    const auto bytes = nimbra::json::write(*json);
    if (!bytes)
        return std::nullopt;
    return bytes->size();
}

} // namespace

CameraAutomationCatalogEnvironment::Schedule CameraAutomationCatalogEnvironment::timers(QObject* context)
{
    return [context](std::chrono::nanoseconds delay, std::function<void()> work) -> std::function<void()> {
        auto* timer = new QTimer(context);
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, work = std::move(work)] {
            timer->deleteLater();
            work();
        });
        timer->start(std::chrono::duration_cast<std::chrono::milliseconds>(delay));
        return [guard = QPointer<QTimer>(timer)] {
            if (guard) {
                guard->stop();
                guard->deleteLater();
            }
        };
    };
}

QString AutomationCatalogError::message() const
{
    return QStringLiteral("The learned event catalog is full. Additional events can run existing rules, but new "
                          "types cannot be saved.");
}

OfflineDefaultsKey<CameraAutomationConfiguration> CameraAutomationCatalog::configurationKey()
{
    return {QStringLiteral("automation.config.v1"), {}};
}

OfflineDefaultsKey<CameraAutomationObservations> CameraAutomationCatalog::observationsKey()
{
    return {QStringLiteral("automation.observations.v1"), {}};
}

CameraAutomationCatalog::CameraAutomationCatalog(SpaceStore store, Environment environment, QObject* parent)
    : QObject(parent)
    , m_store(std::move(store))
    , m_environment(std::move(environment))
{
    if (!m_environment.clock)
        m_environment.clock = nimbra::WallClock::system();
    if (!m_environment.schedule)
        m_environment.schedule = CameraAutomationCatalogEnvironment::timers(this);
    reload();
}

CameraAutomationCatalog::~CameraAutomationCatalog()
{
    // Releasing the catalog does not write: a pending save is dropped with it.
    cancelObservationSave();
}

QString CameraAutomationCatalog::lastErrorMessage() const
{
    if (!m_lastError)
        return {};
    if (const auto* store = std::get_if<StoreError>(&*m_lastError)) {
        // In a person's words; the key stays in the log.
        const bool observations = store->key == m_store.local(observationsKey()).name;
        return store->sentence(observations ? QStringLiteral("The event history") : QStringLiteral("The automation"));
    }
    return std::get<AutomationCatalogError>(*m_lastError).message();
}

CameraAutomationConfiguration CameraAutomationCatalog::configuration() const
{
    return {m_actions, m_rules, m_assignments, m_monitoredCameraIDs, m_deviceWideCameraIDs};
}

void CameraAutomationCatalog::setLastError(std::optional<Error> error)
{
    // Each finished write reports; a quiet one after another quiet one is no change for the views.
    if (!m_lastError && !error)
        return;
    m_lastError = std::move(error);
    Q_EMIT lastErrorChanged();
}

// --- Reading --------------------------------------------------------------------------------

void CameraAutomationCatalog::reload()
{
    // Learned types waiting for their save would be replaced by the stored ones: write them first.
    if (m_cancelObservationSave)
        flush();
    apply(m_store.valueSynchronously(configurationKey(), SpaceTier::shared));
    // On the catalog's queue, so the read sees every observation write queued before it.
    const SpaceStore store = m_store;
    CameraAutomationObservations observations =
        m_queue.syncResult([&store] { return store.valueSynchronously(observationsKey(), SpaceTier::local); });
    m_learnedTypes = std::move(observations.learnedTypes);
    m_encodedLearnedTypes.assign(size_t(m_learnedTypes.size()), QJsonValue(QJsonValue::Undefined));
    Q_EMIT learnedTypesChanged();
    m_history = std::move(observations.history);
    Q_EMIT historyChanged();
}

void CameraAutomationCatalog::apply(CameraAutomationConfiguration configuration)
{
    m_actions = sortedByCreation(std::move(configuration.actions));
    Q_EMIT actionsChanged();
    m_rules = sortedByCreation(std::move(configuration.rules));
    Q_EMIT rulesChanged();
    m_assignments = sortedByCreation(std::move(configuration.assignments));
    Q_EMIT assignmentsChanged();
    m_monitoredCameraIDs = std::move(configuration.monitoredCameraIDs);
    Q_EMIT monitoredCameraIDsChanged();
    m_deviceWideCameraIDs = std::move(configuration.deviceWideCameraIDs);
    Q_EMIT deviceWideCameraIDsChanged();
}

QFuture<void> CameraAutomationCatalog::load()
{
    reload();
    return QtFuture::makeReadyFuture();
}

void CameraAutomationCatalog::rebind(const SpaceStore& store)
{
    if (store.spaceID.rawValue == m_store.spaceID.rawValue)
        return;
    flush();
    m_store = store;
    ++m_bindGeneration;
    m_refusedSinceWrite = false;
    setLastError(std::nullopt);
    reload();
    m_logger.info(QStringLiteral("Rebound to space=%1 actions=%2 rules=%3")
                      .arg(m_store.spaceID.rawValue)
                      .arg(m_actions.size())
                      .arg(m_rules.size()));
}

// --- Saving ---------------------------------------------------------------------------------

void CameraAutomationCatalog::saveSucceeded()
{
    // A type refused since the last observation write is still missing: the limit still holds.
    setLastError(m_refusedSinceWrite ? std::optional<Error>(AutomationCatalogError{}) : std::nullopt);
}

CameraAutomationCatalog::EditResult CameraAutomationCatalog::persist(const CameraAutomationConfiguration& configuration)
{
    if (!ManagedSpaceWriteLock::allowsSharedWrite(m_store.spaceID)) {
        // The managed deployment owns this Space's configuration: show the stored one again.
        reload();
        return std::unexpected(StoreError::managedSpaceReadOnly());
    }
    if (auto written = m_store.setSynchronously(configuration, configurationKey(), SpaceTier::shared); !written) {
        setLastError(written.error());
        m_logger.error(QStringLiteral("Failed to save automation configuration: ") + AppLog::describe(written.error()));
        return std::unexpected(written.error());
    }
    apply(configuration);
    saveSucceeded();
    m_logger.debug(QStringLiteral("Saved camera automation configuration"));
    return {};
}

void CameraAutomationCatalog::scheduleObservationSave()
{
    if (m_cancelObservationSave)
        return;
    QPointer<CameraAutomationCatalog> self(this);
    m_cancelObservationSave = m_environment.schedule(kObservationSaveDelay, [self] {
        if (!self)
            return;
        self->m_cancelObservationSave = nullptr;
        self->writeObservationsInBackground();
    });
}

void CameraAutomationCatalog::cancelObservationSave()
{
    if (auto cancel = std::exchange(m_cancelObservationSave, nullptr))
        cancel();
}

void CameraAutomationCatalog::flush()
{
    cancelObservationSave();
    (void)writeObservationsNow();
}

CameraAutomationCatalog::ObservationSnapshot CameraAutomationCatalog::observationSnapshot()
{
    // Only the types changed since the last write are encoded here; the rest are shared copies.
    QJsonArray learned;
    for (qsizetype i = 0; i < m_learnedTypes.size(); ++i) {
        QJsonValue& encoded = m_encodedLearnedTypes[size_t(i)];
        if (encoded.isUndefined()) {
            const auto json = m_learnedTypes[i].toJson();
            // Not writable (a number that is not finite): the store's writer refuses the whole value.
            encoded = json ? QJsonValue(*json) : QJsonValue(std::numeric_limits<double>::quiet_NaN());
        }
        learned.append(encoded);
    }
    return {m_store.store, m_store.local(observationsKey()).name, std::move(learned), m_history};
}

std::expected<void, StoreError> CameraAutomationCatalog::ObservationSnapshot::write() const
{
    const QJsonObject object{{QStringLiteral("learnedTypes"), learnedTypes},
                             {QStringLiteral("history"), automationJson::recordArray(history)}};
    const auto bytes = nimbra::json::write(object);
    if (!bytes)
        return std::unexpected(StoreError{StoreError::Kind::encodingFailed, key,
                                          QStringLiteral("The value could not be written as JSON (a number is not finite).")});
    return store->setRawData(*bytes, key);
}

std::expected<void, StoreError> CameraAutomationCatalog::writeObservationsNow()
{
    const bool refusedBefore = std::exchange(m_refusedSinceWrite, false);
    const ObservationSnapshot snapshot = observationSnapshot();
    const auto result = m_queue.syncResult([&] { return snapshot.write(); });
    observationWriteFinished(result, ++m_writeSequence, m_bindGeneration, refusedBefore);
    return result;
}

void CameraAutomationCatalog::writeObservationsInBackground()
{
    const bool refusedBefore = std::exchange(m_refusedSinceWrite, false);
    const std::uint64_t bind = m_bindGeneration;
    const std::uint64_t sequence = ++m_writeSequence;
    // Written and encoded on the queue while the main thread goes on.
    m_queue.async([this, sequence, bind, refusedBefore, snapshot = observationSnapshot()] {
        const auto result = snapshot.write();
        nimbra::queueCall(this, [this, result, sequence, bind, refusedBefore] {
            observationWriteFinished(result, sequence, bind, refusedBefore);
        });
    });
}

void CameraAutomationCatalog::observationWriteFinished(const std::expected<void, StoreError>& result,
                                                       std::uint64_t sequence, std::uint64_t bind, bool refusedBefore)
{
    if (bind != m_bindGeneration)
        return; // written for a Space that is no longer bound
    // A flush reports at once while earlier background writes report later: a later write
    // stored everything they held, so only it speaks.
    if (sequence < m_reportedSequence)
        return;
    m_reportedSequence = sequence;
    if (!result) {
        // What was not stored goes into the next write.
        m_refusedSinceWrite = m_refusedSinceWrite || refusedBefore;
        setLastError(result.error());
        m_logger.error(QStringLiteral("Failed to save automation observations: ") + AppLog::describe(result.error()));
        return;
    }
    setLastError(refusedBefore || m_refusedSinceWrite ? std::optional<Error>(AutomationCatalogError{}) : std::nullopt);
    m_logger.debug(QStringLiteral("Saved camera automation observations"));
}

// --- Configuration edits --------------------------------------------------------------------

CameraAutomationCatalog::EditResult CameraAutomationCatalog::upsertAction(const CameraActionDefinition& action)
{
    CameraAutomationConfiguration next = configuration();
    CameraActionDefinition copy = action;
    copy.updatedAt = m_environment.clock->now();
    const auto stored = std::find_if(next.actions.begin(), next.actions.end(),
                                     [&](const CameraActionDefinition& a) { return a.id == action.id; });
    if (stored != next.actions.end()) {
        // Any value above the stored one marks the replacement; at the top, start again at 1.
        std::int64_t revision = 1;
        if (__builtin_add_overflow(stored->revision, std::int64_t(1), &revision))
            revision = 1;
        copy.revision = revision;
        *stored = std::move(copy);
    } else {
        next.actions.append(std::move(copy));
    }
    return persist(next);
}

CameraAutomationCatalog::EditResult CameraAutomationCatalog::deleteAction(const CameraActionDefinition& action)
{
    CameraAutomationConfiguration next = configuration();
    next.actions.removeIf([&](const CameraActionDefinition& a) { return a.id == action.id; });
    next.assignments.removeIf([&](const CameraActionAssignment& a) { return a.actionID == action.id; });
    return persist(next);
}

CameraAutomationCatalog::EditResult CameraAutomationCatalog::upsertRule(const CameraEventRule& rule)
{
    CameraAutomationConfiguration next = configuration();
    CameraEventRule copy = rule;
    copy.updatedAt = m_environment.clock->now();
    replaceOrAppend(next.rules, std::move(copy));
    return persist(next);
}

CameraAutomationCatalog::EditResult CameraAutomationCatalog::deleteRule(const CameraEventRule& rule)
{
    CameraAutomationConfiguration next = configuration();
    next.rules.removeIf([&](const CameraEventRule& r) { return r.id == rule.id; });
    next.assignments.removeIf([&](const CameraActionAssignment& a) { return a.ruleID == rule.id; });
    return persist(next);
}

CameraAutomationCatalog::EditResult CameraAutomationCatalog::saveRule(const CameraEventRule& rule,
                                                                      const QList<CameraActionAssignment>& assignments)
{
    CameraAutomationConfiguration next = configuration();
    CameraEventRule copy = rule;
    copy.updatedAt = m_environment.clock->now();
    replaceOrAppend(next.rules, std::move(copy));
    next.assignments.removeIf([&](const CameraActionAssignment& a) { return a.ruleID == rule.id; });
    for (const CameraActionAssignment& assignment : assignments) {
        if (assignment.ruleID != rule.id)
            continue;
        CameraActionAssignment selected = assignment;
        selected.updatedAt = m_environment.clock->now();
        next.assignments.append(std::move(selected));
    }
    return persist(next);
}

CameraAutomationCatalog::EditResult CameraAutomationCatalog::upsertAssignment(const CameraActionAssignment& assignment)
{
    CameraAutomationConfiguration next = configuration();
    CameraActionAssignment copy = assignment;
    copy.updatedAt = m_environment.clock->now();
    next.assignments.removeIf([&](const CameraActionAssignment& a) { return a.id == assignment.id; });
    next.assignments.append(std::move(copy));
    return persist(next);
}

CameraAutomationCatalog::EditResult CameraAutomationCatalog::deleteAssignment(const CameraActionAssignment& assignment)
{
    CameraAutomationConfiguration next = configuration();
    next.assignments.removeIf([&](const CameraActionAssignment& a) { return a.id == assignment.id; });
    return persist(next);
}

CameraAutomationCatalog::EditResult CameraAutomationCatalog::setMonitoring(const QUuid& cameraID, bool enabled)
{
    CameraAutomationConfiguration next = configuration();
    if (enabled)
        next.monitoredCameraIDs.insert(cameraID);
    else
        next.monitoredCameraIDs.remove(cameraID);
    return persist(next);
}

CameraAutomationCatalog::EditResult CameraAutomationCatalog::setDeviceWideEvents(const QUuid& cameraID, bool enabled)
{
    CameraAutomationConfiguration next = configuration();
    if (enabled)
        next.deviceWideCameraIDs.insert(cameraID);
    else
        next.deviceWideCameraIDs.remove(cameraID);
    return persist(next);
}

CameraAutomationCatalog::EditResult CameraAutomationCatalog::forgetCamera(const QUuid& cameraID)
{
    EditResult outcome;
    if (m_monitoredCameraIDs.contains(cameraID) || m_deviceWideCameraIDs.contains(cameraID)) {
        CameraAutomationConfiguration next = configuration();
        next.monitoredCameraIDs.remove(cameraID);
        next.deviceWideCameraIDs.remove(cameraID);
        outcome = persist(next);
    }
    // A type a remaining rule names keeps its descriptor, so the rule still reads as its event
    // ("Motion detected"); its samples go with the camera.
    const auto named = [&](const LearnedCameraEventType& type) {
        return std::any_of(m_rules.cbegin(), m_rules.cend(), [&](const CameraEventRule& rule) {
            return rule.cameraID == cameraID && rule.typeID == type.descriptor.id;
        });
    };
    const auto forgets = [&](const LearnedCameraEventType& type) {
        return type.cameraID == cameraID && (!named(type) || !type.samples.empty());
    };
    if (std::any_of(m_learnedTypes.cbegin(), m_learnedTypes.cend(), forgets)) {
        for (LearnedCameraEventType& type : m_learnedTypes) {
            if (type.cameraID == cameraID && named(type))
                type.samples.clear();
        }
        m_learnedTypes.removeIf([&](const LearnedCameraEventType& type) { return type.cameraID == cameraID && !named(type); });
        m_encodedLearnedTypes.assign(size_t(m_learnedTypes.size()), QJsonValue(QJsonValue::Undefined));
        Q_EMIT learnedTypesChanged();
        if (auto written = writeObservationsNow(); !written && outcome)
            outcome = std::unexpected(written.error());
    }
    return outcome;
}

// --- Observations ---------------------------------------------------------------------------

void CameraAutomationCatalog::learn(const QUuid& cameraID, const EventTypeDescriptor& descriptor)
{
    // A device names its types: an identifier beyond the bound is not kept (its events still run rules).
    if (utf8Size(descriptor.id) > kTextByteLimit) {
        scheduleObservationSave();
        return;
    }
    const auto stored = std::find_if(m_learnedTypes.begin(), m_learnedTypes.end(), [&](const LearnedCameraEventType& type) {
        return type.cameraID == cameraID && type.descriptor.id == descriptor.id;
    });
    const auto keepsField = [](const QString& path, const QString& type) {
        return utf8Size(path) <= kTextByteLimit && utf8Size(type) <= kTextByteLimit;
    };
    if (stored != m_learnedTypes.end()) {
        EventTypeDescriptor& merged = stored->descriptor;
        for (const auto& [path, type] : descriptor.fieldTypes) {
            if (!keepsField(path, type))
                continue;
            if (const auto known = merged.fieldTypes.find(path); known != merged.fieldTypes.end())
                known->second = type;
            else if (qsizetype(merged.fieldTypes.size()) < kFieldTypeLimit)
                merged.fieldTypes.emplace(path, type);
        }
        if (descriptor.isProperty)
            merged.isProperty = descriptor.isProperty;
        merged.isAdvertised = merged.isAdvertised || descriptor.isAdvertised;
        m_encodedLearnedTypes[size_t(stored - m_learnedTypes.begin())] = QJsonValue(QJsonValue::Undefined);
        Q_EMIT learnedTypesChanged();
    } else {
        const qsizetype forCamera = std::count_if(m_learnedTypes.cbegin(), m_learnedTypes.cend(),
                                                  [&](const LearnedCameraEventType& type) { return type.cameraID == cameraID; });
        if (m_learnedTypes.size() >= kLearnedTypeLimit || forCamera >= kLearnedTypesPerCamera) {
            m_refusedSinceWrite = true;
            setLastError(AutomationCatalogError{});
        } else {
            LearnedCameraEventType type;
            type.cameraID = cameraID;
            type.descriptor = descriptor;
            type.descriptor.title = cutToUtf8Bytes(descriptor.title, kTextByteLimit);
            type.descriptor.fieldTypes.clear();
            for (const auto& [path, fieldType] : descriptor.fieldTypes) {
                if (qsizetype(type.descriptor.fieldTypes.size()) >= kFieldTypeLimit)
                    break;
                if (keepsField(path, fieldType))
                    type.descriptor.fieldTypes.emplace(path, fieldType);
            }
            type.createdAt = m_environment.clock->now();
            type.updatedAt = type.createdAt;
            m_learnedTypes.append(std::move(type));
            m_encodedLearnedTypes.emplace_back(QJsonValue::Undefined);
            Q_EMIT learnedTypesChanged();
        }
    }
    scheduleObservationSave();
}

void CameraAutomationCatalog::observe(const CameraEvent& event)
{
    EventTypeDescriptor descriptor;
    descriptor.id = event.typeID;
    descriptor.provider = event.provider;
    descriptor.title = event.typeName;
    learn(event.cameraID, descriptor);

    const auto stored = std::find_if(m_learnedTypes.begin(), m_learnedTypes.end(), [&](const LearnedCameraEventType& type) {
        return type.cameraID == event.cameraID && type.descriptor.id == event.typeID;
    });
    if (stored == m_learnedTypes.end())
        return;
    m_encodedLearnedTypes[size_t(stored - m_learnedTypes.begin())] = QJsonValue(QJsonValue::Undefined);
    if (stored->count < std::numeric_limits<std::int64_t>::max())
        ++stored->count;
    stored->lastSeen = event.receivedAt;
    stored->updatedAt = m_environment.clock->now();

    CameraEvent sample = event;
    const auto size = sampleSize(sample);
    bool keep = size && *size <= kSampleByteLimit;
    if (!keep) {
        sample.rawPayload =
            QStringLiteral("The original payload exceeded the saved sample limit. Actions receive the complete event.");
        sample.native = EventValue::Object{
            {QStringLiteral("sampleNotice"), QStringLiteral("Large native payload omitted from this saved sample.")}};
        const auto trimmed = sampleSize(sample);
        keep = trimmed && *trimmed <= kSampleByteLimit;
    }
    if (keep) {
        stored->samples.insert(stored->samples.begin(), std::move(sample));
        if (qsizetype(stored->samples.size()) > kSamplesPerType)
            stored->samples.resize(kSamplesPerType);
    }
    Q_EMIT learnedTypesChanged();
    scheduleObservationSave();
}

void CameraAutomationCatalog::recordExecution(const CameraActionExecution& execution)
{
    m_history.removeIf([&](const CameraActionExecution& entry) { return entry.id == execution.id; });
    m_history.prepend(execution);
    if (m_history.size() > kHistoryLimit)
        m_history.resize(kHistoryLimit);
    Q_EMIT historyChanged();
    writeObservationsInBackground();
}

void CameraAutomationCatalog::updateExecutions(
    const std::function<std::optional<CameraActionExecution>(const CameraActionExecution&)>& change)
{
    bool changed = false;
    for (CameraActionExecution& execution : m_history) {
        if (auto updated = change(execution); updated && *updated != execution) {
            execution = std::move(*updated);
            changed = true;
        }
    }
    if (!changed)
        return;
    Q_EMIT historyChanged();
    writeObservationsInBackground();
}

void CameraAutomationCatalog::clearHistory()
{
    m_history.clear();
    Q_EMIT historyChanged();
    writeObservationsInBackground();
}

} // namespace orlentis
