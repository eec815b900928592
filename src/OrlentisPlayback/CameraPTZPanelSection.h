#pragma once

#include "Models/PTZSpeeds.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QSlider;

namespace orlentis {

class CameraPTZController;
class ToggleSwitch;

// The PTZ block of the control panel: the "Pan, Tilt and Zoom" switch, a status line and, while
// PTZ is on and available, the three speed sliders. Absent when the policy forbids PTZ or the
// camera cannot offer it and the mode is off. A changed device certificate shows whatever the
// mode, with the way to trust the new one beside its sentence.
class CameraPTZPanelSection : public QWidget {
    Q_OBJECT

public:
    CameraPTZPanelSection(CameraPTZController& ptz, std::function<void(PTZSpeeds)> onSpeedsChange,
                          QWidget* parent = nullptr);

    static bool showsSection(const CameraPTZController& ptz, bool allowed);
    // The status line, or none; `speeds` is true when the speed sliders follow it.
    static std::optional<QString> statusText(const CameraPTZController& ptz, bool* speeds = nullptr);
    // A speed factor as a whole percentage, halves away from zero; "—" for a factor that is not finite.
    static QString percentText(double factor);
    // Whether the section shows itself now (it may still wait for its panel to be shown).
    bool isPresent() const { return m_present; }

Q_SIGNALS:
    // The section showed or hid itself, so whatever sets it apart can follow.
    void presenceChanged(bool shown);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    QPointer<CameraPTZController> m_ptz;
    std::function<void(PTZSpeeds)> m_onSpeedsChange;
    bool m_allowed;
    bool m_present = true;
    ToggleSwitch* m_switch;
    QLabel* m_status;
    QPushButton* m_trust;
    QWidget* m_speeds;
    QSlider* m_sliders[3];
    QLabel* m_percents[3];
};

} // namespace orlentis
