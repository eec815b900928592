#include "OrlentisSetupUI/UniFiProtectDiscoveryView.h"

#include "CameraSupport/TypedName.h"
#include "CameraSupport/CertificateChanges.h"
#include "OrlentisPlayback/TrustCertificateDialog.h"

#include "CameraPersistence/UniFiProtectSystemCatalog.h"
#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/DesignAlert.h"
#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/LibraryPalette.h"
#include "OrlentisDesign/PageFocus.h"
#include "OrlentisDesign/SectionKeys.h"
#include "OrlentisDesign/SymbolView.h"
#include "OrlentisDesign/WorkspaceButton.h"
#include "OrlentisPlayback/TrustCertificateDialog.h"
#include "OrlentisSetupUI/CameraDiscoveryRow.h"
#include "OrlentisSetupUI/CameraSetupLabel.h"
#include "OrlentisSetupUI/CameraSetupPage.h"
#include "OrlentisSetupUI/CameraSetupSection.h"
#include "OrlentisSetupUI/CameraSetupSheet.h"
#include "OrlentisDesign/ProgressSpinner.h"
#include "OrlentisSetupUI/CameraSetupTextField.h"
#include "OrlentisSetupUI/UniFiProtectSystemEditorView.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace orlentis {

namespace {

// A progress indicator beside a line of text.
QWidget* busyLine(const QString& text, TextStyle style, const QString& objectName)
{
    auto* line = new QWidget;
    line->setObjectName(objectName);
    line->setAccessibleName(text);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new ProgressSpinner(style == TextStyle::caption ? 12 : 16), 0, Qt::AlignVCenter);
    auto* label = new DesignLabel(text, style);
    label->setForeground(Foreground::secondary);
    label->setWrapping(true);
    layout->addWidget(label, 1, Qt::AlignVCenter);
    return line;
}

CameraSetupLabel* orangeLabel(const QString& text, const QString& objectName)
{
    auto* label = new CameraSetupLabel(QStringLiteral("exclamationmark.triangle"), text);
    label->setObjectName(objectName);
    label->setColor(Appearance::shared().systemOrange());
    return label;
}

DesignLabel* secondaryText(const QString& text, TextStyle style = TextStyle::body)
{
    auto* label = new DesignLabel(text, style);
    label->setForeground(Foreground::secondary);
    label->setWrapping(true);
    return label;
}

// One console found on the network: its name and address, and whether pressing it configures it
// or edits the system that already stands for it. Name and address are the console's own words,
// drawn as plain text.
class ConsoleRow : public QAbstractButton {
public:
    ConsoleRow(const DiscoveredUniFiProtectSystem& console, bool configured, QWidget* parent = nullptr)
        : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("unifi.console.") + console.id);
        setAccessibleName(console.name);
        setAccessibleDescription(console.displayEndpoint());
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 4, 0, 4);
        layout->setSpacing(12);
        auto* symbol = new SymbolView(QStringLiteral("dot.radiowaves.left.and.right"), TextStyle::title3);
        symbol->setColor(LibraryPalette::accent());
        symbol->setFrameWidth(32);
        symbol->setMinimumHeight(32);
        layout->addWidget(symbol);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(4);
        auto* name = new DesignLabel(console.name, TextStyle::headline);
        auto* endpoint = new DesignLabel(console.displayEndpoint(), TextStyle::caption);
        endpoint->setForeground(Foreground::secondary);
        for (DesignLabel* label : {name, endpoint}) {
            label->setWordWrap(false);
            label->setMinimumWidth(0);
            label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            texts->addWidget(label);
        }
        layout->addLayout(texts, 1);
        auto* action = new DesignLabel(configured ? QStringLiteral("Edit") : QStringLiteral("Configure"), TextStyle::caption);
        action->setTextStyle(TextStyle::caption, QFont::Medium);
        action->setForeground(Foreground::secondary);
        layout->addWidget(action);
        for (QWidget* child : findChildren<QWidget*>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    QSize sizeHint() const override { return layout()->sizeHint(); }
    QSize minimumSizeHint() const override { return layout()->minimumSize(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!underMouse() && !hasFocus())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor wash = LibraryPalette::accent();
        wash.setAlphaF(hasFocus() ? 0.14 : 0.06);
        painter.setPen(Qt::NoPen);
        painter.setBrush(wash);
        painter.drawRoundedRect(QRectF(rect()).adjusted(-6, 0, 6, 0), 10, 10);
    }
    void enterEvent(QEnterEvent* event) override
    {
        QAbstractButton::enterEvent(event);
        QWidget::update();
    }
    void leaveEvent(QEvent* event) override
    {
        QAbstractButton::leaveEvent(event);
        QWidget::update();
    }
};

