#include "OrlentisSetupUI/RhombusDiscoveryView.h"

#include "CameraSupport/TypedName.h"
#include "CameraPersistence/RhombusOrganizationCatalog.h"
#include "OrlentisDesign/DesignAlert.h"
#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/PageFocus.h"
#include "OrlentisDesign/SectionKeys.h"
#include "OrlentisDesign/WorkspaceButton.h"
#include "OrlentisSetupUI/CameraDiscoveryRow.h"
#include "OrlentisSetupUI/CameraSetupLabel.h"
#include "OrlentisSetupUI/CameraSetupPage.h"
#include "OrlentisSetupUI/CameraSetupSection.h"
#include "OrlentisSetupUI/CameraSetupSheet.h"
#include "OrlentisDesign/ProgressSpinner.h"
#include "OrlentisSetupUI/CameraSetupTextField.h"
#include "OrlentisSetupUI/RhombusOrganizationEditorView.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace orlentis {

namespace {

WorkspaceButton* linkButton(const QString& title, const QString& symbol, QWidget* parent = nullptr)
{
    auto* button = new WorkspaceButton(title, WorkspaceButtonRole::link, parent);
    button->setSymbol(symbol);
    return button;
}

} // namespace

RhombusDiscoveryView::RhombusDiscoveryView(Inputs inputs, QWidget* parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("rhombusDiscovery"));
    m_model = new RhombusDiscoveryModel({m_inputs.catalog, m_inputs.organizationCatalog, m_inputs.cameraLists, m_inputs.invalidate},
                                        this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_list = new QWidget;
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(CameraSetupPage::kContentSpacing);

    if (m_inputs.embedded) {
        layout->setSpacing(CameraSetupPage::kContentSpacing);
        auto* search = new CameraSetupSection;
        auto* header = new QWidget;
        auto* row = new QHBoxLayout(header);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(new DesignLabel(QStringLiteral("Choose a Rhombus camera"), TextStyle::subheadline));
        row->addStretch(1);
        m_reloadButton = linkButton(QStringLiteral("Reload"), QStringLiteral("arrow.clockwise"));
        m_addButton = linkButton(QStringLiteral("Add Organization"), QStringLiteral("plus"));
        row->addWidget(m_reloadButton);
        row->addWidget(m_addButton);
        search->setHeader(header);
        search->setFooterText(QStringLiteral("Choose a camera from a connected organization, or add an organization with its API key."));
        m_search = CameraSetupTextField::make(QStringLiteral("Filter by camera name"));
        search->addWidget(m_search);
        layout->addWidget(search);
        layout->addWidget(m_list);
    } else {
        m_toolbar = new CameraSetupToolbar(QStringLiteral("Rhombus"), this);
        connect(m_toolbar->setCancelAction(QStringLiteral("Done")), &QPushButton::clicked, this,
                &RhombusDiscoveryView::dismissRequested);
        m_search = m_toolbar->addSearchField(QStringLiteral("Camera name"));
        CameraSetupTextField::style(m_search);
        m_reloadButton = m_toolbar->addPrimaryAction(QStringLiteral("Reload"), QStringLiteral("arrow.clockwise"));
        m_addButton = m_toolbar->addPrimaryAction(QStringLiteral("Add Organization"), QStringLiteral("plus"));
        layout->addWidget(m_toolbar);
        auto* page = new CameraSetupPage(QStringLiteral("Your Rhombus cameras."),
                                         QStringLiteral("Choose a camera from a connected organization, or add an "
                                                        "organization with its API key."),
                                         QStringLiteral("diamond"), this);
        page->addWidget(m_list);
        layout->addWidget(page, 1);
    }
    // The filter applies as it is typed: Return in it chooses nothing.
    SectionKeys::install(*m_search, nullptr);
    m_search->setObjectName(QStringLiteral("rhombus.search"));
    m_reloadButton->setObjectName(QStringLiteral("rhombus.reload"));
    m_addButton->setObjectName(QStringLiteral("rhombus.addOrganization"));
    connect(m_reloadButton, &QPushButton::clicked, this, [this] { m_model->reload(true); });
    connect(m_addButton, &QPushButton::clicked, this, [this] { showOrganizationEditor(std::nullopt); });
    connect(m_search, &QLineEdit::textChanged, this, &RhombusDiscoveryView::rebuild);
    connect(m_model, &RhombusDiscoveryModel::changed, this, &RhombusDiscoveryView::rebuild);
    rebuild();
}

RhombusDiscoveryView::~RhombusDiscoveryView()
{
    m_model->disappear();
}

QString RhombusDiscoveryView::searchText() const
{
    return m_search->text();
}

void RhombusDiscoveryView::setSearchText(const QString& text)
{
    m_search->setText(text);
}

void RhombusDiscoveryView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (event->spontaneous() || m_appeared)
        return;
    m_appeared = true;
    m_model->appear();
}

void RhombusDiscoveryView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous() || !m_appeared)
        return;
    m_appeared = false;
    m_model->disappear();
}

