#pragma once

#include "OrlentisEditorUI/EditorSection.h"

#include <QPointer>

namespace orlentis {

class CameraEditorModel;
class DesignLabel;
class EditorTextField;

// The "Camera name" section: one field bound to the editor's name, and why the name cannot be
// saved while it cannot.
class CameraNameSection : public EditorSection {
    Q_OBJECT

public:
    explicit CameraNameSection(CameraEditorModel& model, QWidget* parent = nullptr);

    void refresh();
    EditorTextField* nameField() const { return m_name; }
    DesignLabel* nameProblemNote() const { return m_problem; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<CameraEditorModel> m_model;
    EditorTextField* m_name;
    DesignLabel* m_problem;
};

} // namespace orlentis
