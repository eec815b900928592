#include "Orlentis/OnvifCameraAddressUpdater.h"

#include "CameraPersistence/CameraCatalog.h"

#include <QPointer>
#include <QTimer>

namespace orlentis {

OnvifCameraAddressUpdater::OnvifCameraAddressUpdater(QObject* parent)
    : QObject(parent)
    , m_logger(QStringLiteral("ONVIFAddressUpdater"))
{
}

void OnvifCameraAddressUpdater::discoveriesChanged(const QList<CameraDeviceObservation>& discovered,
                                                   CameraCatalog& catalog)
{
    const std::uint64_t generation = ++m_generation;
    QPointer<CameraCatalog> target(&catalog);
    QTimer::singleShot(0, this, [this, generation, discovered, target] {
        if (generation != m_generation || !target)
            return;
        target->refreshOnvifCameras(discovered).then(this, [this, generation, count = discovered.size()](
                                                               const QList<CameraRecord>& changed) {
            if (generation != m_generation)
                return;
            if (!changed.isEmpty()) {
                m_logger.log(nimbra::NimbraLogger::Level::info,
                             QStringLiteral("Updated ONVIF camera addresses from discovery metadata count=%1 discoveredCameras=%2")
                                 .arg(changed.size())
                                 .arg(count),
                             QStringLiteral(__FILE__), QStringLiteral("discoveriesChanged(_:catalog:)"), __LINE__);
            }
            Q_EMIT passFinished(int(changed.size()));
        });
    });
}

} // namespace orlentis
