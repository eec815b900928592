#include "OrlentisEditorUI/ConnectionSection.h"

#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/ElidedLabel.h"
#include "OrlentisDesign/SectionKeys.h"
#include "OrlentisDesign/WorkspaceButton.h"
#include "OrlentisEditor/CameraEditorModel.h"
#include "OrlentisSetupUI/CameraDiscoveryRow.h"
#include "OrlentisEditorUI/EditorTextField.h"
#include "OrlentisEditorUI/RevealingPasswordTextField.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace orlentis {

namespace {

struct KindTexts {
    const char* endpointLabel;
    const char* discoveryTitle;
    const char* discoverySubtitle;
    const char* discoverySymbol;
};

KindTexts textsFor(CameraConnectionKind kind)
{
    switch (kind) {
    case CameraConnectionKind::rtsp:
        return {"RTSP URL", "Find on your network", "Search for devices with an RTSP port.",
                "dot.radiowaves.left.and.right"};
    case CameraConnectionKind::uniFiProtect:
        return {"UniFi Protect Camera", "Choose a UniFi camera", "Discover nearby cameras and fill in their address.",
                "dot.radiowaves.left.and.right"};
    case CameraConnectionKind::rhombus:
        return {"Rhombus Camera", "Choose a Rhombus camera", "List the cameras of your Rhombus organizations.",
                "diamond"};
    case CameraConnectionKind::onvif:
    case CameraConnectionKind::attached:
        break;
    }
    return {"Device Service URL", "Find on your network", "Discover nearby cameras and fill in their address.",
            "dot.radiowaves.left.and.right"};
}

QWidget* buttonRow(WorkspaceButton* button)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(button);
    layout->addStretch(1);
    return row;
}

} // namespace

