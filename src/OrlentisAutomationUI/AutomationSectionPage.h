#pragma once

#include "OrlentisAutomationUI/AutomationSectionContext.h"

#include "OrlentisDesign/WorkspacePage.h"

class QVBoxLayout;

namespace orlentis {

// A section's page: a workspace page whose header stays while the catalog publishes. Its body is
// filled once; `refresh` hands the page the new inputs and lets it update the body (by default,
// a page without controls to type into draws its body again).
class AutomationSectionPage : public WorkspacePage {
    Q_OBJECT
public:
    explicit AutomationSectionPage(AutomationSectionContext context, QWidget* parent = nullptr);

    // Shows the catalog and the given inputs. Never from inside a handler of the body's own widgets:
    // the workspace calls it from the event loop.
    void refresh(const AutomationSectionContext& context);
    QWidget* body() const { return m_body; }

protected:
    // Fills an empty body.
    virtual void fillBody(QVBoxLayout* body) = 0;
    // Shows the current context in the body `fillBody` made. Pages with controls a person types
    // into update their widgets in place here.
    virtual void updateBody();
    const AutomationSectionContext& context() const { return m_context; }
    void finishHeader();

private:
    void rebuildBody();

    AutomationSectionContext m_context;
    QWidget* m_body = nullptr;
};

} // namespace orlentis
