#pragma once

#include "Models/PTZKeyState.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>

class QKeyEvent;

namespace orlentis {

class CameraPTZController;

// Steers the PTZ controller its host names with the arrow keys (pan, tilt) and +/= and -/_ (zoom)
// while the PTZ controls show, in the window of `view`, where the focus is on what the host lets
// steer (the picture and the pad; by default anything inside `view`, or no control at all). Used
// keys are swallowed; Ctrl combinations and keys for any other control (a slider, a text input)
// pass on to it. Never logs a key.
//
// X11 sends a held key as auto-repeat release/press pairs, marked only when the next press is
// already queued: repeats are swallowed without a call, and a real release is held back briefly
// so an unmarked pair does not stop and restart the camera. Any release of a PTZ key anywhere in
// the application (a popup can take it) also releases it; the window losing activation releases
// every held key.
class PTZKeyboardCapture : public QObject {
    Q_OBJECT

public:
    static constexpr int kReleaseDebounceMilliseconds = 40;

    using Target = std::function<CameraPTZController*()>;
    // Whether the keys steer while `focused` (never null) holds the focus in the view's window.
    using SteersFrom = std::function<bool(const QWidget* focused)>;

    PTZKeyboardCapture(QWidget* view, Target target, QObject* parent = nullptr);
    ~PTZKeyboardCapture() override;

    void setTarget(Target target) { m_target = std::move(target); }
    void setSteersFrom(SteersFrom steersFrom) { m_steersFrom = std::move(steersFrom); }

    static std::optional<PTZKeyState::Key> ptzKey(const QKeyEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool handleKey(QWidget* receiver, QKeyEvent* event);
    void releaseNow(PTZKeyState::Key key);
    static bool isTextInput(const QWidget* widget);
    bool steersFromFocus() const;

    QPointer<QWidget> m_view;
    Target m_target;
    SteersFrom m_steersFrom;
    std::map<PTZKeyState::Key, QTimer*> m_pendingReleases;
};

} // namespace orlentis
