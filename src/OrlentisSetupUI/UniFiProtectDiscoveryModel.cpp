#include "OrlentisSetupUI/UniFiProtectDiscoveryModel.h"

#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/UniFiProtectSystemCatalog.h"
#include "CameraProtect/UniFiProtectDiscoveryStore.h"
#include "Models/LocalizedStandardComparison.h"

#include <QFutureWatcher>

#include <algorithm>

namespace orlentis {

namespace {

// Error texts come from consoles and the network; a sentence is enough.
constexpr qsizetype kMaximumErrorLength = 300;

} // namespace

UniFiProtectDiscoveryModel::UniFiProtectDiscoveryModel(Inputs inputs, QObject* parent)
    : QObject(parent)
    , m_inputs(std::move(inputs))
{
    Q_ASSERT(m_inputs.systemCatalog);
    m_knownSystems = m_inputs.systemCatalog->systems();
    connect(m_inputs.systemCatalog, &UniFiProtectSystemCatalog::systemsChanged, this, &UniFiProtectDiscoveryModel::systemsChanged);
    if (m_inputs.catalog)
        connect(m_inputs.catalog, &CameraCatalog::camerasChanged, this, &UniFiProtectDiscoveryModel::changed);
    if (auto* discovery = m_inputs.discovery) {
        connect(discovery, &UniFiProtectDiscoveryStore::systemsChanged, this, &UniFiProtectDiscoveryModel::changed);
        connect(discovery, &UniFiProtectDiscoveryStore::scanningChanged, this, &UniFiProtectDiscoveryModel::changed);
        connect(discovery, &UniFiProtectDiscoveryStore::lastErrorChanged, this, &UniFiProtectDiscoveryModel::changed);
    }
}

UniFiProtectDiscoveryModel::~UniFiProtectDiscoveryModel() = default;

// ----- What the page shows -----

bool UniFiProtectDiscoveryModel::hasSystems() const
{
    return !m_inputs.systemCatalog->systems().isEmpty();
}

QList<UniFiProtectCameraListState> UniFiProtectDiscoveryModel::displayedLists() const
{
    QList<UniFiProtectCameraListState> states;
    for (const auto& system : m_inputs.systemCatalog->systems()) {
        if (const auto stored = m_lists.constFind(system.id); stored != m_lists.constEnd()) {
            states.append(*stored);
            continue;
        }
        UniFiProtectCameraListState placeholder;
        placeholder.system = system;
        placeholder.isRefreshing = true;
        states.append(placeholder);
    }
    std::stable_sort(states.begin(), states.end(), [](const auto& a, const auto& b) {
        if (a.cameras.has_value() != b.cameras.has_value())
            return a.cameras.has_value();
        return localizedStandardCompare(a.system.name, b.system.name) < 0;
    });
    return states;
}

bool UniFiProtectDiscoveryModel::isRefreshingAnyList() const
{
    const auto states = displayedLists();
    return std::any_of(states.begin(), states.end(), [](const auto& state) { return state.isRefreshing; });
}

bool UniFiProtectDiscoveryModel::canReload() const
{
    return !isRefreshingAnyList() && !(m_inputs.discovery && m_inputs.discovery->isActivelyScanning());
}

QString UniFiProtectDiscoveryModel::statusText() const
{
    const auto states = displayedLists();
    qsizetype count = 0;
    for (const auto& state : states)
        count += state.cameras ? state.cameras->size() : 0;
    if (count == 0 && isRefreshingAnyList())
        return QStringLiteral("Loading UniFi Protect cameras");
    const bool everyConsoleFailed = !states.isEmpty()
        && std::ranges::all_of(states, [](const UniFiProtectCameraListState& state) { return state.error.has_value(); });
    if (count == 0 && everyConsoleFailed)
        return {};
    return QStringLiteral("Loaded ") + QString::number(count) + (count == 1 ? QStringLiteral(" camera") : QStringLiteral(" cameras"));
}

bool UniFiProtectDiscoveryModel::showsUpdating() const
{
    qsizetype count = 0;
    for (const auto& state : displayedLists())
        count += state.cameras ? state.cameras->size() : 0;
    return count > 0 && isRefreshingAnyList();
}

QString UniFiProtectDiscoveryModel::systemSubtitle(const UniFiProtectCameraListState& state)
{
    const QString endpoint = state.system.displayEndpoint();
    if (state.streamProgress)
        return endpoint + QStringLiteral(" \u00B7 Updating streams, ") + QString::number(state.streamProgress->completed)
               + QStringLiteral(" of ") + QString::number(state.streamProgress->total);
    if (state.isRefreshing && state.cameras)
        return endpoint + QStringLiteral(" \u00B7 Updating");
    return endpoint;
}

std::optional<QString> UniFiProtectDiscoveryModel::sectionErrorText(const UniFiProtectCameraListState& state)
{
    if (!state.error)
        return std::nullopt;
    QString text = state.error->left(kMaximumErrorLength);
    if (state.cameras)
        text += QStringLiteral(" Showing the cameras Protect last reported.");
    return text;
}

QList<UniFiProtectCameraReference> UniFiProtectDiscoveryModel::libraryReferences() const
{
    QList<UniFiProtectCameraReference> references;
    if (!m_inputs.catalog)
        return references;
    for (const auto& camera : m_inputs.catalog->cameras()) {
        if (camera.kind == CameraConnectionKind::uniFiProtect && camera.uniFiProtect)
            references.append(*camera.uniFiProtect);
    }
    return references;
}

namespace {

UniFiProtectDiscoveryModel::Cell makeCell(const UniFiProtectCameraListState& state, const UniFiProtectCameraCandidate& candidate,
                                          const QList<UniFiProtectCameraReference>& references,
                                          const std::optional<QString>& choosingCameraID,
                                          const std::optional<QString>& enablingCameraID)
{
    UniFiProtectDiscoveryModel::Cell cell;
    const auto defaultStream = candidate.defaultStream();
    const bool usable = defaultStream && defaultStream->channel.isUsableRTSPStream();
    const auto reference = candidate.reference(defaultStream ? std::optional(defaultStream->channel.id) : std::nullopt);
    const QString id = candidate.id();
    cell.checking = state.camerasAwaitingStreams.contains(candidate.camera.id);
    cell.row.candidate = candidate;
    cell.row.alreadyAdded = std::any_of(references.begin(), references.end(),
                                        [&](const auto& library) { return library.matches(reference); });
    cell.row.checkingStreams = cell.checking || choosingCameraID == id;
    cell.canChoose = !choosingCameraID && candidate.camera.isAdopted != false && (cell.checking || usable);
    cell.showsEnableButton = candidate.system.usesAPIKey() && candidate.camera.isAdopted != false
                             && candidate.streams.isEmpty() && !cell.checking;
    cell.canEnable = !enablingCameraID && candidate.camera.isConnected != false;
    cell.enableTitle = enablingCameraID == id ? QStringLiteral("Enabling Stream\u2026") : QStringLiteral("Enable Stream\u2026");
    return cell;
}

} // namespace

QList<UniFiProtectDiscoveryModel::Cell> UniFiProtectDiscoveryModel::cells(const UniFiProtectCameraListState& state) const
{
    QList<Cell> made;
    if (!state.cameras)
        return made;
    const auto references = libraryReferences();
    for (const auto& candidate : *state.cameras) {
        // Untrimmed on purpose: the filter is what the user typed.
        if (!m_searchText.isEmpty() && !localizedStandardContains(candidate.camera.displayName(), m_searchText))
            continue;
        made.append(makeCell(state, candidate, references, m_choosingCameraID, m_enablingCameraID));
    }
    return made;
}

UniFiProtectDiscoveryModel::Cell UniFiProtectDiscoveryModel::cell(const UniFiProtectCameraListState& state,
                                                                  const UniFiProtectCameraCandidate& candidate) const
{
    return makeCell(state, candidate, libraryReferences(), m_choosingCameraID, m_enablingCameraID);
}

std::optional<UniFiProtectDiscoveryModel::DiscoveryStatus> UniFiProtectDiscoveryModel::discoveryStatus() const
{
    const auto* discovery = m_inputs.discovery;
    if (!discovery)
        return std::nullopt;
    if (discovery->isActivelyScanning())
        return DiscoveryStatus{DiscoveryStatus::Kind::searching, QStringLiteral("Searching local network for UniFi Protect systems")};
    if (discovery->hasActiveScan() && discovery->systems().isEmpty())
        return DiscoveryStatus{DiscoveryStatus::Kind::nothingFound,
                               QStringLiteral("No UniFi Protect systems were found on the local network.")};
    if (discovery->lastError())
        return DiscoveryStatus{DiscoveryStatus::Kind::error, discovery->lastError()->left(kMaximumErrorLength)};
    return std::nullopt;
}

QList<DiscoveredUniFiProtectSystem> UniFiProtectDiscoveryModel::discoveredSystems() const
{
    if (!m_inputs.discovery)
        return {};
    QList<DiscoveredUniFiProtectSystem> systems = m_inputs.discovery->systems();
    std::stable_sort(systems.begin(), systems.end(),
                     [](const auto& a, const auto& b) { return localizedStandardCompare(a.name, b.name) < 0; });
    return systems;
}

std::optional<UniFiProtectSystemRecord> UniFiProtectDiscoveryModel::existingSystem(const DiscoveredUniFiProtectSystem& discovered) const
{
    const auto record = discovered.systemRecord(std::nullopt, nimbra::Date::now());
    for (const auto& system : m_inputs.systemCatalog->systems()) {
        if (system.matches(record))
            return system;
    }
    return std::nullopt;
}

QString UniFiProtectDiscoveryModel::enableConfirmationMessage() const
{
    return QStringLiteral("Enable the high-quality stream for ")
           + (m_cameraToEnable ? m_cameraToEnable->camera.displayName() : QStringLiteral("this camera"))
           + QStringLiteral(" in Protect? This makes it available to Orlentis and other apps with its stream URL.");
}

// ----- Page events and loading -----

void UniFiProtectDiscoveryModel::pageAppeared()
{
    m_isShown = true;
    m_knownSystems = m_inputs.systemCatalog->systems();
    // Browsing only: the local network is scanned when the user presses Reload.
    if (m_inputs.discovery)
        m_inputs.discovery->start();
    reloadCameraLists(false);
}

void UniFiProtectDiscoveryModel::pageDisappeared()
{
    m_isShown = false;
    cancelLoad();
    ++m_pageGeneration;
    m_choosingCameraID.reset();
    m_enablingCameraID.reset();
    m_cameraToEnable.reset();
    Q_EMIT changed();
}

void UniFiProtectDiscoveryModel::setSearchText(const QString& text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    Q_EMIT changed();
}

void UniFiProtectDiscoveryModel::rescanAndReload()
{
    if (m_inputs.discovery)
        m_inputs.discovery->scan(m_inputs.systemCatalog->systems());
    reloadCameraLists(true);
}

void UniFiProtectDiscoveryModel::cancelLoad()
{
    m_feed.reset();
    ++m_loadGeneration;
    m_pendingStates.clear();
    m_writingIdentity = false;
}

void UniFiProtectDiscoveryModel::reloadCameraLists(bool forceRefresh)
{
    const auto systems = m_inputs.systemCatalog->systems();
    cancelLoad();
    for (auto it = m_lists.begin(); it != m_lists.end();) {
        const QUuid key = it.key();
        if (std::any_of(systems.begin(), systems.end(), [&](const auto& system) { return system.id == key; }))
            ++it;
        else
            it = m_lists.erase(it);
    }
    if (m_inputs.connections.uniFiCameraLists)
        m_feed = m_inputs.connections.uniFiCameraLists(systems, forceRefresh, forceRefresh);
    if (m_feed) {
        const std::uint64_t load = m_loadGeneration;
        connect(m_feed.get(), &UniFiProtectCameraListFeed::stateReceived, this,
                [this, load](const UniFiProtectCameraListState& state) { receive(load, state); });
        Q_EMIT changed();
        m_feed->start();
        return;
    }
    Q_EMIT changed();
}

void UniFiProtectDiscoveryModel::receive(std::uint64_t load, const UniFiProtectCameraListState& state)
{
    if (load != m_loadGeneration)
        return;
    m_pendingStates.append(state);
    drainStates();
}

// One state at a time: a state that changes the stored identity is written before the next one
// is applied.
void UniFiProtectDiscoveryModel::drainStates()
{
    const QPointer<UniFiProtectDiscoveryModel> self(this);
    while (self && !m_writingIdentity && !m_pendingStates.isEmpty()) {
        const UniFiProtectCameraListState state = m_pendingStates.takeFirst();
        m_lists.insert(state.system.id, state);
        Q_EMIT changed();
        // A list that names no identity (an API-key list does not) says nothing about the console:
        // it never erases what discovery or an earlier list learnt.
        if (!self || !state.cameras || !state.system.identity)
            continue;
        const auto systems = m_inputs.systemCatalog->systems();
        const auto stored = std::find_if(systems.begin(), systems.end(), [&](const auto& system) { return system.id == state.system.id; });
        if (stored == systems.end() || stored->identity == state.system.identity)
            continue;
        UniFiProtectSystemRecord record = *stored;
        record.identity = state.system.identity;
        writeIdentity(record);
    }
}

void UniFiProtectDiscoveryModel::writeIdentity(const UniFiProtectSystemRecord& record)
{
    m_writingIdentity = true;
    // A watcher of the page's own: it goes with the page, and a write the catalog abandoned (its
    // future cancelled, with no result to read) still finishes the wait.
    auto* watcher = new QFutureWatcher<UniFiProtectSystemCatalog::WriteResult>(this);
    const std::uint64_t load = m_loadGeneration;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, load] {
        watcher->deleteLater();
        if (load != m_loadGeneration)
            return;
        m_writingIdentity = false;
        drainStates();
    });
    watcher->setFuture(m_inputs.systemCatalog->upsert(record));
}

