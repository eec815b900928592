#pragma once

#include "CameraRhombus/RhombusClient.h"
#include "Models/RhombusOrganizationRecord.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QButtonGroup;
class QLineEdit;
class QPushButton;

namespace orlentis {

class CameraSetupLabel;
class CameraSetupSection;
class CameraSetupToolbar;
class RhombusOrganizationCatalog;
class WorkspaceButton;

// The sheet that adds or edits a Rhombus organization: name, region and API key. Save asks
// Rhombus first, with a client made for this check alone; only a key Rhombus accepts is stored
// in the catalog and handed to `onSave`. The key is shown only in its masked field and never
// logged. Closing the sheet abandons a running check: nothing is stored and `onSave` is not
// called.
class RhombusOrganizationEditorView : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kMinimumSize{480, 420};
    static constexpr QSize kIdealSize{520, 560};

    RhombusOrganizationEditorView(RhombusOrganizationCatalog* catalog, std::optional<RhombusOrganizationRecord> organization,
                                  std::function<void(const RhombusOrganizationRecord&)> onSave,
                                  RhombusClient::Options clientOptions = {}, QWidget* parent = nullptr);
    ~RhombusOrganizationEditorView() override;

    QString navigationTitle() const;
    bool canSave() const;
    // Why Save is off, or nothing when it is on or off only while connecting.
    std::optional<QString> saveBlocker() const;
    // What is wrong with the name as typed (the rule of every typed name), or nothing.
    std::optional<QString> nameProblem() const;
    bool isConnecting() const { return m_isConnecting; }
    const std::optional<QString>& saveError() const { return m_saveError; }

    void save();
    // Cancel: abandons the check and asks to be closed.
    void cancel();

    QLineEdit* nameField() const { return m_name; }
    QLineEdit* apiKeyField() const { return m_apiKey; }
    WorkspaceButton* saveButton() const { return m_saveButton; }
    WorkspaceButton* cancelButton() const;
    QPushButton* regionButton(RhombusRegion region) const;
    RhombusRegion region() const { return m_region; }
    void setRegion(RhombusRegion region);

Q_SIGNALS:
    void dismissRequested();
    void stateChanged();

private:
    static QCoro::Task<void> runSave(QPointer<RhombusOrganizationEditorView> self, RhombusOrganizationCatalog* catalog,
                                     RhombusOrganizationRecord record, std::uint64_t generation,
                                     RhombusClient::Options options);
    void refresh();

    QPointer<RhombusOrganizationCatalog> m_catalog;
    std::optional<RhombusOrganizationRecord> m_organization;
    std::function<void(const RhombusOrganizationRecord&)> m_onSave;
    RhombusClient::Options m_clientOptions;
    RhombusRegion m_region = RhombusRegion::unitedStates;
    bool m_isConnecting = false;
    std::optional<QString> m_saveError;
    std::uint64_t m_saveGeneration = 0;

    CameraSetupToolbar* m_toolbar = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_apiKey = nullptr;
    QButtonGroup* m_regions = nullptr;
    WorkspaceButton* m_saveButton = nullptr;
    CameraSetupSection* m_busySection = nullptr;
    CameraSetupSection* m_errorSection = nullptr;
    CameraSetupLabel* m_errorLabel = nullptr;
};

} // namespace orlentis