// A rebuilt page shows its controls a turn or two after it is made.
constexpr int kFocusTurns = 8;

// Gives the focus the view held during a rebuild to the control of the same name in the new
// content, else to the view's first control, once shown. Focus that moved meanwhile stays.
void giveFocusBack(QPointer<QWidget> view, QString name, QList<QPointer<QWidget>> gone, int turnsLeft)
{
    if (!view || !view->isVisible() || view->window()->focusWidget() != view)
        return;
    QWidget* match = nullptr;
    if (!name.isEmpty()) {
        for (QWidget* widget : view->findChildren<QWidget*>(name)) {
            const bool stale = std::ranges::any_of(gone, [&](const QPointer<QWidget>& old) {
                return old && (old == widget || old->isAncestorOf(widget));
            });
            if (!stale && widget->isEnabled()) {
                match = widget;
                break;
            }
        }
    }
    if (!match || !match->isVisible())
        match = match ? nullptr : PageFocus::firstControl(view);
    if (match) {
        match->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (turnsLeft > 0)
        QTimer::singleShot(0, view, [view, name, gone, turnsLeft] { giveFocusBack(view, name, gone, turnsLeft - 1); });
}

QWidget* clearConsoleLayout(QVBoxLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    return nullptr;
}

} // namespace

UniFiProtectDiscoveryView::UniFiProtectDiscoveryView(UniFiProtectDiscoveryModel::Inputs inputs, QWidget* parent)
    : QWidget(parent)
{
    const bool embedded = inputs.embedded;
    m_model = new UniFiProtectDiscoveryModel(std::move(inputs), this);
    setObjectName(QStringLiteral("unifi.discovery"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_content = new QVBoxLayout;
    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(CameraSetupPage::kContentSpacing);

    if (!embedded) {
        layout->setSpacing(0);
        auto* toolbar = new CameraSetupToolbar(QStringLiteral("UniFi Protect"), this);
        // The view holds the focus while its content is made anew: a screen reader reads the
        // place it passes through by this name, never as an unnamed panel.
        setAccessibleName(QStringLiteral("UniFi Protect"));
        connect(toolbar->setCancelAction(QStringLiteral("Done")), &QPushButton::clicked, this,
                &UniFiProtectDiscoveryView::dismissRequested);
        m_search = toolbar->addSearchField(QStringLiteral("Camera name"));
        m_reload = toolbar->addPrimaryAction(QStringLiteral("Reload"), QStringLiteral("arrow.clockwise"));
        m_addSystem = toolbar->addPrimaryAction(QStringLiteral("Add System"), QStringLiteral("plus"));
        layout->addWidget(toolbar);
        auto* page = new CameraSetupPage(QStringLiteral("Your UniFi cameras."),
                                         QStringLiteral("Choose a camera from a connected Protect system, or add a system below."),
                                         QStringLiteral("shield.lefthalf.filled"), this);
        page->contentLayout()->addLayout(m_content);
        layout->addWidget(page, 1);
    } else {
        layout->setSpacing(CameraSetupPage::kContentSpacing);
        auto* search = new CameraSetupSection;
        search->setObjectName(QStringLiteral("unifi.searchSection"));
        auto* header = new QWidget;
        auto* headerLayout = new QHBoxLayout(header);
        headerLayout->setContentsMargins(0, 0, 0, 0);
        headerLayout->setSpacing(16);
        headerLayout->addWidget(new DesignLabel(QStringLiteral("Choose a UniFi camera"), TextStyle::subheadline), 0, Qt::AlignVCenter);
        setAccessibleName(QStringLiteral("Choose a UniFi camera"));
        headerLayout->addStretch(1);
        m_reload = new WorkspaceButton(QStringLiteral("Reload"), WorkspaceButtonRole::link);
        m_reload->setSymbol(QStringLiteral("arrow.clockwise"));
        m_addSystem = new WorkspaceButton(QStringLiteral("Add System"), WorkspaceButtonRole::link);
        m_addSystem->setSymbol(QStringLiteral("plus"));
        headerLayout->addWidget(m_reload);
        headerLayout->addWidget(m_addSystem);
        search->setHeader(header);
        search->setFooterText(QStringLiteral("Choose a camera from a connected Protect system, or add a system below."));
        m_search = CameraSetupTextField::make(QStringLiteral("Filter by camera name"));
        m_search->setClearButtonEnabled(true);
        search->addWidget(m_search);
        layout->addWidget(search);
        layout->addLayout(m_content);
        // Given more height than it needs, the page keeps its cards together at the top.
        layout->addStretch(1);
    }
    // The filter applies as it is typed: Return in it chooses nothing.
    SectionKeys::install(*m_search, nullptr);
    m_search->setObjectName(QStringLiteral("unifi.search"));
    m_reload->setObjectName(QStringLiteral("unifi.reload"));
    m_addSystem->setObjectName(QStringLiteral("unifi.addSystem"));
    connect(m_search, &QLineEdit::textChanged, m_model, &UniFiProtectDiscoveryModel::setSearchText);
    connect(m_reload, &QPushButton::clicked, m_model, &UniFiProtectDiscoveryModel::rescanAndReload);
    connect(m_addSystem, &QPushButton::clicked, m_model, &UniFiProtectDiscoveryModel::showManualSystemEditor);
    connect(m_model, &UniFiProtectDiscoveryModel::changed, this, &UniFiProtectDiscoveryView::scheduleUpdate);
    connect(m_model, &UniFiProtectDiscoveryModel::dismissRequested, this, &UniFiProtectDiscoveryView::dismissRequested);
    connect(&Appearance::shared(), &Appearance::changed, this, &UniFiProtectDiscoveryView::scheduleUpdate);
    apply();
}

UniFiProtectDiscoveryView::~UniFiProtectDiscoveryView()
{
    // The sheets over the page go with it; their answers have nowhere to go.
    for (QWidget* box : {static_cast<QWidget*>(m_enableConfirmation.data()), static_cast<QWidget*>(m_enableErrorBox.data()),
                         static_cast<QWidget*>(m_chooseErrorBox.data()), static_cast<QWidget*>(m_editorSheet.data())}) {
        if (box) {
            box->disconnect(this);
            delete box;
        }
    }
}

std::function<QWidget*(bool, std::function<void(const UniFiProtectCameraCandidate&)>)> UniFiProtectDiscoveryView::maker(
    CameraCatalog* catalog, UniFiProtectSystemCatalog* systemCatalog, UniFiProtectDiscoveryStore* discovery,
    CameraSetupConnections connections)
{
    return [=](bool embedded, std::function<void(const UniFiProtectCameraCandidate&)> onSelect) -> QWidget* {
        UniFiProtectDiscoveryModel::Inputs inputs;
        inputs.catalog = catalog;
        inputs.systemCatalog = systemCatalog;
        inputs.discovery = discovery;
        inputs.embedded = embedded;
        inputs.connections = connections;
        inputs.onSelect = std::move(onSelect);
        return new UniFiProtectDiscoveryView(std::move(inputs));
    };
}

CameraSetupSheet* UniFiProtectDiscoveryView::present(QWidget* parent, UniFiProtectDiscoveryModel::Inputs inputs)
{
    inputs.embedded = false;
    auto* view = new UniFiProtectDiscoveryView(std::move(inputs));
    return CameraSetupSheet::present(parent, view, QStringLiteral("UniFi Protect"), kMinimumSize, kIdealSize);
}

void UniFiProtectDiscoveryView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    m_model->pageAppeared();
}

void UniFiProtectDiscoveryView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A minimised window is still the open page.
    if (event->spontaneous() || !m_shown)
        return;
    m_shown = false;
    m_model->pageDisappeared();
}

