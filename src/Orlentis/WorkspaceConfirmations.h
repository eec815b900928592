#pragma once

#include "CameraLANSync/LANSyncIncomingOffer.h"
#include "OrlentisShellSeams/LocalConfigurationState.h"

#include <QString>

#include <optional>

namespace orlentis {

class LANSyncReceiver;
class LanSyncOfferSource;

// The texts of the main window's confirmations. Names are inserted as they are; the alerts show
// them as plain text, so a peer's name cannot bring markup in.
namespace WorkspaceConfirmations {

// `automationCount`: the rules of the camera, which stay after it.
QString deleteCameraMessage(const QString& cameraName, qsizetype automationCount);
QString deleteGroupMessage(const QString& groupName);
QString offerMessage(const LANSyncIncomingOffer& offer, const LocalConfigurationState& local);
QString offerStatusSentence(const LocalConfigurationState& local);

// The offer source over the LAN sync receiver.
LanSyncOfferSource* makeOfferSource(LANSyncReceiver& receiver, QObject* parent);

} // namespace WorkspaceConfirmations

} // namespace orlentis
