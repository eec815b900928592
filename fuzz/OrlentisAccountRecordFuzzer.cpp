#include "OrlentisAccounts/AccountSummary.h"
#include "OrlentisAccounts/CheckInResponse.h"
#include "OrlentisAccounts/DeviceInventory.h"
#include "OrlentisAccounts/ServiceSnapshot.h"
#include "OrlentisAccounts/ServiceStatus.h"
#include "OrlentisAccounts/StoredAccount.h"

#include "JsonRecordRoundTrip.h"

using namespace orlentis;

// The account service's answers and the account records kept from them.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::decodeSelectedRecord<CheckInResponse, DeviceInventory, ServiceSnapshot, ServiceStatus, AccountSummary,
                               StoredAccount, AppleWebSignInResult>(data, size);
    return 0;
}
