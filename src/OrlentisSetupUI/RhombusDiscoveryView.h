#pragma once

#include "CameraRhombus/RhombusClient.h"
#include "OrlentisSetupUI/RhombusDiscoveryModel.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLineEdit;
#include <QMessageBox>
class QVBoxLayout;

namespace orlentis {

class CameraDiscoveryRow;
class CameraSetupToolbar;
class WorkspaceButton;

// The Rhombus discovery page: one section per organization with its cameras, the organizations
// that failed with their message, and adding, editing and removing organizations. Embedded in
// the editor's page it starts with its filter section and stays after a pick; as a sheet it has
// its own toolbar and search field and asks to be closed after a pick.
class RhombusDiscoveryView : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kMinimumSize{560, 460};
    static constexpr QSize kIdealSize{620, 560};

    struct Inputs {
        CameraCatalog* catalog = nullptr;
        RhombusOrganizationCatalog* organizationCatalog = nullptr;
        bool embedded = false;
        std::function<void(const RhombusCameraCandidate&)> onSelect;
        // Stand-ins for the shared registry (tests); unset means the registry.
        RhombusDiscoveryModel::CameraListsCall cameraLists;
        std::function<void(const QUuid&)> invalidate;
        // For the organization editor's key check (tests point it at a fake service).
        RhombusClient::Options clientOptions;
    };

    explicit RhombusDiscoveryView(Inputs inputs, QWidget* parent = nullptr);
    ~RhombusDiscoveryView() override;

    RhombusDiscoveryModel& model() { return *m_model; }
    bool isEmbedded() const { return m_inputs.embedded; }
    QString searchText() const;
    void setSearchText(const QString& text);

    // What the page shows, in order, for tests and accessibility checks.
    QStringList shownOrganizationNames() const;
    CameraDiscoveryRow* cameraRow(const QString& candidateID) const;
    QString statusText() const;
    WorkspaceButton* reloadButton() const { return m_reloadButton; }
    WorkspaceButton* addOrganizationButton() const { return m_addButton; }
    // The open removal confirmation, if any.
    QMessageBox* removalAlert() const { return m_removalAlert; }

    void choose(const RhombusCameraCandidate& candidate);
    void showOrganizationEditor(const std::optional<RhombusOrganizationRecord>& organization);
    void confirmRemoval(const RhombusOrganizationRecord& organization);

Q_SIGNALS:
    void dismissRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void rebuild();
    QWidget* organizationHeader(const RhombusOrganizationRecord& organization);

    Inputs m_inputs;
    RhombusDiscoveryModel* m_model = nullptr;
    CameraSetupToolbar* m_toolbar = nullptr;
    QLineEdit* m_search = nullptr;
    WorkspaceButton* m_reloadButton = nullptr;
    WorkspaceButton* m_addButton = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    QPointer<QMessageBox> m_removalAlert;
    bool m_appeared = false;
};

} // namespace orlentis
