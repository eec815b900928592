#pragma once

#include "CameraPersistence/StoreError.h"
#include "CameraSupport/CertificateChanges.h"

#include <QObject>
#include <QString>

#include <expected>

namespace orlentis {

// Replaces the pin of a changed certificate with the leaf the person saw and accepted, in the
// store that holds it, and drops the change. Only that exact leaf is pinned: a third one at the
// next connection fails again. A leaf whose pin could not be saved is not trusted and the change
// stays, so the person can try again. Main thread.
std::expected<void, StoreError> trustCertificateChange(const CertificateChange& change);

// Announces each change the person trusted, wherever they trusted it, so that what failed on the
// old leaf in another view (a playback's PTZ) can try again. Main thread.
class TrustedCertificateChanges : public QObject {
    Q_OBJECT

public:
    static TrustedCertificateChanges& shared();

Q_SIGNALS:
    void trusted(const QString& host, int port);
};

} // namespace orlentis
