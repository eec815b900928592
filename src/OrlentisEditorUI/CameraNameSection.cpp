#include "OrlentisEditorUI/CameraNameSection.h"

#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisEditor/CameraEditorModel.h"
#include "OrlentisEditorUI/EditorTextField.h"

#include <QEvent>
#include <QLineEdit>

namespace orlentis {

CameraNameSection::CameraNameSection(CameraEditorModel& model, QWidget* parent)
    : EditorSection(tr("Camera name"), parent)
    , m_model(&model)
    , m_name(new EditorTextField(tr("Name")))
    , m_problem(problemNote(QStringLiteral("camera.nameProblem")))
{
    setObjectName(QStringLiteral("camera.nameSection"));
    m_name->field()->setObjectName(QStringLiteral("camera.name"));
    addRow(m_name);
    addRow(m_problem);
    connect(m_name->field(), &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_model)
            m_model->setName(text);
    });
    m_name->field()->installEventFilter(this);
    refresh();
}

bool CameraNameSection::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_name->field() && m_model) {
        if (event->type() == QEvent::FocusIn)
            m_model->setFocusedField(CameraEditorModel::EditingField::name);
        else if (event->type() == QEvent::FocusOut
                 && m_model->focusedField() == CameraEditorModel::EditingField::name)
            m_model->setFocusedField(std::nullopt);
    }
    return EditorSection::eventFilter(watched, event);
}

void CameraNameSection::refresh()
{
    if (!m_model)
        return;
    if (m_name->text() != m_model->name())
        m_name->setText(m_model->name());
    showProblem(m_problem, m_name->field(), m_model->nameProblem());
}

} // namespace orlentis