ConnectionSection::ConnectionSection(CameraEditorModel& model, QWidget* parent)
    : EditorSection(tr("Connect"), parent)
    , m_model(&model)
    , m_discoveryHolder(new QWidget)
    , m_endpointTitle(new DesignLabel({}, TextStyle::body))
    , m_endpointField(new QLineEdit)
    , m_endpointText(new ElidedLabel({}, TextStyle::body))
    , m_username(new EditorTextField(tr("Username")))
    , m_usernameProblem(problemNote(QStringLiteral("camera.usernameProblem")))
    , m_password(new RevealingPasswordField(tr("Password")))
    , m_credentialsNote(note({}))
    , m_connect(new WorkspaceButton({}, WorkspaceButtonRole::prominent))
    , m_reload(new WorkspaceButton({}, WorkspaceButtonRole::prominent))
{
    setObjectName(QStringLiteral("camera.connectionSection"));
    auto* holderLayout = new QVBoxLayout(m_discoveryHolder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    // Where the side panel can show discovery, the button comes and goes with it (it returns once
    // a connection starts, and leaves after an edit): it stands last, so nothing above it, Connect
    // included, moves under the pointer. Elsewhere it leads the section.
    const bool discoveryLast = model.usesDiscoveryPanel();
    if (!discoveryLast) {
        addRow(m_discoveryHolder);
        m_discoveryDivider = addDivider();
    }

    // The endpoint row: a typed address, or the chosen camera's name shown trailing.
    auto* endpoint = new QWidget;
    auto* endpointLayout = new QHBoxLayout(endpoint);
    endpointLayout->setContentsMargins(0, 0, 0, 0);
    endpointLayout->setSpacing(12);
    endpointLayout->addWidget(m_endpointTitle);
    endpointLayout->addWidget(m_endpointField, 1);
    // The chosen camera's name stands at the trailing edge: the stretch before it takes the room.
    endpointLayout->addStretch(0);
    endpointLayout->addWidget(m_endpointText, 0);
    m_endpointLayout = endpointLayout;
    m_endpointTitle->setObjectName(QStringLiteral("rowLabel"));
    m_endpointField->setObjectName(QStringLiteral("camera.endpoint"));
    m_endpointField->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    m_endpointField->setClearButtonEnabled(false);
    m_endpointText->setObjectName(QStringLiteral("camera.endpointText"));
    m_endpointText->setForeground(Foreground::secondary);
    m_endpointText->setElideMode(Qt::ElideRight);
    addRow(endpoint);
    connect(m_endpointField, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_model)
            m_model->setEndpointDraft(text);
    });
    m_endpointField->installEventFilter(this);

    m_username->field()->setObjectName(QStringLiteral("camera.username"));
    m_username->field()->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    m_password->field()->setObjectName(QStringLiteral("camera.password"));
    addRow(m_username);
    addRow(m_usernameProblem);
    addRow(m_password);
    addRow(m_credentialsNote);
    connect(m_username->field(), &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_model)
            m_model->setUsername(text);
    });
    m_username->field()->installEventFilter(this);
    connect(m_password->field(), &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_model)
            m_model->setPassword(text);
    });

    m_connect->setObjectName(QStringLiteral("camera.connect"));
    m_connect->setControlSize(ControlSize::large);
    m_connect->setSymbol(QStringLiteral("antenna.radiowaves.left.and.right"));
    m_connectRow = buttonRow(m_connect);
    addRow(m_connectRow);
    connect(m_connect, &QPushButton::clicked, this, [this] {
        if (!m_model)
            return;
        QPointer<CameraEditorModel> model = m_model;
        // Return in the address (the section's keys) connects with the field's draft committed;
        // the focus stays in the field, as it does in the user name and password.
        const bool fromField = m_endpointField->hasFocus();
        m_connectingFromField = fromField;
        m_model->finishEditing([model] {
            if (model)
                model->connectONVIF();
        });
        m_connectingFromField = false;
        if (fromField && m_model && m_endpointField->hasFocus())
            m_model->setFocusedField(CameraEditorModel::EditingField::endpoint);
    });

    // Return in the address or the credentials connects where the kind connects (ONVIF): a camera
    // saved before that has no stream.
    SectionKeys::install(*this, m_connect);

    m_reload->setObjectName(QStringLiteral("camera.reloadStreams"));
    m_reload->setControlSize(ControlSize::large);
    m_reload->setSymbol(QStringLiteral("arrow.clockwise"));
    m_reloadRow = buttonRow(m_reload);
    addRow(m_reloadRow);
    connect(m_reload, &QPushButton::clicked, this, [this] {
        if (m_model)
            m_model->loadUniFiProtectStreamsForCurrentCamera(true);
    });
    if (discoveryLast) {
        m_discoveryDivider = addDivider();
        addRow(m_discoveryHolder);
    }
    refresh(false);
}

QString ConnectionSection::endpointLabel() const
{
    return m_model ? QString::fromLatin1(textsFor(m_model->kind()).endpointLabel) : QString();
}

bool ConnectionSection::eventFilter(QObject* watched, QEvent* event)
{
    using Field = CameraEditorModel::EditingField;
    if (m_model && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        const Field field = watched == m_endpointField ? Field::endpoint : Field::username;
        if (watched == m_endpointField || watched == m_username->field()) {
            if (event->type() == QEvent::FocusIn)
                m_model->setFocusedField(field);
            else if (m_model->focusedField() == field)
                // Leaving the endpoint field commits its draft (the editor's focus reaction).
                m_model->setFocusedField(std::nullopt);
        }
    }
    return EditorSection::eventFilter(watched, event);
}

