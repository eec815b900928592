#include "CameraPersistence/LibraryFolderState.h"

#include "JsonRecordRoundTrip.h"

using namespace orlentis;

// The folder tree as stored, and as a configuration from another device brings it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::decodeSelectedRecord<LibraryFolderState>(data, size);
    return 0;
}
