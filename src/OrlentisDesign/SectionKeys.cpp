#include "OrlentisDesign/SectionKeys.h"

#include "OrlentisDesign/FocusKeeping.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

namespace orlentis {

namespace {

constexpr const char* kSectionKeysObjectName = "orlentis.sectionKeys";

bool isSingleLineField(const QWidget* widget)
{
    if (const auto* line = qobject_cast<const QLineEdit*>(widget))
        return !line->isReadOnly();
    if (qobject_cast<const QAbstractSpinBox*>(widget))
        return true;
    if (const auto* combo = qobject_cast<const QComboBox*>(widget))
        return combo->isEditable();
    return false;
}

class SectionReturn final : public QObject {
public:
    SectionReturn(QWidget& section, QAbstractButton* action)
        : QObject(&section)
        , m_action(action)
    {
        setObjectName(QString::fromLatin1(kSectionKeysObjectName));
        section.installEventFilter(this);
    }

    void setAction(QAbstractButton* action) { m_action = action; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != parent() || event->type() != QEvent::KeyPress)
            return false;
        auto& key = static_cast<QKeyEvent&>(*event);
        const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
        if ((key.key() != Qt::Key_Return && key.key() != Qt::Key_Enter) || modifiers != Qt::NoModifier)
            return false;
        auto* section = static_cast<QWidget*>(parent());
        QWidget* focus = QApplication::focusWidget();
        if (!focus || (focus != section && !section->isAncestorOf(focus)) || !isSingleLineField(focus))
            return false;
        // Connect only where the page's kind offers it: elsewhere the page's Return answers.
        if (m_action && !m_action->isVisible())
            return false;
        key.accept();
        if (key.isAutoRepeat() || !m_action || !m_action->isEnabled() || isOffKeepingFocus(m_action))
            return true;
        // The press may close the section and free this object: nothing is touched after it.
        QPointer<QAbstractButton> action = m_action;
        action->click();
        return true;
    }

private:
    QPointer<QAbstractButton> m_action;
};

} // namespace

void SectionKeys::install(QWidget& section, QAbstractButton* action)
{
    if (auto* existing = section.findChild<SectionReturn*>(QString::fromLatin1(kSectionKeysObjectName),
                                                           Qt::FindDirectChildrenOnly)) {
        existing->setAction(action);
        return;
    }
    new SectionReturn(section, action);
}

} // namespace orlentis
