#include "CameraEvents/CameraActionRunner.h"

#include "CameraAutomation/CameraActionExecutor.h"
#include "CameraAutomation/CameraEventRuleMatcher.h"
#include "CameraSupport/AppLog.h"
#include "Models/EventIdentity.h"
#include "NimbraCore/UuidText.h"

#include <QPointer>
#include <QTimer>

#include <charconv>

namespace orlentis {

namespace {

QString providerWord(CameraEventProvider provider)
{
    return rawValue(provider);
}

// Seconds since 1970 in the shortest fixed form that reads back the same, with at least one
// digit after the point ("1700000000.0", "1700000000.25").
QString secondsText(double seconds)
{
    char buffer[64];
    const auto result = std::to_chars(std::begin(buffer), std::end(buffer), seconds, std::chars_format::fixed);
    QString text = QString::fromLatin1(buffer, int(result.ptr - buffer));
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

QString description(const CameraActionDefinition& action, const CameraEventRule& rule, const CameraRecord& camera,
                    const CameraEvent& event)
{
    return QStringLiteral("action=") + action.name + QStringLiteral(" rule=") + rule.name + QStringLiteral(" camera=")
           + camera.name + QStringLiteral(" event=") + event.typeName + QStringLiteral(" phase=") + rawValue(event.phase);
}

bool deviceListAllows(const QStringList& deviceIDs, const QString& deviceID)
{
    return deviceIDs.isEmpty() || deviceIDs.contains(deviceID);
}

} // namespace

QString CameraActionRunner::queueFullText()
{
    return QStringLiteral("Action queue is full.");
}

QString CameraActionRunner::repeatTimeoutText()
{
    return QStringLiteral("Repeat timeout is active.");
}

QString CameraActionRunner::cancelledText()
{
    return QStringLiteral("Action cancelled.");
}

QString CameraActionRunner::staleText()
{
    return QStringLiteral("The action, camera, or execution context changed.");
}

CameraActionRunner::CameraActionRunner(CameraAutomationCatalog& catalog, CameraActionAdmissionStore& admission,
                                       Execute execute, Environment environment, QObject* parent)
    : QObject(parent)
    , m_catalog(catalog)
    , m_admission(admission)
    , m_execute(std::move(execute))
    , m_environment(std::move(environment))
{
}

// Destroying the runner cancels nothing: a run already begun ends in its executor, and its
// completion finds the runner gone.
CameraActionRunner::~CameraActionRunner() = default;

QString CameraActionRunner::stateKey(const CameraEvent& event)
{
    return EventIdentity::make({nimbra::uuidText(event.cameraID), providerWord(event.provider), event.connectionID,
                                event.typeID, event.sourceID, event.propertyID.value_or(event.occurrenceID.value_or(QString()))});
}

std::optional<QString> CameraActionRunner::deliveryKey(const CameraEvent& event)
{
    const QString phase = rawValue(event.phase);
    if (event.occurrenceID) {
        const bool updated = event.phase == CameraEventPhase::updated;
        return EventIdentity::make({providerWord(event.provider), event.connectionID, event.typeID, event.sourceID,
                                    *event.occurrenceID, phase, updated ? event.payload.jsonString() : QString(),
                                    updated ? event.native.jsonString() : QString()});
    }
    if (!event.occurredAt)
        return std::nullopt;
    return EventIdentity::make({providerWord(event.provider), event.connectionID, event.typeID, event.sourceID,
                                event.propertyID.value_or(QString()), secondsText(event.occurredAt->secondsSince1970()),
                                phase, event.operation.value_or(QString()), event.payload.jsonString(),
                                event.native.jsonString(), event.keys.jsonString()});
}

bool CameraActionRunner::deviceEligible() const
{
    return m_deviceID && m_eligibleDeviceIDs.contains(*m_deviceID);
}

void CameraActionRunner::configure(const QString& scope, const std::optional<QString>& deviceID,
                                   const QSet<QString>& eligibleDeviceIDs, const QList<CameraRecord>& cameras)
{
    if (scope != m_scope || deviceID != m_deviceID)
        cancelAll();
    m_scope = scope;
    m_deviceID = deviceID;
    m_eligibleDeviceIDs = eligibleDeviceIDs;
    m_cameras.clear();
    for (const CameraRecord& camera : cameras)
        m_cameras.insert(camera.id, camera);
    configurationChanged();
}

bool CameraActionRunner::passesStateTable(const CameraEvent& event)
{
    const QString key = stateKey(event);
    switch (event.phase) {
    case CameraEventPhase::occurred:
        return true;
    case CameraEventPhase::deleted:
        m_state.remove(key);
        return true;
    case CameraEventPhase::initialized:
    case CameraEventPhase::started:
    case CameraEventPhase::updated:
    case CameraEventPhase::ended:
        break;
    }
    EventValue native = event.native;
    if (event.native.object()) {
        if (auto data = event.native[QStringLiteral("data")])
            native = std::move(*data);
    }
    EventValue state(EventValue::Object{{QStringLiteral("payload"), event.payload}, {QStringLiteral("native"), native}});
    auto existing = m_state.find(key);
    bool pass = true;
    if (existing != m_state.end()) {
        pass = !(*existing == state) || event.phase == CameraEventPhase::initialized;
        *existing = std::move(state);
    } else {
        m_state.insert(key, std::move(state));
        if (m_state.size() > kStateKeyLimit) {
            EventValue kept = m_state.value(key);
            m_state.clear();
            m_state.insert(key, std::move(kept));
        }
    }
    return pass;
}

void CameraActionRunner::handle(const CameraEvent& event)
{
    if (!deviceEligible() || !event.routingValid || event.isReplay)
        return;
    const auto cameraIt = m_cameras.constFind(event.cameraID);
    if (cameraIt == m_cameras.constEnd())
        return;
    const CameraRecord camera = *cameraIt;
    if (!passesStateTable(event))
        return;
    const QString deviceID = *m_deviceID;
    std::optional<EventValue> context;

    // Copies: recording an execution may publish the catalog, and its lists must not move under us.
    const QList<CameraEventRule> rules = m_catalog.rules();
    const QList<CameraActionAssignment> assignments = m_catalog.assignments();
    const QList<CameraActionDefinition> actions = m_catalog.actions();
    for (const CameraEventRule& rule : rules) {
        if (!CameraEventRuleMatcher::matches(rule, event, camera.name))
            continue;
        for (const CameraActionAssignment& assignment : assignments) {
            if (assignment.ruleID != rule.id || !assignment.enabled || !deviceListAllows(assignment.deviceIDs, deviceID))
                continue;
            const auto action = std::find_if(actions.begin(), actions.end(),
                                             [&](const CameraActionDefinition& a) { return a.id == assignment.actionID; });
            if (action == actions.end())
                continue;
            CameraActionExecution execution(assignment.id, *action, event, deviceID, CameraActionExecution::Status::queued,
                                            QString(), m_environment.clock->now());
            const QString text = description(*action, rule, camera, event);
            if (!context)
                context = event.context(camera.name);
            if (auto valid = CameraActionExecutor::validate(*action, context); !valid) {
                m_logger.error(QStringLiteral("Action rejected ") + text + QStringLiteral(" error=")
                               + AppLog::describe(valid.error()));
                execution.status = CameraActionExecution::Status::failed;
                execution.message = valid.error().errorDescription();
                record(std::move(execution));
                continue;
            }
            if (pendingCount() >= kJobLimit) {
                m_logger.warning(QStringLiteral("Action suppressed: queue full ") + text);
                execution.status = CameraActionExecution::Status::suppressed;
                execution.message = queueFullText();
                record(std::move(execution));
                continue;
            }
            const std::int64_t timeout = assignment.repeatTimeoutOverride.value_or(action->repeatTimeoutSeconds);
            const auto decision = m_admission.admit(m_scope, assignment.id, deviceID, deliveryKey(event), timeout,
                                                    m_environment.clock->now(), m_environment.monotonic->now());
            if (!decision) {
                const auto& error = decision.error();
                m_logger.error(QStringLiteral("Action rejected ") + text + QStringLiteral(" error=")
                               + (error.storeError ? AppLog::describe(*error.storeError) : error.message()));
                execution.status = CameraActionExecution::Status::failed;
                execution.message = error.message();
                record(std::move(execution));
                continue;
            }
            switch (*decision) {
            case CameraActionAdmissionStore::Decision::duplicate:
                m_logger.info(QStringLiteral("Action skipped decision=duplicate ") + text);
                break;
            case CameraActionAdmissionStore::Decision::timeout:
                m_logger.info(QStringLiteral("Action skipped decision=timeout ") + text);
                execution.status = CameraActionExecution::Status::suppressed;
                execution.message = repeatTimeoutText();
                record(std::move(execution));
                break;
            case CameraActionAdmissionStore::Decision::accepted:
                m_logger.info(QStringLiteral("Action queued ") + text);
                record(execution);
                m_pending.push_back(Job{std::move(execution), assignment, *action, event, camera, m_scope});
                break;
            }
        }
    }
    drain();
}

bool CameraActionRunner::isCurrent(const Job& job, bool checkRevision) const
{
    if (m_scope != job.scope || !deviceEligible() || m_catalog.scopeID() != job.scope)
        return false;
    if (!m_catalog.monitoredCameraIDs().contains(job.camera.id))
        return false;
    const auto camera = m_cameras.constFind(job.camera.id);
    if (camera == m_cameras.constEnd())
        return false;
    if (camera->endpoint != job.camera.endpoint || camera->username != job.camera.username
        || camera->password != job.camera.password || camera->profileToken != job.camera.profileToken
        || camera->uniFiProtect != job.camera.uniFiProtect || camera->rhombus != job.camera.rhombus)
        return false;
    const auto& assignments = m_catalog.assignments();
    const auto assignment = std::find_if(assignments.begin(), assignments.end(),
                                         [&](const CameraActionAssignment& a) { return a.id == job.assignment.id; });
    if (assignment == assignments.end() || !assignment->enabled || assignment->actionID != job.action.id
        || assignment->ruleID != job.assignment.ruleID || !deviceListAllows(assignment->deviceIDs, *m_deviceID))
        return false;
    const auto& actions = m_catalog.actions();
    const auto action = std::find_if(actions.begin(), actions.end(),
                                     [&](const CameraActionDefinition& a) { return a.id == job.action.id; });
    if (action == actions.end() || (checkRevision && action->revision != job.action.revision))
        return false;
    const auto& rules = m_catalog.rules();
    const auto rule = std::find_if(rules.begin(), rules.end(),
                                   [&](const CameraEventRule& r) { return r.id == assignment->ruleID; });
    return rule != rules.end() && CameraEventRuleMatcher::matches(*rule, job.event, camera->name);
}

void CameraActionRunner::drain()
{
    while (qsizetype(m_active.size()) < kRunningLimit && !m_pending.empty()) {
        Job job = std::move(m_pending.front());
        m_pending.pop_front();
        if (!isCurrent(job, true)) {
            recordCancelled(std::move(job), staleText());
            continue;
        }
        job.execution.status = CameraActionExecution::Status::running;
        record(job.execution);
        const QUuid id = job.execution.id;
        auto [entry, inserted] = m_active.emplace(id, Active{job, std::stop_source()});
        std::stop_token stop = entry->second.stop.get_token();
        // The run starts from the event loop, never inside handle() or another run's completion;
        // a runner destroyed before then never starts it.
        QTimer::singleShot(0, this, [this, job = std::move(job), generation = m_generation, stop]() mutable {
            run(std::move(job), generation, stop);
        });
    }
}

QCoro::Task<void> CameraActionRunner::run(Job job, std::int64_t generation, std::stop_token stop)
{
    QPointer<CameraActionRunner> self(this);
    Outcome outcome = std::unexpected(CameraActionFailure::cancelled());
    if (!stop.stop_requested() && isCurrent(job, true)) {
        // The awaited task is named: GCC 12 mishandles temporaries with destructors inside co_await.
        QCoro::Task<Outcome> running = m_execute(job.action, job.event, job.camera, job.execution.id, stop);
        Outcome finished = co_await std::move(running);
        outcome = std::move(finished);
        if (!self)
            co_return;
        if (stop.stop_requested())
            outcome = std::unexpected(CameraActionFailure::cancelled());
    }
    CameraActionExecution execution = job.execution;
    if (outcome) {
        execution.status = CameraActionExecution::Status::succeeded;
        execution.message = outcome->message;
        execution.outputURLs = outcome->outputURLs;
    } else if (outcome.error().isCancellation()) {
        execution.status = CameraActionExecution::Status::cancelled;
        execution.message = cancelledText();
    } else {
        execution.status = CameraActionExecution::Status::failed;
        execution.message = outcome.error().message();
    }
    // Whoever withdrew the job (cancelAll, a configuration change) recorded it already.
    if (generation != m_generation || m_active.erase(execution.id) == 0)
        co_return;
    m_logger.info(QStringLiteral("Action finished action=") + job.action.name + QStringLiteral(" status=")
                  + rawValue(execution.status) + QStringLiteral(" message=") + execution.message);
    execution.updatedAt = m_environment.clock->now();
    record(std::move(execution));
    drain();
}

void CameraActionRunner::configurationChanged()
{
    std::deque<Job> kept;
    std::vector<Job> stale;
    for (Job& job : m_pending) {
        if (isCurrent(job, true))
            kept.push_back(std::move(job));
        else
            stale.push_back(std::move(job));
    }
    m_pending = std::move(kept);
    for (Job& job : stale)
        recordCancelled(std::move(job), staleText());
    std::vector<QUuid> withdrawn;
    for (auto& [id, active] : m_active) {
        if (!isCurrent(active.job, false))
            withdrawn.push_back(id);
    }
    for (const QUuid& id : withdrawn) {
        auto node = m_active.extract(id);
        node.mapped().stop.request_stop();
        recordCancelled(std::move(node.mapped().job), staleText());
    }
    drain();
}

void CameraActionRunner::cancelAll()
{
    ++m_generation;
    auto pending = std::exchange(m_pending, {});
    auto active = std::exchange(m_active, {});
    for (Job& job : pending)
        recordCancelled(std::move(job), staleText());
    for (auto& [id, entry] : active) {
        entry.stop.request_stop();
        recordCancelled(std::move(entry.job), staleText());
    }
    m_state.clear();
}

void CameraActionRunner::connectionGap()
{
    m_state.clear();
}

void CameraActionRunner::record(CameraActionExecution execution)
{
    m_catalog.recordExecution(execution);
}

void CameraActionRunner::recordCancelled(Job job, const QString& message)
{
    job.execution.status = CameraActionExecution::Status::cancelled;
    job.execution.message = message;
    job.execution.updatedAt = m_environment.clock->now();
    record(std::move(job.execution));
}

} // namespace orlentis