void ConnectionSection::refresh(bool discoveryInPanel)
{
    if (!m_model)
        return;
    const CameraConnectionKind kind = m_model->kind();
    const KindTexts texts = textsFor(kind);
    const bool chosenByDiscovery = kind == CameraConnectionKind::uniFiProtect || kind == CameraConnectionKind::rhombus;

    setHeaderTextIfChanged(kind == CameraConnectionKind::onvif ? tr("Connect") : tr("Connection"));
    setFooter(m_model->guidanceText().value_or(QString()));

    const bool showsDiscovery = !discoveryInPanel
        && (m_model->isNewCamera()
            || (kind == CameraConnectionKind::uniFiProtect && !m_model->uniFiProtectReference())
            || kind == CameraConnectionKind::rhombus);
    if (!m_discovery || m_discoveryKind != kind) {
        // The row's texts are the kind's: a new row for a new kind.
        delete m_discovery;
        m_discovery = new CameraDiscoveryRow(tr(texts.discoveryTitle), tr(texts.discoverySubtitle),
                                             QString::fromLatin1(texts.discoverySymbol), false);
        m_discovery->setObjectName(QStringLiteral("camera.discovery"));
        m_discoveryHolder->layout()->addWidget(m_discovery);
        m_discoveryKind = kind;
        connect(m_discovery, &QAbstractButton::clicked, this, [this] {
            if (m_model)
                m_model->openDiscovery();
        });
    }
    m_discoveryHolder->setVisible(showsDiscovery);
    m_discoveryDivider->setVisible(showsDiscovery);

    const QString label = tr(texts.endpointLabel);
    m_endpointTitle->setText(label);
    m_endpointField->setVisible(!chosenByDiscovery);
    m_endpointText->setVisible(chosenByDiscovery);
    m_endpointLayout->setStretch(2, chosenByDiscovery ? 1 : 0);
    // An empty address field shows the kind's example, greyed: a hint, never an address.
    const QString example = kind == CameraConnectionKind::onvif ? CameraEditorModel::kONVIFPlaceholder
                            : kind == CameraConnectionKind::rtsp ? CameraEditorModel::kRTSPPlaceholder
                                                                 : label;
    m_endpointField->setPlaceholderText(example);
    m_endpointField->setAccessibleName(label);
    if (m_endpointField->text() != m_model->endpointDraft())
        m_endpointField->setText(m_model->endpointDraft());
    m_endpointText->setText(m_model->endpointDraft());
    // The editor took the focus away (discovery opened, a save or connect finished editing).
    const auto focus = m_model->focusedField();
    const std::optional<int> focusValue = focus ? std::optional<int>(static_cast<int>(*focus)) : std::nullopt;
    if (m_lastFocus != focusValue) {
        if (m_lastFocus == static_cast<int>(CameraEditorModel::EditingField::endpoint) && m_endpointField->hasFocus()
            && !m_connectingFromField)
            m_endpointField->clearFocus();
        m_lastFocus = focusValue;
    }

    const bool credentials = !chosenByDiscovery;
    m_username->setVisible(credentials);
    m_password->setVisible(credentials);
    if (m_username->text() != m_model->username())
        m_username->setText(m_model->username());
    showProblem(m_usernameProblem, m_username->field(), credentials ? m_model->usernameProblem() : std::nullopt);
    if (m_password->text() != m_model->password())
        m_password->setText(m_model->password());
    const auto note = m_model->credentialsNote();
    m_credentialsNote->setText(note.value_or(QString()));
    m_credentialsNote->setVisible(credentials && note.has_value());

    m_connectRow->setVisible(kind == CameraConnectionKind::onvif);
    // Off while it could not start, saying why as Save does; the footer says it too.
    const QString connectBlocker = m_model->connectBlocker().value_or(QString());
    m_connect->setEnabled(!m_model->isConnectingONVIF() && connectBlocker.isEmpty());
    if (m_connect->toolTip() != connectBlocker) {
        m_connect->setToolTip(connectBlocker);
        m_connect->setAccessibleDescription(connectBlocker);
    }
    m_connect->setTitle(m_model->isConnectingONVIF() ? tr("Connecting")
                        : !m_model->onvifProfiles().isEmpty() ? tr("Reload Streams")
                                                              : tr("Connect"));

    m_reloadRow->setVisible(kind == CameraConnectionKind::uniFiProtect && m_model->uniFiProtectReference());
    m_reload->setEnabled(!m_model->isLoadingUniFiProtectStreams());
    m_reload->setTitle(m_model->isLoadingUniFiProtectStreams() ? tr("Loading Streams") : tr("Reload Streams"));
    alignRowLabels();
}

} // namespace orlentis
