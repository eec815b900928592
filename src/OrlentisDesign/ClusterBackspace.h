#pragma once

#include <QObject>

class QWidget;

namespace orlentis {

// Backspace in a one-line field takes away the whole character a person sees before the cursor:
// a flag (two regional indicators), an emoji joined with zero-width joiners, a letter with its
// combining accent. Qt takes one code point, which leaves half a flag showing as a lone letter
// box. `DesignStyle` guards every line edit it polishes, so the application and the galleries
// need nothing more. Main thread only.
class ClusterBackspace final : public QObject {
public:
    static void guard(QWidget& widget);
    static void unguard(QWidget& widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static ClusterBackspace& shared();
};

} // namespace orlentis
