#pragma once

#include "CameraLANSync/LANSyncIncomingOffer.h"

#include <QObject>
#include <QUuid>

#include <optional>

namespace orlentis {

// Where the main window reads the configuration offered over LAN sync and answers it. Each answer
// names the offer it answers, so an answer never reaches an offer the person did not see.
class LanSyncOfferSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual std::optional<LANSyncIncomingOffer> pendingOffer() const = 0;
    virtual void accept(const QUuid& offerID) = 0;
    virtual void decline(const QUuid& offerID) = 0;
Q_SIGNALS:
    void pendingOfferChanged();
};

} // namespace orlentis
