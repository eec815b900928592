#pragma once

#include "NimbraCore/ErrorInfo.h"

#include <QString>

#include <cstdint>

namespace nimbra {

// A keyring call that failed, named by its status code. The codes keep the keychain's numbers so
// callers and logs read the same on every platform; on Linux the store answers only these.
class KeychainFailure : public SafeLoggable {
public:
    static constexpr std::int32_t kSuccess = 0;
    static constexpr std::int32_t kItemNotFound = -25300;
    static constexpr std::int32_t kMissingEntitlement = -34018;
    static constexpr std::int32_t kLocked = -25308;      // the keyring is locked; it is never unlocked for us
    static constexpr std::int32_t kNotAvailable = -25291; // no Secret Service on the bus
    static constexpr std::int32_t kInternal = -2070;

    explicit KeychainFailure(std::int32_t status) : m_status(status) {}

    std::int32_t status() const { return m_status; }

    // "Keychain: The keyring is locked. (-25308)"
    QString errorDescription() const;
    // "Keychain OSStatus=-25308"; never the item's data.
    QString safeLogDescription() const override;
    ErrorInfo errorInfo() const;

    bool operator==(const KeychainFailure& other) const { return m_status == other.m_status; }

private:
    std::int32_t m_status;
};

} // namespace nimbra
