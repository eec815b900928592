#include "RemoteAccess/CameraRemoteError.h"
#include "RemoteAccess/CameraRemoteRedactor.h"
#include "RemoteAccess/CameraRemoteTailnetMessages.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace orlentis;

// An answer of the provisioning service: every shape decodes or fails cleanly, a failed answer
// maps to an error whose text stays bounded, and a redacted address keeps no password.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto json = nimbra::json::ExactJsonValue::read(bytes)) {
        (void)CameraRemoteHealthResponse::fromJson(*json);
        (void)CameraRemoteTailnetProvisionResponse::fromJson(*json);
        (void)CameraRemoteTailnetRepairResponse::fromJson(*json);
        (void)CameraRemoteTailnetRevokeResponse::fromJson(*json);
    }
    const int status = size > 0 ? 100 + data[0] * 2 : 500;
    const auto error = CameraRemoteError::map(status, bytes, {{QStringLiteral("retry-after"), QString::fromUtf8(bytes.left(16))}});
    if (error.message && error.message->size() > 300 * 6)
        std::abort();
    const QUrl url(QString::fromUtf8(bytes));
    const QString redacted = CameraRemoteRedactor::standard().url(url);
    if (redacted != CameraRemoteRedactor::kUnreadableURL && !QUrl(redacted).password().isEmpty())
        std::abort();
    return 0;
}
