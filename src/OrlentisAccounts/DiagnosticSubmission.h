#pragma once

#include "NimbraCore/DiagnosticReceipt.h"
#include "NimbraCore/NimbraLogger.h"
#include "NimbraTransport/NimbraClient.h"
#include "OrlentisAccounts/DeviceDescription.h"
#include "OrlentisAccounts/StoredAccount.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace orlentis {

// Sends a support request of the application's account: the archive, the description (redacted,
// then cut to the service's limit, so redaction never makes a valid description too long), the
// reply address, this device, and the session token only while signed in. The service client
// registers the request and uploads the archive, once more after a connection failure or a 502–504.
class DiagnosticSubmission {
public:
    DiagnosticSubmission() = delete;

    using Result = nimbra::NimbraClient::Result<nimbra::DiagnosticReceipt>;

    static QString preparedDescription(const QString& description);

    static QCoro::Task<Result> submit(nimbra::NimbraClient client, DeviceDescription device,
                                      std::optional<StoredAccount> account, QString archivePath, QString description,
                                      QString email);
};

} // namespace orlentis