void UniFiProtectDiscoveryModel::systemsChanged()
{
    const auto systems = m_inputs.systemCatalog->systems();
    if (m_isShown && systems != m_knownSystems) {
        m_knownSystems = systems;
        reloadCameraLists(false);
        return;
    }
    m_knownSystems = systems;
    Q_EMIT changed();
}

// ----- Sheets and alerts -----

void UniFiProtectDiscoveryModel::showManualSystemEditor()
{
    m_showingManualSystemEditor = true;
    Q_EMIT changed();
}

void UniFiProtectDiscoveryModel::editSystem(const UniFiProtectCameraListState& state)
{
    const auto systems = m_inputs.systemCatalog->systems();
    const auto stored = std::find_if(systems.begin(), systems.end(), [&](const auto& system) { return system.id == state.system.id; });
    m_editingSystem = stored != systems.end() ? *stored : state.system;
    Q_EMIT changed();
}

void UniFiProtectDiscoveryModel::addDiscoveredSystem(const DiscoveredUniFiProtectSystem& discovered)
{
    m_addingDiscoveredSystem = discovered;
    Q_EMIT changed();
}

void UniFiProtectDiscoveryModel::systemEditorClosed(bool saved)
{
    m_showingManualSystemEditor = false;
    m_editingSystem.reset();
    m_addingDiscoveredSystem.reset();
    if (saved)
        reloadCameraLists(true);
    else
        Q_EMIT changed();
}

