#pragma once

#include "NimbraCore/ClientIdentity.h"
#include "NimbraCore/NimbraConfiguration.h"

#include <QString>

namespace orlentis {

// Where this application's account service lives and how the application names itself to it.
struct BackendConfiguration {
    static constexpr const char16_t* projectID = u"orlentis";
    static constexpr const char16_t* macAppStoreChannel = u"mac-app-store";
    static constexpr const char16_t* macDirectChannel = u"mac-direct";

    nimbra::NimbraConfiguration nimbra;

    // The maker's production service, project "orlentis", callback scheme "com.tessmor.orlentis.auth".
    static const BackendConfiguration& production();
    // The configuration in use: production.
    static const BackendConfiguration& current();

    // This application's identity, with the channel of the build; an unspecified channel reads
    // as "mac-app-store".
    static nimbra::ClientIdentity clientIdentity();

    bool operator==(const BackendConfiguration&) const = default;
};

} // namespace orlentis
