#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QStackedWidget;

namespace orlentis {

class DesignLabel;
class EnterpriseAccountSection;
class WorkspaceButton;

// The sheet of a deployment export: the warning that the files carry secrets, the address from
// which managed devices download the configuration, and the result. Its step, address and error
// are the section's; it has no cancel button of its own (Escape closes it).
class EnterpriseExportSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaximumWidth = 520;

    explicit EnterpriseExportSheet(EnterpriseAccountSection& section);

    // Shows the section's step, address and error.
    void update();

    QStackedWidget* steps() const { return m_steps; }
    WorkspaceButton* warningContinue() const { return m_warningContinue; }
    QLineEdit* urlField() const { return m_urlField; }
    DesignLabel* urlError() const { return m_urlError; }
    WorkspaceButton* urlContinue() const { return m_urlContinue; }
    DesignLabel* resultMessage() const { return m_resultMessage; }
    QLabel* resultURL() const { return m_resultURL; }
    WorkspaceButton* doneButton() const { return m_done; }

private:
    EnterpriseAccountSection& m_section;
    QStackedWidget* m_steps = nullptr;
    QWidget* m_warning = nullptr;
    QWidget* m_url = nullptr;
    QWidget* m_result = nullptr;
    WorkspaceButton* m_warningContinue = nullptr;
    QLineEdit* m_urlField = nullptr;
    DesignLabel* m_urlError = nullptr;
    WorkspaceButton* m_urlContinue = nullptr;
    DesignLabel* m_resultMessage = nullptr;
    QLabel* m_resultURL = nullptr;
    WorkspaceButton* m_done = nullptr;
};

} // namespace orlentis
