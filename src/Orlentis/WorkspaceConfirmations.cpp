#include "Orlentis/WorkspaceConfirmations.h"

#include "CameraLANSync/LANSyncReceiver.h"
#include "CameraSupport/TypedName.h"
#include "Models/LocalizedFormatting.h"
#include "Orlentis/MainWindowModel.h"

#include <QPointer>

#include <QCoreApplication>

namespace orlentis::WorkspaceConfirmations {
namespace {

class ReceiverOfferSource final : public LanSyncOfferSource {
public:
    ReceiverOfferSource(LANSyncReceiver& receiver, QObject* parent)
        : LanSyncOfferSource(parent)
        , m_receiver(&receiver)
    {
        connect(m_receiver, &LANSyncReceiver::pendingOfferChanged, this, &LanSyncOfferSource::pendingOfferChanged);
    }
    std::optional<LANSyncIncomingOffer> pendingOffer() const override
    {
        return m_receiver ? m_receiver->pendingOffer() : std::nullopt;
    }
    void accept(const QUuid& offerID) override
    {
        if (m_receiver)
            m_receiver->accept(offerID);
    }
    void decline(const QUuid& offerID) override
    {
        if (m_receiver)
            m_receiver->decline(offerID);
    }

private:
    QPointer<LANSyncReceiver> m_receiver;
};

QString tr(const char* text)
{
    return QCoreApplication::translate("WorkspaceConfirmations", text);
}

} // namespace

QString deleteCameraMessage(const QString& cameraName, qsizetype automationCount)
{
    const QString message = tr("Delete %1? This cannot be undone.").arg(TypedName::display(cameraName));
    // Its rules outlive it (they are the Space's, not the camera's): say so before they are orphaned.
    if (automationCount == 1)
        return message + u' '
               + tr("It has 1 automation, which stays in Automations under \u201CRemoved camera\u201D until you "
                    "delete it.");
    if (automationCount > 1)
        return message + u' '
               + tr("It has %1 automations, which stay in Automations under \u201CRemoved camera\u201D until you "
                    "delete them.")
                     .arg(automationCount);
    return message;
}

QString deleteGroupMessage(const QString& groupName)
{
    return tr("Delete %1? Its cameras will remain in your library.").arg(TypedName::display(groupName));
}

QString offerStatusSentence(const LocalConfigurationState& local)
{
    if (!local.origin || !local.changedSinceReceived)
        return {};
    const QString date = localizedDateTimeText(local.origin->receivedAt, DateTimeStyle::date);
    return tr(" The configuration here has changed since %1 sent it on %2.").arg(local.origin->senderName, date);
}

QString offerMessage(const LANSyncIncomingOffer& offer, const LocalConfigurationState& local)
{
    // The configuration travels only after the answer, so the offer names its sender and the
    // code both screens show; the summary follows once it has arrived.
    return tr("%1 (%2) wants to replace everything in this device's library with its own. Both devices show the "
              "code %3.")
               .arg(offer.senderShownName(), LANSyncDevice::kind(offer.sender.model, offer.sender.platform),
                    offer.verificationCode)
        + offerStatusSentence(local)
        + tr(" The configuration on this device now is kept, and can be restored from LAN Sync in Settings.");
}

LanSyncOfferSource* makeOfferSource(LANSyncReceiver& receiver, QObject* parent)
{
    return new ReceiverOfferSource(receiver, parent);
}

} // namespace orlentis::WorkspaceConfirmations
