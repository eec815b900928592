#include "OrlentisAccounts/KeychainBlob.h"

#include "NimbraCore/NimbraLogger.h"
#include "Platform/SecretStore.h"

namespace orlentis {
namespace {

const nimbra::NimbraLogger& keychainLogger()
{
    static const nimbra::NimbraLogger kLogger(QStringLiteral("keychain"));
    return kLogger;
}

KeychainFailure failureFrom(const SecretStoreError& error)
{
    return KeychainFailure{static_cast<int>(error.kind), error.message()};
}

} // namespace

QString KeychainFailure::description() const
{
    const QString text = detail.isEmpty() ? QStringLiteral("unknown error") : detail;
    return QStringLiteral("Keychain: %1 (%2)").arg(text).arg(status);
}

nimbra::ErrorInfo KeychainFailure::errorInfo() const
{
    nimbra::ErrorInfo info;
    info.typeName = QStringLiteral("OrlentisAccounts.KeychainFailure");
    info.code = status;
    info.localizedDescription = description();
    return info;
}

std::expected<std::optional<QByteArray>, KeychainFailure> KeychainBlob::read() const
{
    auto result = SecretStore::read(service, account);
    if (!result) {
        const auto failure = failureFrom(result.error());
        keychainLogger().error(QStringLiteral("%1 could not be read from the keychain (%2)").arg(label).arg(failure.status),
                       failure.errorInfo());
        return std::unexpected(failure);
    }
    if (!*result)
        keychainLogger().debug(QStringLiteral("No %1 in the keychain").arg(label));
    return *result;
}

std::expected<void, KeychainFailure> KeychainBlob::write(const std::optional<QByteArray>& data) const
{
    auto result = data ? SecretStore::write(service, account, label, *data) : SecretStore::remove(service, account);
    if (!result) {
        const auto failure = failureFrom(result.error());
        const QString text = data ? QStringLiteral("%1 could not be saved in the keychain (%2)")
                                  : QStringLiteral("%1 could not be removed from the keychain (%2)");
        keychainLogger().error(text.arg(label).arg(failure.status), failure.errorInfo());
        return std::unexpected(failure);
    }
    keychainLogger().debug((data ? QStringLiteral("Saved ") : QStringLiteral("Removed ")) + label);
    return {};
}

} // namespace orlentis
