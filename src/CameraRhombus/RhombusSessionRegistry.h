#pragma once

#include "CameraRhombus/RhombusCameraCandidate.h"
#include "CameraRhombus/RhombusClient.h"
#include "Models/CameraRecord.h"
#include "Models/RhombusOrganizationRecord.h"
#include "NimbraCore/NimbraLogger.h"

#include <QList>
#include <QSet>
#include <QUrl>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <map>
#include <memory>
#include <optional>
#include <variant>

namespace orlentis {

// The one place Rhombus clients live: one client per organization, shared by playback, camera
// setup and event monitoring, so they share its candidate cache, key latch and cooldown. Lives
// on the main thread.
class RhombusSessionRegistry {
public:
    using CameraListResult = std::variant<RhombusOrganizationCameraSnapshot, RhombusOrganizationCameraError>;

    // `clientOptions` are handed to every client it makes (tests point them at a local fake).
    explicit RhombusSessionRegistry(RhombusClient::Options clientOptions = {});
    static RhombusSessionRegistry& shared();
    // Options for the clients made from now on (tests point the shared registry at a local fake).
    void setClientOptions(RhombusClient::Options clientOptions);

    // The organization's client, made on first use; a changed record reaches the same client.
    std::shared_ptr<RhombusClient> client(const RhombusOrganizationRecord& organization);
    // Exactly one client per listed organization, up to date with the records.
    void configure(const QList<RhombusOrganizationRecord>& organizations);
    QList<RhombusOrganizationRecord> organizations() const;
    // Configures, then fills every organization's candidate cache; failures are only logged.
    QCoro::Task<void> prewarm(QList<RhombusOrganizationRecord> organizations);
    // One result per organization, sorted by organization name; never fails as a whole.
    QCoro::Task<QList<CameraListResult>> cameraCandidates(QList<RhombusOrganizationRecord> organizations,
                                                          bool forceRefresh, bool retryAuthentication);
    // The raw stream address of a Rhombus camera record.
    QCoro::Task<RhombusResult<QUrl>> streamURL(CameraRecord camera,
                                               std::optional<QList<RhombusOrganizationRecord>> organizations = {});
    void invalidate(const QUuid& organizationID);
    void prune(const QSet<QUuid>& keeping);
    // Drops every client and organization, as at a fresh start (configure() brings them back). The
    // clients' network objects must go while the application object lives: the application calls
    // this before it ends.
    void reset();

private:
    nimbra::NimbraLogger m_logger{QStringLiteral("RhombusRegistry")};
    RhombusClient::Options m_clientOptions;
    std::map<QUuid, std::shared_ptr<RhombusClient>> m_clients;
    std::map<QUuid, RhombusOrganizationRecord> m_records;
};

} // namespace orlentis
