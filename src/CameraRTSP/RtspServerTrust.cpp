#include "CameraRTSP/RtspServerTrust.h"

#include <QRegularExpression>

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

QString RtspServerTrust::refusedSentence(const QString& host)
{
    return QStringLiteral("The certificate of %1 is not trusted by this system. Add the camera's certificate to the "
                          "system's trusted certificates, or add the camera as an ONVIF device instead.")
        .arg(host);
}

bool RtspServerTrust::isRefusedSentence(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("The certificate of \\S+ is not trusted by this system\\."));
    return pattern.match(text).hasMatch();
}

} // namespace orlentis
