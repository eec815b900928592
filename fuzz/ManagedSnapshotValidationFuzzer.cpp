#include "CameraPersistence/EnterpriseDeploymentExport.h"
#include "CameraPersistence/ManagedSnapshotValidation.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace orlentis;

// Downloaded managed documents: whatever validates must validate again after the export's
// re-encoding and keep its semantic fingerprint.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto snapshot = ManagedSnapshotValidation::snapshot(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!snapshot)
        return 0;
    const auto again = ManagedSnapshotValidation::snapshot(EnterpriseDeploymentExport::documentBytes(*snapshot));
    if (!again
        || ManagedSnapshotValidation::semanticFingerprint(*again) != ManagedSnapshotValidation::semanticFingerprint(*snapshot))
        std::abort();
    return 0;
}
