#include "NimbraDevice/KeychainFailure.h"

#include "Platform/SecretStore.h"

namespace nimbra {

namespace {

QString statusMessage(std::int32_t status)
{
    using Kind = orlentis::SecretStoreError::Kind;
    switch (status) {
    case KeychainFailure::kItemNotFound: return QStringLiteral("The item could not be found in the keyring.");
    case KeychainFailure::kMissingEntitlement: return QStringLiteral("The keyring is not available to this build.");
    case KeychainFailure::kLocked: return orlentis::SecretStoreError{Kind::locked, {}}.message();
    case KeychainFailure::kNotAvailable: return orlentis::SecretStoreError{Kind::unavailable, {}}.message();
    case KeychainFailure::kInternal: return orlentis::SecretStoreError{Kind::failed, {}}.message();
    default: return QStringLiteral("unknown error");
    }
}

} // namespace

QString KeychainFailure::errorDescription() const
{
    return QStringLiteral("Keychain: ") + statusMessage(m_status) + QStringLiteral(" (") + QString::number(m_status)
           + u')';
}

QString KeychainFailure::safeLogDescription() const
{
    return QStringLiteral("Keychain OSStatus=") + QString::number(m_status);
}

ErrorInfo KeychainFailure::errorInfo() const
{
    ErrorInfo info;
    info.typeName = QStringLiteral("NimbraDevice.KeychainFailure");
    info.domain = QString::fromUtf16(kOSStatusErrorDomain);
    info.code = m_status;
    info.localizedDescription = errorDescription();
    info.safeLogText = safeLogDescription();
    return info;
}

} // namespace nimbra