void UniFiProtectDiscoveryModel::requestEnableStream(const UniFiProtectCameraCandidate& candidate)
{
    m_cameraToEnable = candidate;
    Q_EMIT changed();
}

void UniFiProtectDiscoveryModel::cancelEnableStream()
{
    m_cameraToEnable.reset();
    Q_EMIT changed();
}

void UniFiProtectDiscoveryModel::confirmEnableStream()
{
    if (!m_cameraToEnable)
        return;
    const UniFiProtectCameraCandidate candidate = *m_cameraToEnable;
    m_cameraToEnable.reset();
    enableStream(candidate);
}

void UniFiProtectDiscoveryModel::clearEnableError()
{
    m_enableError.reset();
    Q_EMIT changed();
}

void UniFiProtectDiscoveryModel::clearChooseError()
{
    m_chooseError.reset();
    Q_EMIT changed();
}

// ----- Choosing and enabling -----

void UniFiProtectDiscoveryModel::choose(const UniFiProtectCameraCandidate& candidate)
{
    const QPointer<UniFiProtectDiscoveryModel> self(this);
    if (m_inputs.onSelect)
        m_inputs.onSelect(candidate);
    // The editor may have closed the page in its callback.
    if (self && !m_inputs.embedded)
        Q_EMIT dismissRequested();
}

