#include "CameraPlayback/CertificateTrust.h"

#include "CameraONVIF/OnvifCertificatePins.h"
#include "CameraProtect/UniFiProtectCertificatePins.h"
#include "NimbraCore/NimbraLogger.h"
#include "NimbraCore/ProcessWide.h"

#include <QSslCertificate>

namespace orlentis {

void trustCertificateChange(const CertificateChange& change)
{
    const QSslCertificate leaf(change.presented, QSsl::Der);
    if (leaf.isNull())
        return;
    switch (change.store) {
    case CertificateChange::Store::onvif:
        OnvifCertificatePins::shared()->pin(change.host, change.port, leaf);
        break;
    case CertificateChange::Store::protect:
        UniFiProtectCertificatePins::shared()->pin(change.host, change.port, leaf);
        break;
    }
    CertificateChanges::shared().remove(change);
    nimbra::NimbraLogger(QStringLiteral("CertificateTrust"))
        .warning(QStringLiteral("Trusting a changed certificate the user accepted host=") + change.host + QStringLiteral(" sha256=")
                 + change.presentedFingerprint());
    Q_EMIT TrustedCertificateChanges::shared().trusted(change.host, change.port);
}

TrustedCertificateChanges& TrustedCertificateChanges::shared()
{
    static nimbra::ProcessWide<TrustedCertificateChanges> changes;
    return *changes;
}

} // namespace orlentis