// Changes arrive while a button of the content is still handling its click: the content is
// rebuilt once control is back in the event loop.
void UniFiProtectDiscoveryView::scheduleUpdate()
{
    if (m_updatePending)
        return;
    m_updatePending = true;
    QMetaObject::invokeMethod(this, &UniFiProtectDiscoveryView::apply, Qt::QueuedConnection);
}

void UniFiProtectDiscoveryView::apply()
{
    m_updatePending = false;
    m_reload->setEnabled(m_model->canReload());
    // The content is made anew, and with it the control that holds the keyboard focus, or gets it
    // back when the window is active again after a sheet: Qt would hand it on along the window, to
    // the toolbar. The view holds it meanwhile and gives it to the same control in the new content.
    QList<QPointer<QWidget>> gone;
    for (int i = 0; i < m_content->count(); ++i) {
        if (QWidget* widget = m_content->itemAt(i)->widget())
            gone.append(widget);
    }
    QWidget* kept = window()->focusWidget();
    const bool carries = kept && std::ranges::any_of(gone, [&](const QPointer<QWidget>& old) {
        return old == kept || old->isAncestorOf(kept);
    });
    const QString keptName = carries ? kept->objectName() : QString();
    if (carries)
        setFocus(Qt::OtherFocusReason);
    rebuildContent();
    if (carries)
        giveFocusBack(this, keptName, gone, kFocusTurns);
    updateAlerts();
    updateEditorSheet();
}

