#pragma once

#include "OrlentisAutomationUI/AutomationSectionContext.h"

#include "OrlentisDesign/WorkspacePage.h"

class QVBoxLayout;

namespace orlentis {

// A section's page: a workspace page whose header stays while its body is drawn again from the
// catalog (`refresh`), so a search field keeps its focus and caret while the lists change.
class AutomationSectionPage : public WorkspacePage {
    Q_OBJECT
public:
    explicit AutomationSectionPage(AutomationSectionContext context, QWidget* parent = nullptr);

    // Draws the body again from the catalog and the given inputs.
    void refresh(const AutomationSectionContext& context);
    QWidget* body() const { return m_body; }

protected:
    // Fills an empty body.
    virtual void fillBody(QVBoxLayout* body) = 0;
    const AutomationSectionContext& context() const { return m_context; }
    void finishHeader();

private:
    AutomationSectionContext m_context;
    QWidget* m_body = nullptr;
};

} // namespace orlentis
