#include "CameraRTSP/RtspServerTrust.h"

namespace orlentis {

bool RtspServerTrust::evaluateServerTrust(const QList<QSslCertificate>& chain, const QByteArray& pinnedCertificate,
                                          const QDateTime& now)
{
    if (chain.isEmpty() || pinnedCertificate.isEmpty())
        return false;
    const QSslCertificate& leaf = chain.first();
    if (leaf.isNull() || leaf.toDer() != pinnedCertificate)
        return false;
    // With the leaf as the anchor the chain ends at it; what is left to check is its validity period.
    return leaf.effectiveDate().isValid() && leaf.expiryDate().isValid() && leaf.effectiveDate() <= now
        && now <= leaf.expiryDate();
}

} // namespace orlentis
