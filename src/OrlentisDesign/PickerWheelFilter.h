#pragma once

#include <QObject>

class QWidget;

namespace orlentis {

// Pickers, spin boxes and sliders take the mouse wheel only while they have focus (from a click or
// the keyboard): a page scrolled with the wheel passes over them without changing a value the
// person never touched. An unfocused picker leaves the wheel to its parents, so the page under it
// scrolls; the wheel no longer gives focus either. `DesignStyle` guards every such widget it
// polishes, so the application and the galleries need nothing more.
class PickerWheelFilter final : public QObject {
public:
    // Combo boxes, spin boxes (date and time editors too) and sliders; not scroll bars.
    static bool isPicker(const QWidget& widget);
    // Installs the one shared filter on a picker and turns wheel focus into click-and-tab focus.
    static void guard(QWidget& widget);
    static void unguard(QWidget& widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static PickerWheelFilter& shared();
};

} // namespace orlentis