void UniFiProtectDiscoveryView::rebuildContent()
{
    setUpdatesEnabled(false);
    clearConsoleLayout(m_content);
    if (!m_model->hasSystems()) {
        auto* empty = new CameraSetupSection;
        empty->setObjectName(QStringLiteral("unifi.empty"));
        auto* title = new CameraSetupLabel(QStringLiteral("shield.slash"), QStringLiteral("No UniFi Protect Systems"),
                                           TextStyle::headline);
        auto* note = secondaryText(
            QStringLiteral("Add a UniFi Protect system, then Orlentis can list its cameras and RTSP-enabled qualities."),
            TextStyle::caption);
        auto* add = new WorkspaceButton(QStringLiteral("Add System"), WorkspaceButtonRole::standard);
        add->setObjectName(QStringLiteral("unifi.empty.addSystem"));
        add->setSymbol(QStringLiteral("plus"));
        connect(add, &QPushButton::clicked, m_model, &UniFiProtectDiscoveryModel::showManualSystemEditor);
        empty->contentLayout()->setContentsMargins(0, 4, 0, 4);
        empty->addWidget(title);
        empty->addWidget(note);
        empty->addWidget(add, 0, Qt::AlignLeft);
        m_content->addWidget(empty);
    } else {
        auto* status = new CameraSetupSection;
        status->setObjectName(QStringLiteral("unifi.status"));
        // Nothing was loaded when every console failed: their errors below say so.
        if (m_model->statusText().isEmpty()) {
            status->hide();
        } else if (!m_model->showsUpdating() && m_model->isRefreshingAnyList()) {
            status->addWidget(busyLine(m_model->statusText(), TextStyle::body, QStringLiteral("unifi.status.text")));
        } else {
            auto* line = new QHBoxLayout;
            line->setSpacing(8);
            auto* loaded = new CameraSetupLabel(QStringLiteral("checkmark.circle"), m_model->statusText());
            loaded->setObjectName(QStringLiteral("unifi.status.text"));
            loaded->setForeground(Foreground::secondary);
            line->addWidget(loaded, 0, Qt::AlignVCenter);
            if (m_model->showsUpdating())
                line->addWidget(busyLine(QStringLiteral("Updating"), TextStyle::caption, QStringLiteral("unifi.status.updating")), 0,
                                Qt::AlignVCenter);
            line->addStretch(1);
            status->addLayout(line);
        }
        m_content->addWidget(status);
        for (const auto& state : m_model->displayedLists())
            m_content->addWidget(makeSystemSection(state));
        auto* another = new CameraSetupSection;
        auto* add = new WorkspaceButton(QStringLiteral("Add Another System\u2026"), WorkspaceButtonRole::link);
        add->setObjectName(QStringLiteral("unifi.addAnotherSystem"));
        add->setSymbol(QStringLiteral("plus"));
        connect(add, &QPushButton::clicked, m_model, &UniFiProtectDiscoveryModel::showManualSystemEditor);
        another->addWidget(add, 0, Qt::AlignLeft);
        m_content->addWidget(another);
    }

    if (const auto discoveryStatus = m_model->discoveryStatus()) {
        auto* section = new CameraSetupSection;
        section->setObjectName(QStringLiteral("unifi.discoveryStatus"));
        using Kind = UniFiProtectDiscoveryModel::DiscoveryStatus::Kind;
        if (discoveryStatus->kind == Kind::searching)
            section->addWidget(busyLine(discoveryStatus->text, TextStyle::body, QStringLiteral("unifi.discoveryStatus.text")));
        else if (discoveryStatus->kind == Kind::nothingFound)
            section->addWidget(secondaryText(discoveryStatus->text));
        else
            section->addWidget(orangeLabel(discoveryStatus->text, QStringLiteral("unifi.discoveryStatus.error")));
        m_content->addWidget(section);
    }
    if (!m_model->discoveredSystems().isEmpty())
        m_content->addWidget(makeConsolesSection());
    setUpdatesEnabled(true);
}

