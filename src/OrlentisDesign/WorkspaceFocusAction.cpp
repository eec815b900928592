#include "OrlentisDesign/WorkspaceFocusAction.h"

#include <QWidget>

namespace orlentis {

namespace {

const char* const kObjectName = "orlentisWorkspaceFocusAction";

class Holder : public QObject {
public:
    Holder(QObject* parent, WorkspaceFocusAction action)
        : QObject(parent)
        , action(std::move(action))
    {
        setObjectName(QLatin1String(kObjectName));
    }
    WorkspaceFocusAction action;
};

Holder* holderOf(const QWidget* widget)
{
    for (QObject* child : widget->children()) {
        if (child->objectName() == QLatin1String(kObjectName))
            return static_cast<Holder*>(child);
    }
    return nullptr;
}

} // namespace

void WorkspaceFocusAction::install(QWidget* host, WorkspaceFocusAction action)
{
    if (Holder* existing = holderOf(host))
        existing->action = std::move(action);
    else
        new Holder(host, std::move(action));
}

WorkspaceFocusAction WorkspaceFocusAction::of(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (Holder* holder = holderOf(w))
            return holder->action;
    }
    return {};
}

void focusWorkspaceContent(const QWidget* pane)
{
    WorkspaceFocusAction::of(pane)();
}

} // namespace orlentis
