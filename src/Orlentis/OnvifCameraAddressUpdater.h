#pragma once

#include "Models/CameraDeviceIdentity.h"
#include "NimbraCore/NimbraLogger.h"

#include <QList>
#include <QObject>

#include <cstdint>

namespace orlentis {

class CameraCatalog;

// Hands every new ONVIF discovery result to the camera catalog, which moves matching stored
// cameras to the addresses under which discovery finds them. Each call supersedes the pass
// before it: a pass that has not reached the catalog yet never does, and a superseded pass does
// not log. Main thread only.
class OnvifCameraAddressUpdater : public QObject {
    Q_OBJECT

public:
    explicit OnvifCameraAddressUpdater(QObject* parent = nullptr);

    // Returns at once; the pass runs after the work already waiting on the main thread.
    void discoveriesChanged(const QList<CameraDeviceObservation>& discovered, CameraCatalog& catalog);

Q_SIGNALS:
    // A pass finished (changed records, or none); for tests and observers.
    void passFinished(int changedCount);

private:
    nimbra::NimbraLogger m_logger;
    std::uint64_t m_generation = 0;
};

} // namespace orlentis
