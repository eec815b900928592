// Pages that stand in for the real ones where a test of the main window is not about them: each
// says what would stand there and reports no edits; the library lists cameras and groups to play.
#include "PlaceholderWorkspacePages.h"

#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/CameraGroupCatalog.h"
#include "OrlentisDesign/WorkspaceEmptyState.h"

#include <QListWidget>
#include <QVBoxLayout>

namespace orlentis::test {
namespace {

// A page that only says what will stand here; it never holds edits.
class PlaceholderPage final : public HostedPage {
public:
    PlaceholderPage(const QString& name, const QString& title, const QString& message, const QString& symbol,
                    QWidget* parent)
        : HostedPage(parent)
    {
        setObjectName(name);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(32, 24, 32, 32);
        layout->addWidget(new WorkspaceEmptyState(title, message, symbol));
        layout->addStretch(1);
    }
};

constexpr int kKindRole = Qt::UserRole;
constexpr int kIDRole = Qt::UserRole + 1;

// Lists the cameras and groups in catalog order; activating one plays it.
class PlaceholderLibraryPage final : public LibraryPage {
public:
    PlaceholderLibraryPage(LibraryPageInputs inputs, QWidget* parent)
        : LibraryPage(parent)
        , m_inputs(std::move(inputs))
        , m_list(new QListWidget)
    {
        setObjectName(QStringLiteral("library-page"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(32, 24, 32, 32);
        m_list->setObjectName(QStringLiteral("libraryList"));
        m_list->setAccessibleName(QStringLiteral("Cameras and groups"));
        m_list->setFrameShape(QFrame::NoFrame);
        layout->addWidget(m_list, 1);
        m_empty = new WorkspaceEmptyState(QStringLiteral("No Cameras Yet"),
                                          QStringLiteral("Add a camera to see it here."), QStringLiteral("video"),
                                          QStringLiteral("Add Camera\u2026"), [this] {
                                              if (m_inputs.onAddCamera)
                                                  m_inputs.onAddCamera();
                                          });
        layout->addWidget(m_empty);
        layout->addStretch(0);
        connect(m_list, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
            const QUuid id = item->data(kIDRole).toUuid();
            if (item->data(kKindRole).toString() == u"group") {
                if (auto group = m_inputs.groups->group(id); group && m_inputs.onPlayGroup)
                    m_inputs.onPlayGroup(*group);
            } else {
                for (const auto& camera : m_inputs.cameras->cameras())
                    if (camera.id == id && m_inputs.onPlayCamera)
                        m_inputs.onPlayCamera(camera);
            }
        });
        connect(m_inputs.cameras, &CameraCatalog::camerasChanged, this, &PlaceholderLibraryPage::rebuild);
        connect(m_inputs.groups, &CameraGroupCatalog::groupsChanged, this, &PlaceholderLibraryPage::rebuild);
        rebuild();
    }

    void setCurrentFolderID(const std::optional<QUuid>&) override { }
    void setLaunching(const std::optional<QUuid>&, const std::optional<QUuid>&) override { }
    void setRefreshing(bool) override { }

private:
    void rebuild()
    {
        m_list->clear();
        for (const auto& group : m_inputs.groups->groups()) {
            auto* item = new QListWidgetItem(group.name + QStringLiteral("  \u2014  group"), m_list);
            item->setData(kKindRole, QStringLiteral("group"));
            item->setData(kIDRole, group.id);
        }
        for (const auto& camera : m_inputs.cameras->cameras()) {
            auto* item = new QListWidgetItem(camera.name, m_list);
            item->setData(kKindRole, QStringLiteral("camera"));
            item->setData(kIDRole, camera.id);
        }
        const bool empty = m_list->count() == 0;
        m_list->setVisible(!empty);
        m_empty->setVisible(empty);
        static_cast<QVBoxLayout*>(layout())->setStretch(2, empty ? 1 : 0);
    }

    LibraryPageInputs m_inputs;
    QListWidget* m_list;
    WorkspaceEmptyState* m_empty = nullptr;
};

} // namespace

WorkspacePageFactories placeholderWorkspacePages()
{
    WorkspacePageFactories factories;
    factories.library = [](const LibraryPageInputs& inputs, QWidget* parent) -> LibraryPage* {
        return new PlaceholderLibraryPage(inputs, parent);
    };
    factories.cameraEditor = [](const CameraEditorPageInputs& inputs, QWidget* parent) -> HostedPage* {
        return new PlaceholderPage(QStringLiteral("camera-editor-page"),
                                   inputs.camera ? inputs.camera->name : QStringLiteral("Add Camera"),
                                   QStringLiteral("The camera editor is not available yet."),
                                   QStringLiteral("video"), parent);
    };
    factories.automations = [](const AutomationsPageInputs&, QWidget* parent) -> HostedPage* {
        return new PlaceholderPage(QStringLiteral("automations-page"), QStringLiteral("Automations"),
                                   QStringLiteral("Automations are not available yet."), QStringLiteral("bolt"),
                                   parent);
    };
    factories.settings = [](const SettingsPageInputs&, QWidget* parent) -> HostedPage* {
        return new PlaceholderPage(QStringLiteral("settings-page"), QStringLiteral("Settings"),
                                   QStringLiteral("Settings are not available yet."), QStringLiteral("gearshape"),
                                   parent);
    };
    factories.autoStartPicker = [](std::function<void()>, QWidget* parent) -> QWidget* {
        return new PlaceholderPage(QStringLiteral("auto-start-picker"), QStringLiteral("Auto Start"),
                                   QStringLiteral("The Auto Start choice is not available yet."),
                                   QStringLiteral("play"), parent);
    };
    return factories;
}

} // namespace orlentis::test