void UniFiProtectDiscoveryModel::selectCamera(const UniFiProtectCameraCandidate& candidate, bool checkingStreams)
{
    if (!checkingStreams) {
        choose(candidate);
        return;
    }
    if (m_choosingCameraID)
        return;
    m_choosingCameraID = candidate.id();
    Q_EMIT changed();
    runChoose(this, m_pageGeneration, candidate);
}

QCoro::Task<> UniFiProtectDiscoveryModel::runChoose(QPointer<UniFiProtectDiscoveryModel> self, std::uint64_t page,
                                                    UniFiProtectCameraCandidate candidate)
{
    // A copy: the page may be gone when the answer arrives, and the operation with it.
    auto lookUp = self->m_inputs.connections.uniFiCamera;
    std::optional<CameraSetupConnections::UniFiCameraResult> answer;
    if (lookUp)
        answer = co_await lookUp(candidate.reference(std::nullopt), candidate.system, UniFiProtectCameraLookupKind::refresh);
    // The page closed meanwhile: its editor has moved on, so the answer is dropped.
    if (!self || self->m_pageGeneration != page)
        co_return;
    self->m_choosingCameraID.reset();
    if (answer && !*answer) {
        self->m_chooseError = (*answer).error().errorDescription().left(kMaximumErrorLength);
    } else if (answer && **answer) {
        const UniFiProtectCameraCandidate& refreshed = ***answer;
        const auto stream = refreshed.defaultStream();
        if (stream && stream->channel.isUsableRTSPStream()) {
            Q_EMIT self->changed();
            if (self)
                self->choose(refreshed);
            co_return;
        }
    }
    // No camera, or still no usable stream: nothing to hand back and nothing to say.
    Q_EMIT self->changed();
}

void UniFiProtectDiscoveryModel::enableStream(const UniFiProtectCameraCandidate& candidate)
{
    if (m_enablingCameraID)
        return;
    m_enablingCameraID = candidate.id();
    Q_EMIT changed();
    runEnable(this, m_pageGeneration, candidate);
}

QCoro::Task<> UniFiProtectDiscoveryModel::runEnable(QPointer<UniFiProtectDiscoveryModel> self, std::uint64_t page,
                                                    UniFiProtectCameraCandidate candidate)
{
    auto enable = self->m_inputs.connections.uniFiEnableStream;
    CameraSetupConnections::UniFiEnableResult result = std::unexpected(
        OrlentisError::failed(QStringLiteral("Orlentis cannot enable streams of this UniFi Protect system.")));
    if (enable)
        result = co_await enable(candidate.system, candidate.camera.id);
    if (!self || self->m_pageGeneration != page)
        co_return;
    if (result)
        self->reloadCameraLists(false);
    else
        self->m_enableError = result.error().errorDescription().left(kMaximumErrorLength);
    if (!self)
        co_return;
    self->m_enablingCameraID.reset();
    Q_EMIT self->changed();
}

} // namespace orlentis
