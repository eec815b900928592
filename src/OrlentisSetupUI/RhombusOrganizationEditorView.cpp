#include "OrlentisSetupUI/RhombusOrganizationEditorView.h"

#include "CameraPersistence/RhombusOrganizationCatalog.h"
#include "CameraSupport/TypedName.h"
#include "NimbraCore/Date.h"
#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/DialogKeys.h"
#include "OrlentisDesign/DisabledReason.h"
#include "OrlentisDesign/LibraryPalette.h"
#include "OrlentisDesign/SegmentedControl.h"
#include "OrlentisDesign/WorkspaceButton.h"
#include "OrlentisSetupUI/CameraSetupLabel.h"
#include "OrlentisSetupUI/CameraSetupPage.h"
#include "OrlentisSetupUI/CameraSetupSection.h"
#include "OrlentisSetupUI/CameraSetupSheet.h"
#include "OrlentisDesign/ProgressSpinner.h"
#include "OrlentisSetupUI/CameraSetupTextField.h"

#include <QButtonGroup>
#include <QCoro/QCoroFuture>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace orlentis {

RhombusOrganizationEditorView::RhombusOrganizationEditorView(RhombusOrganizationCatalog* catalog,
                                                             std::optional<RhombusOrganizationRecord> organization,
                                                             std::function<void(const RhombusOrganizationRecord&)> onSave,
                                                             RhombusClient::Options clientOptions, QWidget* parent)
    : QWidget(parent)
    , m_catalog(catalog)
    , m_organization(std::move(organization))
    , m_onSave(std::move(onSave))
    , m_clientOptions(std::move(clientOptions))
{
    setObjectName(QStringLiteral("rhombusOrganizationEditor"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_toolbar = new CameraSetupToolbar(navigationTitle(), this);
    QPushButton* cancel = m_toolbar->setCancelAction(QStringLiteral("Cancel"));
    connect(cancel, &QPushButton::clicked, this, &RhombusOrganizationEditorView::cancel);
    m_saveButton = m_toolbar->addPrimaryAction(QStringLiteral("Save"), {}, true);
    m_saveButton->setObjectName(QStringLiteral("rhombus.save"));
    DialogKeys::install(*this, m_saveButton, cancel);
    connect(m_saveButton, &QPushButton::clicked, this, &RhombusOrganizationEditorView::save);
    layout->addWidget(m_toolbar);

    // The check and a refused key show right under the toolbar, beside the Save that started
    // them: at the end of the page they were scrolled out of a small sheet, so Save seemed to do
    // nothing.
    auto* status = new QWidget(this);
    status->setObjectName(QStringLiteral("rhombus.status"));
    auto* statusLayout = new QVBoxLayout(status);
    statusLayout->setContentsMargins(CameraSetupPage::kInset, 12, CameraSetupPage::kInset, 0);
    statusLayout->setSpacing(0);
    layout->addWidget(status);

    auto* page = new CameraSetupPage(
        QStringLiteral("Connect your Rhombus organization."),
        QStringLiteral("Use an API key from the Rhombus Console. Orlentis reads cameras and alerts with it and plays "
                       "video over your local network."),
        QStringLiteral("diamond"), this);
    layout->addWidget(page, 1);

    auto* organizationSection = new CameraSetupSection(QStringLiteral("Organization"), {});
    auto* form = new QFormLayout;
    form->setContentsMargins(0, 0, 0, 0);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_name = CameraSetupTextField::make(QStringLiteral("Name"));
    m_name->setObjectName(QStringLiteral("rhombus.name"));
    // A name stored before names were checked opens as it shows, without characters to remove.
    m_name->setText(m_organization ? TypedName::display(m_organization->name) : RhombusOrganizationRecord::kDefaultName);
    form->addRow(new DesignLabel(QStringLiteral("Name"), TextStyle::body), m_name);
    auto* segments = new QWidget;
    auto* segmentLayout = new QHBoxLayout(segments);
    segmentLayout->setContentsMargins(0, 0, 0, 0);
    segmentLayout->setSpacing(0);
    m_regions = new QButtonGroup(this);
    m_regions->setExclusive(true);
    const QColor accent = LibraryPalette::accent();
    const QString tint = QStringLiteral("rgba(%1, %2, %3, %4)").arg(accent.red()).arg(accent.green()).arg(accent.blue());
    for (const RhombusRegion region : kAllRhombusRegions) {
        auto* button = new QPushButton(title(region));
        button->setCheckable(true);
        // One segmented control: the outer corners rounded, the chosen segment in the tint.
        const bool first = region == kAllRhombusRegions.front();
        const bool last = region == kAllRhombusRegions.back();
        button->setStyleSheet(
            QStringLiteral("QPushButton { border: 1px solid palette(mid); padding: 5px 14px; background: palette(base);"
                           " color: palette(text); border-top-left-radius: %1px; border-bottom-left-radius: %1px;"
                           " border-top-right-radius: %2px; border-bottom-right-radius: %2px; %3 }"
                           " QPushButton:checked { background: %4; color: %5; border-color: %6; }")
                .arg(first ? 7 : 0)
                .arg(last ? 7 : 0)
                .arg(first ? QString() : QStringLiteral("border-left: none;"))
                .arg(tint.arg(0.14), accent.name(), tint.arg(0.65)));
        button->setObjectName(QStringLiteral("rhombus.region.") + rawValue(region));
        m_regions->addButton(button, int(region));
        segmentLayout->addWidget(button);
    }
    segmentLayout->addStretch(1);
    SegmentedControl::install(*m_regions, *segments, QStringLiteral("Region"));
    connect(m_regions, &QButtonGroup::idClicked, this, [this](int id) { m_region = RhombusRegion(id); });
    form->addRow(new DesignLabel(QStringLiteral("Region"), TextStyle::body), segments);
    organizationSection->addLayout(form);
    page->addWidget(organizationSection);

    auto* authentication = new CameraSetupSection(
        QStringLiteral("Authentication"),
        QStringLiteral("Create a key in the Rhombus Console under Settings → API Management. It needs read access to "
                       "cameras, alerts, and locations. The region is the cloud your organization was created in."));
    m_apiKey = CameraSetupTextField::make(QStringLiteral("Rhombus API key"));
    m_apiKey->setObjectName(QStringLiteral("rhombus.apiKey"));
    // The key is a secret: masked, never offered to input methods or the clipboard as plain text.
    m_apiKey->setEchoMode(QLineEdit::Password);
    m_apiKey->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    m_apiKey->setText(m_organization ? m_organization->apiKey : QString());
    auto* keyForm = new QFormLayout;
    keyForm->setContentsMargins(0, 0, 0, 0);
    keyForm->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    keyForm->addRow(new DesignLabel(QStringLiteral("Rhombus API key"), TextStyle::body), m_apiKey);
    authentication->addLayout(keyForm);
    page->addWidget(authentication);

    m_busySection = new CameraSetupSection;
    auto* busyRow = new QHBoxLayout;
    busyRow->addWidget(new ProgressSpinner(16), 0, Qt::AlignVCenter);
    busyRow->addWidget(new DesignLabel(QStringLiteral("Checking the key with Rhombus"), TextStyle::body), 1, Qt::AlignVCenter);
    m_busySection->addLayout(busyRow);
    m_busySection->setObjectName(QStringLiteral("rhombus.checking"));
    statusLayout->addWidget(m_busySection);

    m_errorSection = new CameraSetupSection;
    m_errorLabel = new CameraSetupLabel(QStringLiteral("exclamationmark.triangle"), {});
    m_errorLabel->setObjectName(QStringLiteral("rhombus.error"));
    m_errorSection->addWidget(m_errorLabel);
    statusLayout->addWidget(m_errorSection);

    setRegion(m_organization ? m_organization->region : RhombusRegion::unitedStates);
    connect(m_apiKey, &QLineEdit::textChanged, this, &RhombusOrganizationEditorView::refresh);
    connect(m_name, &QLineEdit::textChanged, this, &RhombusOrganizationEditorView::refresh);
    connect(&Appearance::shared(), &Appearance::changed, this, &RhombusOrganizationEditorView::refresh);
    refresh();
}

RhombusOrganizationEditorView::~RhombusOrganizationEditorView()
{
    // A check still running finds itself superseded and stores nothing.
    ++m_saveGeneration;
}

QString RhombusOrganizationEditorView::navigationTitle() const
{
    return m_organization ? QStringLiteral("Edit Rhombus Organization") : QStringLiteral("Add Rhombus Organization");
}

WorkspaceButton* RhombusOrganizationEditorView::cancelButton() const
{
    return m_toolbar->cancelButton();
}

QPushButton* RhombusOrganizationEditorView::regionButton(RhombusRegion region) const
{
    return qobject_cast<QPushButton*>(m_regions->button(int(region)));
}

void RhombusOrganizationEditorView::setRegion(RhombusRegion region)
{
    m_region = region;
    if (auto* button = regionButton(region))
        button->setChecked(true);
}

std::optional<QString> RhombusOrganizationEditorView::nameProblem() const
{
    return TypedName::problem(m_name->text().trimmed());
}

bool RhombusOrganizationEditorView::canSave() const
{
    return !m_isConnecting && !saveBlocker();
}

std::optional<QString> RhombusOrganizationEditorView::saveBlocker() const
{
    if (const auto problem = nameProblem())
        return problem;
    if (m_apiKey->text().trimmed().isEmpty())
        return QStringLiteral("Enter an API key.");
    return std::nullopt;
}

void RhombusOrganizationEditorView::refresh()
{
    m_saveButton->setTitle(m_isConnecting ? QStringLiteral("Connecting") : QStringLiteral("Save"));
    setEnabledSayingWhy(*m_saveButton, canSave(), m_isConnecting ? std::nullopt : saveBlocker());
    m_busySection->setVisible(m_isConnecting);
    // A refused name is said as it is typed, before any check.
    const auto error = nameProblem() ? nameProblem() : m_saveError;
    m_errorSection->setVisible(error.has_value());
    m_busySection->parentWidget()->setVisible(m_isConnecting || error.has_value());
    m_errorLabel->setText(error.value_or(QString()));
    m_errorLabel->setColor(Appearance::shared().systemOrange());
    Q_EMIT stateChanged();
}

void RhombusOrganizationEditorView::save()
{
    if (!canSave())
        return;
    const nimbra::Date now = nimbra::Date::now();
    const QUuid id = m_organization ? m_organization->id : QUuid::createUuid();
    // The record trims the name and key and gives a blank name the default.
    const RhombusOrganizationRecord record = RhombusOrganizationRecord::make(
        id, m_name->text(), m_apiKey->text(), m_region, std::nullopt, m_organization ? m_organization->createdAt : now, now);
    m_isConnecting = true;
    m_saveError.reset();
    const std::uint64_t generation = ++m_saveGeneration;
    refresh();
    runSave(QPointer(this), m_catalog.data(), record, generation, m_clientOptions);
}

void RhombusOrganizationEditorView::cancel()
{
    ++m_saveGeneration;
    if (m_isConnecting) {
        m_isConnecting = false;
        refresh();
    }
    Q_EMIT dismissRequested();
}

QCoro::Task<void> RhombusOrganizationEditorView::runSave(QPointer<RhombusOrganizationEditorView> self,
                                                         RhombusOrganizationCatalog* catalog, RhombusOrganizationRecord record,
                                                         std::uint64_t generation, RhombusClient::Options options)
{
    // A client for this check alone: the shared registry's clients, caches and latches stay as
    // they are until the organization is really stored.
    auto client = std::make_shared<RhombusClient>(record, std::move(options));
    auto confirmed = co_await client->currentOrganizationRecord();
    const auto superseded = [&] { return !self || self->m_saveGeneration != generation; };
    if (superseded())
        co_return;
    if (!confirmed) {
        self->m_isConnecting = false;
        if (!confirmed.error().isCancelled())
            self->m_saveError = confirmed.error().error().errorDescription();
        self->refresh();
        co_return;
    }
    record.orgUUID = confirmed->orgUUID;
    record.name = confirmed->name;
    if (!catalog) {
        self->m_isConnecting = false;
        self->m_saveError = QStringLiteral("The Rhombus organization could not be saved.");
        self->refresh();
        co_return;
    }
    auto writing = catalog->upsert(record);
    const auto written = co_await writing;
    if (superseded())
        co_return;
    self->m_isConnecting = false;
    if (!written) {
        // The key the store names stays in its log.
        self->m_saveError = written.error().sentence(QStringLiteral("The Rhombus organization"));
        self->refresh();
        co_return;
    }
    self->refresh();
    if (self->m_onSave)
        self->m_onSave(record);
    if (self)
        Q_EMIT self->dismissRequested();
}

} // namespace orlentis
