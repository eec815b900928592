#include "NimbraCore/AccountSummary.h"
#include "NimbraCore/AppleWebSignInResult.h"
#include "NimbraCore/CheckInResponse.h"
#include "NimbraCore/DiagnosticReceipt.h"
#include "NimbraCore/PromotedApp.h"
#include "NimbraCore/ServiceSnapshot.h"
#include "NimbraCore/ServiceStatus.h"
#include "NimbraCore/StoredAccount.h"

#include "JsonRecordRoundTrip.h"

using namespace orlentis;

// Bodies of the maker's service and the records kept from them.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::decodeSelectedRecord<nimbra::CheckInResponse, nimbra::ServiceSnapshot, nimbra::ServiceStatus,
                               nimbra::DiagnosticReceipt, nimbra::AccountSummary, nimbra::PromotedApp,
                               nimbra::StoredAccount, nimbra::AppleWebSignInResult>(data, size);
    return 0;
}
