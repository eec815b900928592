#pragma once

#include "NimbraCore/Date.h"
#include "NimbraCore/DiagnosticReceipt.h"
#include "NimbraTransport/NimbraClient.h"
#include "OrlentisAccounts/LogTimeframe.h"
#include "OrlentisAccounts/StoredAccount.h"
#include "OrlentisAccounts/SupportArchive.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace orlentis {

class AccountModel;
class DefaultsDatabase;

// What the support pane and the send-logs form need from the application: the account state, the
// device report, the upload, the saved logs and the file log switch. The application fills it
// from its account model and its file log writer; tests fill it with fakes.
struct SupportHost {
    // The receipt, or the finished sentence the form shows.
    using Submission = std::expected<nimbra::DiagnosticReceipt, QString>;

    std::function<std::optional<StoredAccount>()> account;
    std::function<QString()> supportReport;
    // Sends an archive: the account model's submitDiagnostics (DiagnosticSubmission underneath).
    std::function<QCoro::Task<Submission>(QString archive, QString description, QString email)> submitDiagnostics;
    // True while no service status is known, else the status's diagnostics switch.
    std::function<bool()> acceptsDiagnostics;
    nimbra::ClientIdentity identity;
    std::shared_ptr<DefaultsDatabase> defaults;

    // The saved logs; the shared file log writer's by default.
    std::function<SupportArchive::Logs()> logs = [] { return SupportArchive::Logs::saved(); };
    std::function<bool()> isFileLoggingEnabled;
    // Saves the switch; the error is the settings store's sentence when it refused.
    std::function<std::expected<void, QString>(bool)> setFileLoggingEnabled;
    std::function<nimbra::Date()> now = [] { return nimbra::Date::now(); };

    // The application's account model (held weakly), its client and the shared file log writer.
    static SupportHost forAccountModel(AccountModel* model, std::shared_ptr<DefaultsDatabase> defaults);

    bool isSignedIn() const;
    bool sessionExpired() const;
};

} // namespace orlentis
