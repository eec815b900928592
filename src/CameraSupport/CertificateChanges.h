#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <mutex>
#include <optional>

namespace orlentis {

// A leaf a device presented in place of the one pinned for it. The failure's sentence ("The
// certificate of ‹host› has changed.") names only the host; the person deciding whether to trust
// the new leaf needs both fingerprints, so the refused connection leaves the leaf here.
struct CertificateChange {
    // Which pin store holds the pin, so accepting replaces it there.
    enum class Store { onvif, protect };

    Store store = Store::onvif;
    QString host;
    int port = 443;
    QByteArray pinned;    // SHA-256 of the pinned leaf, raw bytes
    QByteArray presented; // the presented leaf, DER

    // Colon-separated upper-case hex, as `openssl x509 -fingerprint -sha256` prints it.
    static QString fingerprintText(const QByteArray& sha256);
    static QByteArray sha256(const QByteArray& der);
    QString pinnedFingerprint() const { return fingerprintText(pinned); }
    QString presentedFingerprint() const { return fingerprintText(sha256(presented)); }

    bool operator==(const CertificateChange&) const = default;
};

// The changes seen since start, newest per host and port; a change goes once it is accepted.
// Any thread.
class CertificateChanges {
public:
    static CertificateChanges& shared();

    void record(const CertificateChange& change);
    // The change the sentence names, when it is a changed-certificate sentence.
    std::optional<CertificateChange> forSentence(const QString& sentence) const;
    std::optional<CertificateChange> forHost(const QString& host, std::optional<int> port = std::nullopt) const;
    void remove(const CertificateChange& change);

    // "The certificate of ‹host› has changed."
    static QString changedSentence(const QString& host);
    static bool isChangedSentence(const QString& text);

private:
    mutable std::mutex m_mutex;
    QList<CertificateChange> m_changes;
};

} // namespace orlentis
