#pragma once

#include "OrlentisDesign/WorkspacePanel.h"

#include <QPointer>

namespace orlentis {
class DesignLabel;
class WorkspaceButton;
} // namespace orlentis

namespace nimbra {

class AccountModel;

// The model's pending alert as a section: its title as the header, its text, and "Dismiss Message",
// which clears it. Hidden while there is none.
class NoticeSection : public orlentis::WorkspacePanel {
    Q_OBJECT
public:
    explicit NoticeSection(AccountModel& model, QWidget* parent = nullptr);

    orlentis::DesignLabel* textLabel() const { return m_text; }
    orlentis::WorkspaceButton* dismissButton() const { return m_dismiss; }

private:
    void refresh();

    QPointer<AccountModel> m_model;
    orlentis::DesignLabel* m_text;
    orlentis::WorkspaceButton* m_dismiss;
};

} // namespace nimbra
