#include "Models/CameraGroupRecord.h"
#include "Models/CameraRecord.h"
#include "Models/LibraryFolder.h"
#include "Models/ManagedDevicePolicy.h"
#include "Models/RhombusOrganizationRecord.h"
#include "Models/UniFiProtectSystemRecord.h"

#include "JsonRecordRoundTrip.h"

using namespace orlentis;

// Library records as stored values and configuration snapshots from other devices carry them.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::decodeSelectedRecord<CameraRecord, CameraGroupRecord, UniFiProtectSystemRecord, RhombusOrganizationRecord,
                               LibraryFolder, ManagedDevicePolicy>(data, size);
    return 0;
}
