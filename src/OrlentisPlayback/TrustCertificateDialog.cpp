#include "OrlentisPlayback/TrustCertificateDialog.h"

#include "CameraPlayback/CertificateTrust.h"
#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/DialogKeys.h"
#include "OrlentisDesign/SymbolView.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace orlentis {

namespace {

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

QString TrustCertificateDialog::wrappedFingerprint(const QString& fingerprint)
{
    // 16 bytes are 47 characters ("AB:" × 15 + "AB").
    constexpr qsizetype kLine = 16 * 3;
    if (fingerprint.size() <= kLine)
        return fingerprint;
    return fingerprint.left(kLine - 1) + u'\n' + fingerprint.mid(kLine);
}

TrustCertificateDialog::TrustCertificateDialog(CertificateChange change, QWidget* parent)
    : QDialog(parent), m_change(std::move(change))
{
    setObjectName(QStringLiteral("trustCertificateDialog"));
    setWindowTitle(QStringLiteral("Trust New Certificate"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 18);
    layout->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(14);
    auto* symbol = new SymbolView(QStringLiteral("exclamationmark.triangle"), TextStyle::title, this);
    symbol->setColor(Appearance::shared().systemOrange());
    header->addWidget(symbol, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    auto* title = plainLabel(CertificateChanges::changedSentence(m_change.host), this);
    title->setObjectName(QStringLiteral("trustCertificateTitle"));
    title->setFont(Appearance::font(TextStyle::headline, font(), QFont::DemiBold));
    texts->addWidget(title);
    auto* explanation = plainLabel(
        QStringLiteral("A firmware update or a reset gives a device a new certificate. If you did not expect a change, "
                       "someone may be intercepting the connection: choose Cancel. Compare the new fingerprint with the one "
                       "the device shows before you trust it."),
        this);
    explanation->setFont(Appearance::font(TextStyle::subheadline, font()));
    texts->addWidget(explanation);
    header->addLayout(texts, 1);
    layout->addLayout(header);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    grid->setContentsMargins(38, 4, 0, 4);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(Appearance::font(TextStyle::footnote, font()).pointSizeF());
    const auto addRow = [&](int row, const QString& name, const QString& fingerprint, const QString& objectName) {
        auto* caption = plainLabel(name, this);
        caption->setWordWrap(false);
        caption->setFont(Appearance::font(TextStyle::subheadline, font(), QFont::DemiBold));
        grid->addWidget(caption, row, 0, Qt::AlignTop);
        auto* value = new QLabel(wrappedFingerprint(fingerprint), this);
        value->setObjectName(objectName);
        value->setTextFormat(Qt::PlainText);
        value->setFont(mono);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        grid->addWidget(value, row, 1);
    };
    addRow(0, QStringLiteral("Host"), m_change.port == 443 ? m_change.host : m_change.host + u':' + QString::number(m_change.port),
           QStringLiteral("trustCertificateHost"));
    addRow(1, QStringLiteral("Previous SHA-256"), m_change.pinnedFingerprint(), QStringLiteral("previousFingerprint"));
    addRow(2, QStringLiteral("New SHA-256"), m_change.presentedFingerprint(), QStringLiteral("newFingerprint"));
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);

    // Why the new certificate could not be kept; the dialog stays open so the person can try again.
    m_error = plainLabel(QString(), this);
    m_error->setObjectName(QStringLiteral("trustCertificateError"));
    m_error->setFont(Appearance::font(TextStyle::subheadline, font()));
    m_error->setContentsMargins(38, 0, 0, 0);
    m_error->hide();
    layout->addWidget(m_error);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_trust = new QPushButton(QStringLiteral("Trust New Certificate"), this);
    m_trust->setObjectName(QStringLiteral("trustButton"));
    m_trust->setAutoDefault(false);
    m_cancel->setAutoDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_trust);
    layout->addLayout(buttons);
    // Trusting a changed certificate waits for a deliberate press: Return and Escape both cancel.
    DialogKeys::install(*this, m_cancel, m_cancel);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_trust, &QPushButton::clicked, this, [this] {
        // Trusted only once the new pin is stored: otherwise the old one would stand after a restart.
        if (const auto trusted = trustCertificateChange(m_change); !trusted) {
            m_error->setText(trusted.error().sentence(QStringLiteral("The new certificate")));
            m_error->show();
            // Room for the new line without squeezing the fingerprints.
            QDialog::layout()->activate();
            resize(width(), std::max(height(), heightForWidth(width())));
            return;
        }
        accept();
    });
    m_cancel->setFocus();
    setMinimumWidth(560);
}

TrustCertificateDialog* TrustCertificateDialog::offer(const QString& failure, QWidget* parent, std::function<void()> trusted)
{
    const auto change = CertificateChanges::shared().forSentence(failure);
    if (!change)
        return nullptr;
    // Views rebuild their rows when the retry changes their model: the dialog belongs to the window.
    auto* dialog = new TrustCertificateDialog(*change, parent ? parent->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    QPointer<QWidget> context(parent);
    connect(dialog, &QDialog::accepted, dialog, [context, trusted = std::move(trusted)] {
        // After the dialog's own signal: the retry may rebuild the view that offered it.
        if (trusted && context)
            QTimer::singleShot(0, context, trusted);
    });
    dialog->open();
    return dialog;
}

} // namespace orlentis
