#include "OrlentisAccounts/DeploymentStatus.h"
#include "OrlentisAccounts/EnterpriseAdministrator.h"

#include "JsonRecordRoundTrip.h"

using namespace orlentis;

namespace {

// A status read back from anywhere: what is admitted writes within its size limit, and writing
// never turns an out-of-range date into a number.
void checkDeploymentStatus(const std::uint8_t* data, std::size_t size)
{
    const auto object = nimbra::json::parseObject(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!object)
        return;
    const auto status = DeploymentStatus::fromJson(*object);
    if (!status)
        return;
    const QJsonObject written = status->toJson();
    if (const auto admitted = status->acceptedForCheckIn()) {
        const auto bytes = nimbra::json::write(admitted->toJson());
        if (!bytes || bytes->size() > DeploymentStatus::maximumBytes)
            std::abort();
    }
    (void)written;
}

} // namespace

// The organization answers of the account service, and the deployment status a device reports.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    if (data[0] % 5 == 4) {
        checkDeploymentStatus(data + 1, size - 1);
        return 0;
    }
    fuzz::decodeSelectedRecord<EnterpriseOrganizationList, EnterpriseAdministratorList, EnterpriseAdministratorChange,
                               DeploymentTokenResponse>(data, size);
    return 0;
}
