#pragma once

#include <QHashFunctions>
#include <QString>

namespace orlentis {

// A device that can run actions, as offered for an assignment and shown in the history. Built at
// run time, never stored.
struct CameraActionDevice {
    QString id;
    QString name;
    bool isCurrent = false;
    bool operator==(const CameraActionDevice&) const = default;
};

inline size_t qHash(const CameraActionDevice& device, size_t seed = 0)
{
    return qHashMulti(seed, device.id, device.name, device.isCurrent);
}

} // namespace orlentis