QWidget* UniFiProtectDiscoveryView::makeSystemSection(const UniFiProtectCameraListState& state)
{
    auto* section = new CameraSetupSection;
    section->setObjectName(QStringLiteral("unifi.system.") + state.system.id.toString(QUuid::WithoutBraces));
    auto* header = new QWidget;
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    const QString systemName = TypedName::display(state.system.name);
    auto* name = new DesignLabel(systemName, TextStyle::headline);
    name->setWrapping(true);
    auto* subtitle = new DesignLabel(UniFiProtectDiscoveryModel::systemSubtitle(state), TextStyle::caption);
    subtitle->setForeground(Foreground::secondary);
    subtitle->setWrapping(true);
    names->addWidget(name);
    names->addWidget(subtitle);
    headerLayout->addLayout(names, 1);
    auto* edit = new WorkspaceButton(QStringLiteral("Edit"), WorkspaceButtonRole::link);
    edit->setControlSize(ControlSize::small);
    edit->setObjectName(QStringLiteral("unifi.editSystem"));
    edit->setAccessibleName(QStringLiteral("Edit ") + systemName);
    connect(edit, &QPushButton::clicked, m_model, [model = m_model, state] { model->editSystem(state); });
    headerLayout->addWidget(edit, 0, Qt::AlignVCenter);
    section->setHeader(header);

    if (const auto error = UniFiProtectDiscoveryModel::sectionErrorText(state)) {
        section->addWidget(orangeLabel(*error, QStringLiteral("unifi.system.error")));
        if (CertificateChanges::shared().forSentence(*error)) {
            // A changed console certificate: the person compares fingerprints and decides.
            auto* trust = new WorkspaceButton(TrustCertificateDialog::actionTitle(), WorkspaceButtonRole::link);
            trust->setControlSize(ControlSize::small);
            trust->setObjectName(QStringLiteral("unifi.system.trustCertificate"));
            connect(trust, &QPushButton::clicked, this, [this, sentence = *error] {
                TrustCertificateDialog::offer(sentence, this, [model = QPointer<UniFiProtectDiscoveryModel>(m_model)] {
                    if (model)
                        model->reloadCameraLists(true);
                });
            });
            section->addWidget(trust, 0, Qt::AlignLeft);
        }
        if (!state.cameras)
            return section;
    }
    if (!state.cameras) {
        section->addWidget(busyLine(QStringLiteral("Loading cameras"), TextStyle::body, QStringLiteral("unifi.system.loading")));
        return section;
    }
    if (state.cameras->isEmpty()) {
        section->addWidget(secondaryText(QStringLiteral("No cameras reported by this system.")));
        return section;
    }
    auto* list = new QVBoxLayout;
    list->setSpacing(16);
    for (const auto& cell : m_model->cells(state))
        list->addWidget(makeCameraCell(cell));
    section->addLayout(list);
    return section;
}

QWidget* UniFiProtectDiscoveryView::makeCameraCell(const UniFiProtectDiscoveryModel::Cell& cell)
{
    auto* entry = new QWidget;
    auto* layout = new QVBoxLayout(entry);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    const auto& candidate = cell.row.candidate;
    auto* row = new CameraDiscoveryRow(cell.row.title(), cell.row.detailText(), QStringLiteral("video"), cell.row.alreadyAdded);
    row->setObjectName(QStringLiteral("unifi.camera.") + candidate.id());
    row->setEnabled(cell.canChoose);
    connect(row, &QAbstractButton::clicked, m_model,
            [model = m_model, candidate, checking = cell.checking] { model->selectCamera(candidate, checking); });
    layout->addWidget(row);
    if (cell.showsEnableButton) {
        auto* enable = new WorkspaceButton(cell.enableTitle, WorkspaceButtonRole::standard);
        enable->setObjectName(QStringLiteral("unifi.enable.") + candidate.id());
        enable->setSymbol(QStringLiteral("video.badge.plus"));
        enable->setControlSize(ControlSize::small);
        enable->setEnabled(cell.canEnable);
        connect(enable, &QPushButton::clicked, m_model, [model = m_model, candidate] { model->requestEnableStream(candidate); });
        layout->addWidget(enable, 0, Qt::AlignLeft);
    }
    return entry;
}

