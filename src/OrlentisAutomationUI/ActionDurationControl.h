#pragma once

#include "OrlentisAutomation/DurationLadder.h"

#include <QWidget>

#include <cstdint>

class QComboBox;
class QLineEdit;
class QSlider;

namespace orlentis {

class DesignLabel;
class WorkspaceButton;

// A whole number of seconds set on the ladder of presets or entered exactly in a unit. It writes
// only on the user's moves (`secondsEdited`); `setSeconds` from the owner writes nothing back,
// so an exact 100 s stays 100 s until the slider is moved.
class ActionDurationControl final : public QWidget {
    Q_OBJECT

public:
    ActionDurationControl(const QString& title, bool allowsZero, std::int64_t maximum, QWidget* parent = nullptr);

    void setSeconds(std::int64_t seconds);
    std::int64_t seconds() const { return m_seconds; }
    const DurationLadder& ladder() const { return m_ladder; }

    QSlider* slider() const { return m_slider; }
    QLineEdit* exactField() const { return m_exactField; }
    QComboBox* unitPicker() const { return m_unitPicker; }
    WorkspaceButton* disclosure() const { return m_disclosure; }
    QString valueText() const;

Q_SIGNALS:
    void secondsEdited(std::int64_t seconds);

private:
    void show(std::int64_t seconds);
    void commitExact();
    DurationUnit unit() const;

    QString m_title;
    DurationLadder m_ladder;
    std::int64_t m_seconds = 0;
    DesignLabel* m_value = nullptr;
    QSlider* m_slider = nullptr;
    WorkspaceButton* m_disclosure = nullptr;
    QWidget* m_exactRow = nullptr;
    QLineEdit* m_exactField = nullptr;
    QComboBox* m_unitPicker = nullptr;
};

} // namespace orlentis