void RhombusDiscoveryView::choose(const RhombusCameraCandidate& candidate)
{
    QPointer self(this);
    if (m_inputs.onSelect)
        m_inputs.onSelect(candidate);
    if (self && !m_inputs.embedded)
        Q_EMIT dismissRequested();
}

void RhombusDiscoveryView::showOrganizationEditor(const std::optional<RhombusOrganizationRecord>& organization)
{
    QPointer self(this);
    auto* editor = new RhombusOrganizationEditorView(
        m_inputs.organizationCatalog, organization,
        [self](const RhombusOrganizationRecord&) {
            if (self)
                self->m_model->reload(true);
        },
        m_inputs.clientOptions);
    CameraSetupSheet::present(this, editor, editor->navigationTitle(), RhombusOrganizationEditorView::kMinimumSize,
                              RhombusOrganizationEditorView::kIdealSize);
}

void RhombusDiscoveryView::confirmRemoval(const RhombusOrganizationRecord& organization)
{
    m_model->requestRemoval(organization);
    // The question is the alert's title and the consequence its message, which wraps within the
    // alert's width (as the main text, a long sentence ran past the dialog's edge).
    auto* alert = new QMessageBox(this);
    alert->setObjectName(QStringLiteral("rhombus.removeAlert"));
    alert->setWindowTitle(QStringLiteral("Remove Organization?"));
    alert->setTextFormat(Qt::PlainText);
    alert->setText(QStringLiteral("Remove Organization?"));
    alert->setInformativeText(RhombusDiscoveryModel::removalMessage(organization));
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    auto* remove = alert->addButton(QStringLiteral("Remove"), QMessageBox::DestructiveRole);
    connect(alert, &QMessageBox::finished, this, [this, alert, remove] {
        if (alert->clickedButton() == remove)
            m_model->removePendingOrganization();
        else
            m_model->cancelRemoval();
    });
    m_removalAlert = alert;
    DesignAlert::style(*alert);
    alert->open();
}

QWidget* RhombusDiscoveryView::organizationHeader(const RhombusOrganizationRecord& organization)
{
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    auto* name = new DesignLabel(TypedName::display(organization.name), TextStyle::headline);
    name->setObjectName(QStringLiteral("rhombus.organizationName"));
    name->setWrapping(true);
    names->addWidget(name);
    auto* region = new DesignLabel(RhombusDiscoveryModel::regionText(organization), TextStyle::caption);
    region->setForeground(Foreground::secondary);
    names->addWidget(region);
    row->addLayout(names, 1);
    auto* edit = new WorkspaceButton(QStringLiteral("Edit"), WorkspaceButtonRole::link);
    edit->setControlSize(ControlSize::small);
    edit->setObjectName(QStringLiteral("rhombus.edit"));
    auto* remove = new WorkspaceButton(QStringLiteral("Remove"), WorkspaceButtonRole::link);
    remove->setControlSize(ControlSize::small);
    remove->setObjectName(QStringLiteral("rhombus.remove"));
    // Named after the organization: with several, "Edit" alone says not which.
    const QString shown = TypedName::display(organization.name);
    edit->setAccessibleName(QStringLiteral("Edit ") + shown);
    remove->setAccessibleName(QStringLiteral("Remove ") + shown);
    connect(edit, &QPushButton::clicked, this, [this, organization] { showOrganizationEditor(organization); });
    connect(remove, &QPushButton::clicked, this, [this, organization] { confirmRemoval(organization); });
    row->addWidget(edit, 0, Qt::AlignTop);
    row->addWidget(remove, 0, Qt::AlignTop);
    return header;
}

