#include "OrlentisDesign/ClusterBackspace.h"

#include "NimbraCore/ProcessWide.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QTextBoundaryFinder>

namespace orlentis {

ClusterBackspace& ClusterBackspace::shared()
{
    static auto* filter = new nimbra::ProcessWide<ClusterBackspace>([] { return nimbra::neverDeleted(new ClusterBackspace); });
    return **filter;
}

void ClusterBackspace::guard(QWidget& widget)
{
    if (qobject_cast<QLineEdit*>(&widget))
        widget.installEventFilter(&shared());
}

void ClusterBackspace::unguard(QWidget& widget)
{
    widget.removeEventFilter(&shared());
}

bool ClusterBackspace::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Backspace || (key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)))
        return false;
    auto* field = qobject_cast<QLineEdit*>(watched);
    if (!field || field->isReadOnly() || field->hasSelectedText() || field->cursorPosition() <= 0)
        return false;
    const QString text = field->text();
    const int cursor = field->cursorPosition();
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    clusters.setPosition(cursor);
    const qsizetype start = clusters.toPreviousBoundary();
    if (start < 0 || cursor - start <= 1)
        return false;
    // The cluster selected, the field's own Backspace removes it: one edit, undone as one, and
    // announced as the person's (textEdited) like any other key.
    field->setSelection(int(start), int(cursor - start));
    return false;
}

} // namespace orlentis
