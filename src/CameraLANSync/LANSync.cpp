#include "CameraLANSync/LANSync.h"

#include "NimbraCore/NimbraLogger.h"

namespace orlentis::LANSync {

const nimbra::NimbraLogger& logger()
{
    static const nimbra::NimbraLogger instance(QStringLiteral("LANSync"));
    return instance;
}

} // namespace orlentis::LANSync