QWidget* UniFiProtectDiscoveryView::makeConsolesSection()
{
    auto* section = new CameraSetupSection(QStringLiteral("Discovered Systems"), {});
    section->setObjectName(QStringLiteral("unifi.discovered"));
    for (const auto& console : m_model->discoveredSystems()) {
        auto* row = new ConsoleRow(console, m_model->existingSystem(console).has_value());
        connect(row, &QAbstractButton::clicked, m_model, [model = m_model, console] { model->addDiscoveredSystem(console); });
        section->addWidget(row);
    }
    return section;
}

void UniFiProtectDiscoveryView::updateAlerts()
{
    const auto makeBox = [this](const QString& title, const QString& text, const QString& objectName) {
        auto* box = new QMessageBox(QMessageBox::NoIcon, title, text, QMessageBox::NoButton, this);
        box->setObjectName(objectName);
        box->setTextFormat(Qt::PlainText);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::WindowModal);
        return box;
    };

    if (m_model->cameraToEnable() && !m_enableConfirmation) {
        m_enableConfirmation = makeBox(QStringLiteral("Enable Protect Stream?"), m_model->enableConfirmationMessage(),
                                       QStringLiteral("unifi.enableConfirmation"));
        m_enableConfirmation->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
        auto* confirm = m_enableConfirmation->addButton(QStringLiteral("Enable Stream"), QMessageBox::AcceptRole);
        m_enableConfirmation->setDefaultButton(confirm);
        connect(m_enableConfirmation, &QMessageBox::finished, this, [this, box = m_enableConfirmation.data(), confirm] {
            if (box->clickedButton() == confirm)
                m_model->confirmEnableStream();
            else
                m_model->cancelEnableStream();
        });
        DesignAlert::style(*m_enableConfirmation);
        m_enableConfirmation->open();
    } else if (!m_model->cameraToEnable() && m_enableConfirmation) {
        m_enableConfirmation->disconnect(this);
        m_enableConfirmation->close();
    }

    const auto errorBox = [&](QPointer<QMessageBox>& box, const std::optional<QString>& error, const QString& title,
                              const QString& objectName, void (UniFiProtectDiscoveryModel::*clear)()) {
        if (error && !box) {
            box = makeBox(title, *error, objectName);
            box->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
            connect(box, &QMessageBox::finished, m_model, clear);
            DesignAlert::style(*box);
            box->open();
        } else if (!error && box) {
            box->disconnect(m_model);
            box->close();
        }
    };
    errorBox(m_enableErrorBox, m_model->enableError(), QStringLiteral("Stream Could Not Be Enabled"),
             QStringLiteral("unifi.enableError"), &UniFiProtectDiscoveryModel::clearEnableError);
    errorBox(m_chooseErrorBox, m_model->chooseError(), QStringLiteral("Camera Could Not Be Loaded"),
             QStringLiteral("unifi.chooseError"), &UniFiProtectDiscoveryModel::clearChooseError);
}

void UniFiProtectDiscoveryView::updateEditorSheet()
{
    const bool wanted = m_model->showingManualSystemEditor() || m_model->editingSystem() || m_model->addingDiscoveredSystem();
    if (!wanted || m_editorSheet)
        return;
    std::optional<DiscoveredUniFiProtectSystem> discovered = m_model->addingDiscoveredSystem();
    std::optional<UniFiProtectSystemRecord> system;
    if (discovered)
        system = m_model->existingSystem(*discovered);
    else if (m_model->editingSystem())
        system = m_model->editingSystem();
    m_editorSaved = false;
    m_editorSheet = UniFiProtectSystemEditorView::present(this, m_model->systemCatalog(), std::move(discovered), std::move(system),
                                                          [this](const UniFiProtectSystemRecord&) { m_editorSaved = true; });
    connect(m_editorSheet, &QDialog::finished, this, [this] { m_model->systemEditorClosed(m_editorSaved); });
}

} // namespace orlentis
