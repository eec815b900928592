#pragma once

#include "Models/CameraEventRule.h"

#include <QStringList>
#include <QWidget>

#include <functional>

class QComboBox;
class QLineEdit;

namespace orlentis {

class DesignLabel;
class ToggleSwitch;

// One field filter of the rule editor: the field path (picked from the samples' paths or typed),
// the comparison, the value type and the value. Every edit goes to `onChange` at once. It holds
// every control it may need and `update` shows and hides them, so nothing a person types into is
// ever replaced: not by a keystroke, not by a new sample.
class CameraEventConditionEditor final : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(const CameraEventCondition&)> onChange;
        std::function<void()> onRemove;
        // "Enter a field path": the owner keeps the flag.
        std::function<void()> onShowPath;
    };

    CameraEventConditionEditor(const CameraEventCondition& condition, const QStringList& fieldPaths, bool showPath,
                               Callbacks callbacks, QWidget* parent = nullptr);

    // Shows the condition, the paths the samples offer and whether the typed path was asked for.
    void update(const CameraEventCondition& condition, const QStringList& fieldPaths, bool showPath);
    QLineEdit* pathField() const { return m_pathField; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void edit(const std::function<void(CameraEventCondition&)>& change);

    CameraEventCondition m_condition;
    Callbacks m_callbacks;
    // Once shown, the typed path stays: samples arriving while it is typed must not take it away.
    bool m_pathFieldShown = false;
    QWidget* m_pathPickerBox = nullptr;
    QComboBox* m_pathPicker = nullptr;
    QWidget* m_pathFieldBox = nullptr;
    QLineEdit* m_pathField = nullptr;
    QWidget* m_enterPath = nullptr;
    QComboBox* m_comparison = nullptr;
    QWidget* m_valueTypeBox = nullptr;
    QComboBox* m_valueType = nullptr;
    QWidget* m_toggleRow = nullptr;
    ToggleSwitch* m_toggle = nullptr;
    QWidget* m_numberBox = nullptr;
    QLineEdit* m_number = nullptr;
    QWidget* m_nullNote = nullptr;
    QWidget* m_textBox = nullptr;
    QLineEdit* m_text = nullptr;
};

} // namespace orlentis
