#include "CameraProtect/UniFiProtectEventSubscription.h"

namespace orlentis {

QString UniFiProtectEventSubscription::bufferFilledText()
{
    return QStringLiteral("The Protect event buffer filled. Some updates were dropped.");
}

UniFiProtectEventSubscription::UniFiProtectEventSubscription(std::vector<QUuid> cameraIDs, std::function<void()> onEnd,
                                                             QObject* parent)
    : QObject(parent), m_onEnd(std::move(onEnd)), m_queue(bufferFilledText(), std::move(cameraIDs))
{
    m_queue.setOnChange([this] { Q_EMIT changed(); });
}

UniFiProtectEventSubscription::~UniFiProtectEventSubscription()
{
    // Waiting readers wake up, see the subscription gone and end.
    m_queue.setOnChange(nullptr);
    if (m_onEnd)
        m_onEnd();
}

} // namespace orlentis
