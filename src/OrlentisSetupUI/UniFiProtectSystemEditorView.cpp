#include "OrlentisSetupUI/UniFiProtectSystemEditorView.h"

#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/DialogKeys.h"
#include "OrlentisDesign/DisabledReason.h"
#include "OrlentisDesign/LibraryPalette.h"
#include "OrlentisDesign/SegmentedControl.h"
#include "OrlentisDesign/SymbolIcon.h"
#include "OrlentisDesign/WorkspaceButton.h"
#include "OrlentisSetupUI/CameraSetupLabel.h"
#include "OrlentisSetupUI/CameraSetupPage.h"
#include "OrlentisSetupUI/CameraSetupSection.h"
#include "OrlentisSetupUI/CameraSetupSheet.h"
#include "OrlentisSetupUI/CameraSetupTextField.h"

#include <QAction>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace orlentis {

namespace {

constexpr int kLabelWidth = 110;

// Sets a field's text only when it differs, so the cursor stays where the user is typing.
void showText(QLineEdit* field, const QString& text)
{
    if (field->text() != text)
        field->setText(text);
}

} // namespace

UniFiProtectSystemEditorView::UniFiProtectSystemEditorView(UniFiProtectSystemCatalog* catalog,
                                                           std::optional<DiscoveredUniFiProtectSystem> discovered,
                                                           std::optional<UniFiProtectSystemRecord> system,
                                                           std::function<void(const UniFiProtectSystemRecord&)> onSave,
                                                           QWidget* parent)
    : QWidget(parent)
    , m_model(new UniFiProtectSystemEditorModel(catalog, std::move(discovered), std::move(system), std::move(onSave),
                                                nimbra::WallClock::system(), this))
{
    setObjectName(QStringLiteral("unifi.systemEditor"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* toolbar = new CameraSetupToolbar(m_model->navigationTitle(), this);
    QPushButton* cancel = toolbar->setCancelAction(QStringLiteral("Cancel"));
    connect(cancel, &QPushButton::clicked, this, &UniFiProtectSystemEditorView::dismissRequested);
    m_save = toolbar->addPrimaryAction(QStringLiteral("Save"), {}, true);
    m_save->setObjectName(QStringLiteral("unifi.systemEditor.save"));
    DialogKeys::install(*this, m_save, cancel);
    connect(m_save, &QPushButton::clicked, m_model, &UniFiProtectSystemEditorModel::save);
    layout->addWidget(toolbar);

    auto* page = m_page = new CameraSetupPage(QStringLiteral("Connect your Protect system."),
                                     QStringLiteral("Use the local address and credentials for your UniFi Protect system."),
                                     QStringLiteral("shield.lefthalf.filled"), this);
    layout->addWidget(page, 1);

    auto* systemSection = new CameraSetupSection(
        QStringLiteral("System"),
        QStringLiteral("The local IP address of the console that runs Protect, such as 192.168.1.1. Protect normally answers "
                       "on port 443."));
    m_name = addField(systemSection->contentLayout(), QStringLiteral("Name"), QStringLiteral("unifi.systemEditor.name"));
    m_host = addField(systemSection->contentLayout(), QStringLiteral("Host"), QStringLiteral("unifi.systemEditor.host"));
    m_port = addField(systemSection->contentLayout(), QStringLiteral("Port"), QStringLiteral("unifi.systemEditor.port"));
    m_port->setInputMethodHints(Qt::ImhDigitsOnly);
    page->addWidget(systemSection);

    m_authentication = new CameraSetupSection(QStringLiteral("Authentication"), m_model->authenticationFooter());
    auto* picker = new QWidget;
    auto* pickerLayout = new QHBoxLayout(picker);
    pickerLayout->setContentsMargins(0, 0, 0, 0);
    pickerLayout->setSpacing(12);
    auto* pickerLabel = new DesignLabel(QStringLiteral("Sign in with"), TextStyle::body);
    pickerLabel->setFixedWidth(kLabelWidth);
    pickerLayout->addWidget(pickerLabel);
    m_signIn = new QButtonGroup(this);
    auto* segmentRow = new QWidget;
    auto* segments = new QHBoxLayout(segmentRow);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    for (const auto& [title, id] : {std::pair{QStringLiteral("API Key"), 1}, std::pair{QStringLiteral("Local Account"), 0}}) {
        auto* segment = new QPushButton(title);
        segment->setCheckable(true);
        segment->setAccessibleName(title);
        segment->setObjectName(id ? QStringLiteral("unifi.systemEditor.apiKeyMode") : QStringLiteral("unifi.systemEditor.accountMode"));
        m_signIn->addButton(segment, id);
        segments->addWidget(segment);
    }
    SegmentedControl::install(*m_signIn, *segmentRow, QStringLiteral("Sign in with"));
    pickerLayout->addWidget(segmentRow);
    pickerLayout->addStretch(1);
    m_authentication->addWidget(picker);

    m_apiKeyRows = new QWidget;
    auto* keyLayout = new QVBoxLayout(m_apiKeyRows);
    keyLayout->setContentsMargins(0, 0, 0, 0);
    m_authentication->addWidget(m_apiKeyRows);
    m_accountRows = new QWidget;
    auto* accountLayout = new QVBoxLayout(m_accountRows);
    accountLayout->setContentsMargins(0, 0, 0, 0);
    accountLayout->setSpacing(CameraSetupSection::kContentSpacing);
    m_authentication->addWidget(m_accountRows);
    // Secrets stay masked and are never put into an accessible description or a log.
    m_apiKey = addField(keyLayout, QStringLiteral("Protect API key"), QStringLiteral("unifi.systemEditor.apiKey"));
    m_apiKey->setEchoMode(QLineEdit::Password);
    m_username = addField(accountLayout, QStringLiteral("Username"), QStringLiteral("unifi.systemEditor.username"));
    m_password = addField(accountLayout, QStringLiteral("Password"), QStringLiteral("unifi.systemEditor.password"));
    m_password->setEchoMode(QLineEdit::Password);
    for (QLineEdit* secret : {m_apiKey, m_password}) {
        secret->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    }
    auto* reveal = m_password->addAction(SymbolIcon::icon(QStringLiteral("eye"), Appearance::shared().foreground(Foreground::secondary)), QLineEdit::TrailingPosition);
    reveal->setToolTip(QStringLiteral("Show Password"));
    reveal->setObjectName(QStringLiteral("unifi.systemEditor.revealPassword"));
    connect(reveal, &QAction::triggered, this, [this, reveal] {
        const bool revealing = m_password->echoMode() == QLineEdit::Password;
        m_password->setEchoMode(revealing ? QLineEdit::Normal : QLineEdit::Password);
        reveal->setIcon(SymbolIcon::icon(revealing ? QStringLiteral("eye.slash") : QStringLiteral("eye"), Appearance::shared().foreground(Foreground::secondary)));
        reveal->setToolTip(revealing ? QStringLiteral("Hide Password") : QStringLiteral("Show Password"));
    });
    page->addWidget(m_authentication);

    m_error = new CameraSetupLabel(QStringLiteral("exclamationmark.triangle"), {});
    m_error->setObjectName(QStringLiteral("unifi.systemEditor.error"));
    m_error->setColor(Appearance::shared().systemOrange());
    page->addWidget(m_error);

    connect(m_name, &QLineEdit::textEdited, m_model, &UniFiProtectSystemEditorModel::setName);
    connect(m_host, &QLineEdit::textEdited, m_model, &UniFiProtectSystemEditorModel::setHost);
    connect(m_port, &QLineEdit::textEdited, m_model, &UniFiProtectSystemEditorModel::setPort);
    connect(m_apiKey, &QLineEdit::textEdited, m_model, &UniFiProtectSystemEditorModel::setAPIKey);
    connect(m_username, &QLineEdit::textEdited, m_model, &UniFiProtectSystemEditorModel::setUsername);
    connect(m_password, &QLineEdit::textEdited, m_model, &UniFiProtectSystemEditorModel::setPassword);
    connect(m_signIn, &QButtonGroup::idClicked, m_model, [this](int id) { m_model->setUseAPIKey(id == 1); });
    connect(m_model, &UniFiProtectSystemEditorModel::changed, this, &UniFiProtectSystemEditorView::refresh);
    connect(m_model, &UniFiProtectSystemEditorModel::dismissRequested, this, &UniFiProtectSystemEditorView::dismissRequested);
    connect(&Appearance::shared(), &Appearance::changed, this, [this] {
        m_error->setColor(Appearance::shared().systemOrange());
        styleSegments();
    });
    styleSegments();
    refresh();
}

UniFiProtectSystemEditorView::~UniFiProtectSystemEditorView() = default;

QLineEdit* UniFiProtectSystemEditorView::addField(QBoxLayout* into, const QString& title, const QString& objectName)
{
    auto* line = new QWidget;
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* label = new DesignLabel(title, TextStyle::body);
    label->setFixedWidth(kLabelWidth);
    auto* field = new QLineEdit;
    CameraSetupTextField::style(field);
    field->setObjectName(objectName);
    field->setAccessibleName(title);
    label->setBuddy(field);
    layout->addWidget(label);
    layout->addWidget(field, 1);
    into->addWidget(line);
    return field;
}

// The two choices read as one segmented control: the chosen one filled with the tint.
void UniFiProtectSystemEditorView::styleSegments()
{
    const QString accent = LibraryPalette::accent().name();
    const QString text = Appearance::shared().foreground(Foreground::primary).name();
    const QString base = QStringLiteral("QPushButton { border: 1px solid %1; padding: 3px 14px; background: transparent; color: %2; %3 }"
                                        "QPushButton:checked { background: %1; color: white; }");
    m_signIn->button(1)->setStyleSheet(
        base.arg(accent, text, QStringLiteral("border-top-left-radius: 6px; border-bottom-left-radius: 6px; border-right: none;")));
    m_signIn->button(0)->setStyleSheet(
        base.arg(accent, text, QStringLiteral("border-top-right-radius: 6px; border-bottom-right-radius: 6px;")));
}

void UniFiProtectSystemEditorView::refresh()
{
    showText(m_name, m_model->name());
    showText(m_host, m_model->host());
    showText(m_port, m_model->port());
    showText(m_apiKey, m_model->apiKey());
    showText(m_username, m_model->username());
    showText(m_password, m_model->password());
    m_signIn->button(m_model->useAPIKey() ? 1 : 0)->setChecked(true);
    m_apiKeyRows->setVisible(m_model->useAPIKey());
    m_accountRows->setVisible(!m_model->useAPIKey());
    m_authentication->setFooterText(m_model->authenticationFooter());
    setEnabledSayingWhy(*m_save, m_model->canSave(), m_model->saveBlocker());
    // A refused name is said as it is typed, before any save.
    const auto error = m_model->nameProblem() ? m_model->nameProblem() : m_model->saveError();
    m_error->setVisible(error.has_value());
    m_error->setText(error.value_or(QString()));
    // The sentence sits below the credentials, often out of view of the Save just pressed: a new
    // one is brought into view once the layout has placed it.
    if (m_model->saveError() != m_shownSaveError) {
        m_shownSaveError = m_model->saveError();
        if (m_shownSaveError) {
            QMetaObject::invokeMethod(this, [this] {
                if (m_error->isVisible())
                    m_page->ensureWidgetVisible(m_error);
            }, Qt::QueuedConnection);
        }
    }
}

CameraSetupSheet* UniFiProtectSystemEditorView::present(QWidget* parent, UniFiProtectSystemCatalog* catalog,
                                                        std::optional<DiscoveredUniFiProtectSystem> discovered,
                                                        std::optional<UniFiProtectSystemRecord> system,
                                                        std::function<void(const UniFiProtectSystemRecord&)> onSave)
{
    auto* view = new UniFiProtectSystemEditorView(catalog, std::move(discovered), std::move(system), std::move(onSave));
    return CameraSetupSheet::present(parent, view, view->title(), kMinimumSize, kIdealSize);
}

} // namespace orlentis
