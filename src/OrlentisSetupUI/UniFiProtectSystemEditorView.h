#pragma once

#include "OrlentisSetupUI/UniFiProtectSystemEditorModel.h"

#include <QWidget>

#include <functional>
#include <optional>

class QBoxLayout;
class QButtonGroup;
class QLineEdit;

namespace orlentis {

class CameraSetupLabel;
class CameraSetupPage;
class CameraSetupSection;
class CameraSetupSheet;
class UniFiProtectSystemCatalog;
class WorkspaceButton;

// The sheet content that adds or edits a UniFi Protect system: name, host and port, and either an
// API key or a local account. The key and the password are typed into masked fields only (the
// password can be shown while typing it). Save writes the system catalog, calls `onSave` and asks
// to close with `dismissRequested()`; Cancel only asks to close.
class UniFiProtectSystemEditorView : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize kMinimumSize{480, 460};
    static constexpr QSize kIdealSize{520, 640};

    UniFiProtectSystemEditorView(UniFiProtectSystemCatalog* catalog, std::optional<DiscoveredUniFiProtectSystem> discovered,
                                 std::optional<UniFiProtectSystemRecord> system,
                                 std::function<void(const UniFiProtectSystemRecord&)> onSave, QWidget* parent = nullptr);
    ~UniFiProtectSystemEditorView() override;

    UniFiProtectSystemEditorModel& model() { return *m_model; }
    QString title() const { return m_model->navigationTitle(); }

    // Shows the editor in a window-modal sheet over `parent`.
    static CameraSetupSheet* present(QWidget* parent, UniFiProtectSystemCatalog* catalog,
                                     std::optional<DiscoveredUniFiProtectSystem> discovered,
                                     std::optional<UniFiProtectSystemRecord> system,
                                     std::function<void(const UniFiProtectSystemRecord&)> onSave);

Q_SIGNALS:
    void dismissRequested();

private:
    void refresh();
    void styleSegments();
    static QLineEdit* addField(QBoxLayout* into, const QString& title, const QString& objectName);

    UniFiProtectSystemEditorModel* m_model = nullptr;
    WorkspaceButton* m_save = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_host = nullptr;
    QLineEdit* m_port = nullptr;
    QLineEdit* m_apiKey = nullptr;
    QLineEdit* m_username = nullptr;
    QLineEdit* m_password = nullptr;
    QWidget* m_apiKeyRows = nullptr;
    QWidget* m_accountRows = nullptr;
    QButtonGroup* m_signIn = nullptr;
    CameraSetupSection* m_authentication = nullptr;
    CameraSetupLabel* m_error = nullptr;
    CameraSetupPage* m_page = nullptr;
    // The save error last shown: a new one is scrolled into view.
    std::optional<QString> m_shownSaveError;
};

} // namespace orlentis
