#include "OrlentisAccountUI/EnterpriseExportSheet.h"

#include "CameraPersistence/EnterpriseDeploymentExport.h"
#include "OrlentisAccountUI/EnterpriseAccountSection.h"
#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/DialogKeys.h"
#include "OrlentisDesign/WorkspaceButton.h"

#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace orlentis {

namespace {

QWidget* step(QVBoxLayout*& layout)
{
    auto* widget = new QWidget;
    layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    return widget;
}

} // namespace

EnterpriseExportSheet::EnterpriseExportSheet(EnterpriseAccountSection& section)
    : QDialog(&section)
    , m_section(section)
{
    setObjectName(QStringLiteral("exportDeploymentSheet"));
    setWindowTitle(QStringLiteral("Export Deployment"));
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    m_steps = new QStackedWidget;
    m_steps->setMaximumWidth(kMaximumWidth);
    layout->addWidget(m_steps, 0, Qt::AlignLeft | Qt::AlignTop);
    layout->addStretch(1);

    QVBoxLayout* warning = nullptr;
    m_warning = step(warning);
    auto* secret = new DesignLabel(EnterpriseDeploymentExport::secretWarning, TextStyle::body);
    secret->setObjectName(QStringLiteral("exportWarning"));
    secret->setWrapping(true);
    m_warningContinue = new WorkspaceButton(QStringLiteral("Continue"), WorkspaceButtonRole::prominent);
    m_warningContinue->setObjectName(QStringLiteral("warningContinue"));
    connect(m_warningContinue, &QPushButton::clicked, this, [this] { m_section.continueFromWarning(); });
    warning->addWidget(secret);
    warning->addWidget(m_warningContinue, 0, Qt::AlignLeft);
    warning->addStretch(1);
    m_steps->addWidget(m_warning);

    QVBoxLayout* url = nullptr;
    m_url = step(url);
    auto* ask = new DesignLabel(QStringLiteral("Enter the HTTPS URL where managed devices will download the configuration."),
                                TextStyle::subheadline);
    ask->setForeground(Foreground::secondary);
    ask->setWrapping(true);
    m_urlField = new QLineEdit;
    m_urlField->setObjectName(QStringLiteral("configurationURL"));
    m_urlField->setPlaceholderText(QStringLiteral("https://mdm.example.com/orlentis/campus.json"));
    m_urlField->setAccessibleName(QStringLiteral("Configuration URL"));
    m_urlField->setMinimumWidth(360);
    connect(m_urlField, &QLineEdit::textEdited, this, [this](const QString& text) { m_section.setConfigurationURLText(text); });
    m_urlError = new DesignLabel(QString(), TextStyle::footnote);
    m_urlError->setObjectName(QStringLiteral("configurationURLError"));
    m_urlError->setColor(Appearance::shared().systemRed());
    m_urlError->setWrapping(true);
    m_urlContinue = new WorkspaceButton(QStringLiteral("Continue"), WorkspaceButtonRole::prominent);
    m_urlContinue->setObjectName(QStringLiteral("urlContinue"));
    connect(m_urlContinue, &QPushButton::clicked, this, [this] { m_section.continueFromURL(); });
    url->addWidget(ask);
    url->addWidget(m_urlField);
    url->addWidget(m_urlError);
    url->addWidget(m_urlContinue, 0, Qt::AlignLeft);
    url->addStretch(1);
    m_steps->addWidget(m_url);

    QVBoxLayout* result = nullptr;
    m_result = step(result);
    m_resultMessage = new DesignLabel(QString(), TextStyle::body);
    m_resultMessage->setObjectName(QStringLiteral("exportResultMessage"));
    m_resultMessage->setWrapping(true);
    // The address exactly as written, in a fixed-width face, to be selected and copied.
    m_resultURL = new QLabel;
    m_resultURL->setObjectName(QStringLiteral("exportResultURL"));
    m_resultURL->setTextFormat(Qt::PlainText);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(Appearance::font(TextStyle::body, font()).pointSizeF());
    m_resultURL->setFont(mono);
    m_resultURL->setWordWrap(true);
    m_resultURL->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_done = new WorkspaceButton(QStringLiteral("Done"), WorkspaceButtonRole::prominent);
    m_done->setObjectName(QStringLiteral("exportDone"));
    connect(m_done, &QPushButton::clicked, this, [this] { m_section.closeExportSheet(); });
    result->addWidget(m_resultMessage);
    result->addWidget(m_resultURL);
    result->addWidget(m_done, 0, Qt::AlignLeft);
    result->addStretch(1);
    m_steps->addWidget(m_result);

    setMinimumWidth(kMaximumWidth + 48);
    // Return continues the step shown; Escape closes the sheet as Done does.
    DialogKeys::install(*this, m_warningContinue, [this] { m_section.closeExportSheet(); });
    update();
}

void EnterpriseExportSheet::update()
{
    const auto& current = m_section.exportStep();
    switch (current.kind) {
    case EnterpriseAccountSection::SheetStepKind::warning: m_steps->setCurrentWidget(m_warning); break;
    case EnterpriseAccountSection::SheetStepKind::url: m_steps->setCurrentWidget(m_url); break;
    case EnterpriseAccountSection::SheetStepKind::result: m_steps->setCurrentWidget(m_result); break;
    }
    if (m_urlField->text() != m_section.configurationURLText())
        m_urlField->setText(m_section.configurationURLText());
    m_urlError->setVisible(m_section.urlError().has_value());
    m_urlError->setText(m_section.urlError().value_or(QString()));
    if (current.outcome) {
        m_resultMessage->setText(current.outcome->message);
        m_resultURL->setText(current.outcome->configurationURL);
    }
    if (DialogKeys* keys = DialogKeys::of(*this)) {
        QWidget* shown = m_steps->currentWidget();
        keys->setPrimary(shown == m_warning ? m_warningContinue : shown == m_url ? m_urlContinue : m_done);
    }
    adjustSize();
}

} // namespace orlentis
