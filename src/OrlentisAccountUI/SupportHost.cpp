#include "OrlentisAccountUI/SupportHost.h"

#include "CameraSupport/FileLogWriter.h"
#include "OrlentisAccountUI/AccountModel.h"
#include "OrlentisAccounts/DiagnosticSubmission.h"

#include <QPointer>

namespace orlentis {

SupportHost SupportHost::forAccountModel(AccountModel* model, std::shared_ptr<DefaultsDatabase> defaults)
{
    QPointer<AccountModel> held(model);
    SupportHost host;
    host.account = [held] { return held ? held->account() : std::nullopt; };
    host.supportReport = [held] { return held ? held->supportReport() : QString(); };
    host.acceptsDiagnostics = [held] { return !held || !held->status() || held->status()->diagnosticsEnabled; };
    host.identity = model->client().identity();
    host.defaults = std::move(defaults);
    host.isFileLoggingEnabled = [] { return FileLogWriter::shared().isEnabled(); };
    host.setFileLoggingEnabled = [](bool on) { return FileLogWriter::shared().setEnabled(on); };
    host.submitDiagnostics = [held](QString archive, QString description, QString email) -> QCoro::Task<Submission> {
        if (!held)
            co_return std::unexpected(nimbra::NimbraError::transport(QStringLiteral("closed")).errorDescription());
        // The device is read first; without it nothing is sent.
        const auto device = held->identifiedDevice();
        if (!device)
            co_return std::unexpected(device.error().description());
        auto sending = DiagnosticSubmission::submit(held->client().nimbra(), *device, held->account(),
                                                    std::move(archive), std::move(description), std::move(email));
        auto receipt = co_await std::move(sending);
        if (!receipt)
            co_return std::unexpected(receipt.error().errorDescription());
        co_return *receipt;
    };
    return host;
}

bool SupportHost::isSignedIn() const
{
    const auto stored = account ? account() : std::nullopt;
    return stored && !stored->token.isEmpty();
}

bool SupportHost::sessionExpired() const
{
    const auto stored = account ? account() : std::nullopt;
    return stored && stored->token.isEmpty();
}

} // namespace orlentis
