#include "CameraPlayback/CertificateTrust.h"

#include "CameraONVIF/OnvifCertificatePins.h"
#include "CameraProtect/UniFiProtectCertificatePins.h"
#include "NimbraCore/NimbraLogger.h"
#include "NimbraCore/ProcessWide.h"

#include <QSslCertificate>

namespace orlentis {

std::expected<void, StoreError> trustCertificateChange(const CertificateChange& change)
{
    const QSslCertificate leaf(change.presented, QSsl::Der);
    if (leaf.isNull())
        return {};
    nimbra::NimbraLogger logger(QStringLiteral("CertificateTrust"));
    const auto pinned = change.store == CertificateChange::Store::onvif
                            ? OnvifCertificatePins::shared()->pin(change.host, change.port, leaf)
                            : UniFiProtectCertificatePins::shared()->pin(change.host, change.port, leaf);
    if (!pinned) {
        logger.error(QStringLiteral("Could not store the changed certificate the user accepted host=") + change.host
                     + QStringLiteral(": ") + pinned.error().message());
        return pinned;
    }
    CertificateChanges::shared().remove(change);
    logger.warning(QStringLiteral("Trusting a changed certificate the user accepted host=") + change.host
                   + QStringLiteral(" sha256=") + change.presentedFingerprint());
    Q_EMIT TrustedCertificateChanges::shared().trusted(change.host, change.port);
    return {};
}

TrustedCertificateChanges& TrustedCertificateChanges::shared()
{
    static nimbra::ProcessWide<TrustedCertificateChanges> changes;
    return *changes;
}

} // namespace orlentis
