#pragma once

#include "CameraSupport/CertificateChanges.h"

namespace orlentis {

// Replaces the pin of a changed certificate with the leaf the person saw and accepted, in the
// store that holds it, and drops the change. Only that exact leaf is pinned: a third one at the
// next connection fails again.
void trustCertificateChange(const CertificateChange& change);

} // namespace orlentis
