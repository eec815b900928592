#pragma once

#include "CameraSupport/CertificateChanges.h"

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;

namespace orlentis {

// Asks whether to trust the certificate a device now presents in place of the pinned one: the
// host, the previous and the new SHA-256 fingerprints, Cancel as the default. Trusting replaces
// the pin with exactly the leaf shown; nothing is accepted without this dialog.
class TrustCertificateDialog : public QDialog {
    Q_OBJECT

public:
    static QString actionTitle() { return QStringLiteral("Trust New Certificate…"); }

    explicit TrustCertificateDialog(CertificateChange change, QWidget* parent = nullptr);

    const CertificateChange& change() const { return m_change; }
    QPushButton* trustButton() const { return m_trust; }
    QPushButton* cancelButton() const { return m_cancel; }

    // Opens the dialog (window-modal, deleted on close) for the change the failure's sentence
    // names; once the pin is replaced with the leaf the person trusted, `trusted` runs (a pin that
    // could not be saved is said in the dialog, which stays open). None when the
    // sentence names no recorded change.
    static TrustCertificateDialog* offer(const QString& failure, QWidget* parent, std::function<void()> trusted);
    // The fingerprint in two lines of 16 bytes, so it fits a dialog without a scroll bar.
    static QString wrappedFingerprint(const QString& fingerprint);

private:
    CertificateChange m_change;
    QPushButton* m_trust = nullptr;
    QPushButton* m_cancel = nullptr;
    QLabel* m_error = nullptr;
};

} // namespace orlentis