void RhombusDiscoveryView::rebuild()
{
    m_reloadButton->setEnabled(!m_model->isLoading());
    // The control that held the focus (an alert open over it keeps it as the window's) has it again
    // in the new list: deleted, it would hand the focus to the toolbar.
    const PageFocus::Place focused = PageFocus::placeOfFocus(*m_listLayout);
    while (QLayoutItem* item = m_listLayout->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    const QColor orange = Appearance::shared().systemOrange();

    if (m_model->removalError()) {
        auto* section = new CameraSetupSection;
        auto* label = new CameraSetupLabel(QStringLiteral("exclamationmark.triangle"), *m_model->removalError());
        label->setObjectName(QStringLiteral("rhombus.removalError"));
        label->setColor(orange);
        section->addWidget(label);
        m_listLayout->addWidget(section);
    }

    if (m_model->organizations().isEmpty()) {
        auto* empty = new CameraSetupSection;
        empty->setObjectName(QStringLiteral("rhombus.empty"));
        auto* title = new CameraSetupLabel(QStringLiteral("diamond"), QStringLiteral("No Rhombus Organizations"),
                                           TextStyle::headline);
        empty->addWidget(title);
        auto* text = new DesignLabel(QStringLiteral("Add a Rhombus organization with an API key, then Orlentis can list "
                                                    "its cameras and the raw streams they publish."),
                                     TextStyle::caption);
        text->setForeground(Foreground::secondary);
        text->setWrapping(true);
        empty->addWidget(text);
        auto* add = new WorkspaceButton(QStringLiteral("Add Organization"), WorkspaceButtonRole::standard);
        add->setSymbol(QStringLiteral("plus"));
        connect(add, &QPushButton::clicked, this, [this] { showOrganizationEditor(std::nullopt); });
        empty->addWidget(add, 0, Qt::AlignLeft);
        m_listLayout->addWidget(empty);
        return;
    }

    // Nothing was loaded when every organization failed: their errors below say so.
    const QString loaded = m_model->isLoading() ? QString() : m_model->loadedText();
    if (m_model->isLoading() || !loaded.isEmpty()) {
        auto* status = new CameraSetupSection;
        status->setObjectName(QStringLiteral("rhombus.statusSection"));
        if (m_model->isLoading()) {
            auto* row = new QWidget;
            auto* rowLayout = new QHBoxLayout(row);
            rowLayout->setContentsMargins(0, 0, 0, 0);
            rowLayout->addWidget(new ProgressSpinner(16), 0, Qt::AlignVCenter);
            auto* label = new DesignLabel(QStringLiteral("Loading Rhombus cameras"), TextStyle::body);
            label->setObjectName(QStringLiteral("rhombus.status"));
            rowLayout->addWidget(label, 1);
            status->addWidget(row);
        } else {
            auto* label = new CameraSetupLabel(QStringLiteral("checkmark.circle"), loaded);
            label->setForeground(Foreground::secondary);
            label->label()->setObjectName(QStringLiteral("rhombus.status"));
            status->addWidget(label);
        }
        m_listLayout->addWidget(status);
    }

    const QString filter = m_search->text();
    for (const auto& snapshot : m_model->sortedSnapshots()) {
        auto* section = new CameraSetupSection;
        section->setObjectName(QStringLiteral("rhombus.organization"));
        section->setHeader(organizationHeader(snapshot.organization));
        if (snapshot.cameras.isEmpty()) {
            auto* none = new DesignLabel(QStringLiteral("No cameras reported by this organization."), TextStyle::body);
            none->setForeground(Foreground::secondary);
            section->addWidget(none);
        }
        for (const RhombusCameraCandidate& candidate : snapshot.cameras) {
            if (!RhombusDiscoveryModel::passesFilter(candidate, filter))
                continue;
            const bool added = m_model->isAlreadyAdded(candidate);
            auto* row = new CameraDiscoveryRow(candidate.camera.displayName(), RhombusDiscoveryModel::detailText(candidate),
                                               QStringLiteral("diamond"), added);
            row->setObjectName(QStringLiteral("rhombus.camera.") + candidate.id());
            row->setEnabled(candidate.hasUsableStream() && !added);
            connect(row, &QAbstractButton::clicked, this, [this, candidate] { choose(candidate); });
            section->addWidget(row);
        }
        m_listLayout->addWidget(section);
    }

    for (const auto& error : m_model->errors()) {
        auto* section = new CameraSetupSection;
        section->setObjectName(QStringLiteral("rhombus.organizationError"));
        section->setHeader(organizationHeader(error.organization));
        auto* label = new CameraSetupLabel(QStringLiteral("exclamationmark.triangle"), error.message);
        label->setColor(orange);
        section->addWidget(label);
        m_listLayout->addWidget(section);
    }

    auto* another = new CameraSetupSection;
    auto* add = new WorkspaceButton(QStringLiteral("Add Another Organization\u2026"), WorkspaceButtonRole::link);
    add->setSymbol(QStringLiteral("plus"));
    add->setObjectName(QStringLiteral("rhombus.addAnother"));
    connect(add, &QPushButton::clicked, this, [this] { showOrganizationEditor(std::nullopt); });
    another->addWidget(add, 0, Qt::AlignLeft);
    m_listLayout->addWidget(another);
    PageFocus::restore(focused, *m_listLayout);
}

QStringList RhombusDiscoveryView::shownOrganizationNames() const
{
    QStringList names;
    for (int i = 0; i < m_listLayout->count(); ++i) {
        QWidget* widget = m_listLayout->itemAt(i)->widget();
        if (!widget || widget->objectName() != QStringLiteral("rhombus.organization"))
            continue;
        if (auto* name = widget->findChild<DesignLabel*>(QStringLiteral("rhombus.organizationName")))
            names.append(name->text());
    }
    return names;
}

CameraDiscoveryRow* RhombusDiscoveryView::cameraRow(const QString& candidateID) const
{
    for (int i = 0; i < m_listLayout->count(); ++i) {
        QWidget* widget = m_listLayout->itemAt(i)->widget();
        if (!widget)
            continue;
        if (auto* row = widget->findChild<CameraDiscoveryRow*>(QStringLiteral("rhombus.camera.") + candidateID))
            return row;
    }
    return nullptr;
}

QString RhombusDiscoveryView::statusText() const
{
    for (int i = 0; i < m_listLayout->count(); ++i) {
        QWidget* widget = m_listLayout->itemAt(i)->widget();
        if (!widget)
            continue;
        if (auto* label = widget->findChild<QLabel*>(QStringLiteral("rhombus.status")))
            return label->text();
    }
    return {};
}

} // namespace orlentis
