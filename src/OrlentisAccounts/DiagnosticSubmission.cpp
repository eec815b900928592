#include "OrlentisAccounts/DiagnosticSubmission.h"

#include "NimbraTransport/DiagnosticDescription.h"
#include "OrlentisAccounts/SupportRedaction.h"

namespace orlentis {

QString DiagnosticSubmission::preparedDescription(const QString& description)
{
    return nimbra::DiagnosticDescription::truncate(SupportRedaction::redactURLs(description));
}

QCoro::Task<DiagnosticSubmission::Result> DiagnosticSubmission::submit(nimbra::NimbraClient client,
                                                                       DeviceDescription device,
                                                                       std::optional<StoredAccount> account,
                                                                       QString archivePath, QString description,
                                                                       QString email)
{
    static const nimbra::NimbraLogger logger(QStringLiteral("account"));
    const bool signedIn = account && !account->token.isEmpty();
    logger.notice(QStringLiteral("Sending a diagnostic archive: device ") + device.shortID()
                  + QStringLiteral(", signed in = ") + (signedIn ? QStringLiteral("true") : QStringLiteral("false"))
                  + QStringLiteral(", reply address given = ")
                  + (email.isEmpty() ? QStringLiteral("false") : QStringLiteral("true")));
    const std::optional<QString> token = signedIn ? std::optional<QString>(account->token) : std::nullopt;
    const nimbra::DeviceDescription sent{
        .id = device.id, .model = device.model, .osVersion = device.osVersion, .locale = device.locale};
    auto receipt = co_await client.submitDiagnostics(std::move(archivePath), preparedDescription(description),
                                                     std::move(email), sent, token, std::nullopt);
    if (receipt)
        logger.notice(QStringLiteral("Diagnostic archive received by the service: reference ") + receipt->reference);
    co_return receipt;
}

} // namespace orlentis
