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
// the comparison, the value type and the value. Every edit goes to `onChange` at once; the owner
// rebuilds the editor from the event loop when `structureKey` changes, else calls `update`.
class CameraEventConditionEditor final : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(const CameraEventCondition&)> onChange;
        std::function<void()> onRemove;
        // "Enter a field path": the owner keeps the flag across rebuilds.
        std::function<void()> onShowPath;
    };

    CameraEventConditionEditor(const CameraEventCondition& condition, const QStringList& fieldPaths, bool showPath,
                               Callbacks callbacks, QWidget* parent = nullptr);

    // What decides which controls the editor has.
    static QString structureKey(const CameraEventCondition& condition, const QStringList& fieldPaths, bool showPath);
    // Shows a changed condition in the controls it has.
    void update(const CameraEventCondition& condition);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void edit(const std::function<void(CameraEventCondition&)>& change);

    CameraEventCondition m_condition;
    Callbacks m_callbacks;
    QComboBox* m_pathPicker = nullptr;
    QLineEdit* m_pathField = nullptr;
    QComboBox* m_comparison = nullptr;
    QComboBox* m_valueType = nullptr;
    ToggleSwitch* m_toggle = nullptr;
    QLineEdit* m_number = nullptr;
    QLineEdit* m_text = nullptr;
};

} // namespace orlentis
