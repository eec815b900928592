#include "CameraSupport/CertificateChanges.h"

#include "NimbraCore/ProcessWide.h"

#include <QCryptographicHash>
#include <QRegularExpression>

namespace orlentis {

QString CertificateChange::fingerprintText(const QByteArray& sha256)
{
    return QString::fromLatin1(sha256.toHex(':').toUpper());
}

QByteArray CertificateChange::sha256(const QByteArray& der)
{
    return QCryptographicHash::hash(der, QCryptographicHash::Sha256);
}

CertificateChanges& CertificateChanges::shared()
{
    static nimbra::ProcessWide<CertificateChanges> changes;
    return *changes;
}

QString CertificateChanges::changedSentence(const QString& host)
{
    return QStringLiteral("The certificate of %1 has changed.").arg(host);
}

void CertificateChanges::record(const CertificateChange& change)
{
    std::lock_guard lock(m_mutex);
    m_changes.removeIf([&](const CertificateChange& held) {
        return held.host.compare(change.host, Qt::CaseInsensitive) == 0 && held.port == change.port;
    });
    m_changes.append(change);
    // A handful of devices at most; the bound keeps a misbehaving network from growing it.
    while (m_changes.size() > 64)
        m_changes.removeFirst();
}

namespace {

const QRegularExpression& changedPattern()
{
    static const QRegularExpression pattern(QStringLiteral("The certificate of (\\S+) has changed\\."));
    return pattern;
}

} // namespace

bool CertificateChanges::isChangedSentence(const QString& text)
{
    return changedPattern().match(text).hasMatch();
}

std::optional<CertificateChange> CertificateChanges::forSentence(const QString& sentence) const
{
    const auto match = changedPattern().match(sentence);
    if (!match.hasMatch())
        return std::nullopt;
    return forHost(match.captured(1));
}

std::optional<CertificateChange> CertificateChanges::forHost(const QString& host, std::optional<int> port) const
{
    std::lock_guard lock(m_mutex);
    for (auto it = m_changes.crbegin(); it != m_changes.crend(); ++it) {
        if (it->host.compare(host, Qt::CaseInsensitive) == 0 && (!port || it->port == *port))
            return *it;
    }
    return std::nullopt;
}

void CertificateChanges::remove(const CertificateChange& change)
{
    std::lock_guard lock(m_mutex);
    m_changes.removeAll(change);
}

} // namespace orlentis
