#include "OrlentisEditorUI/EditorTextField.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace orlentis {

EditorTextField::EditorTextField(const QString& title, const QString& prompt, QWidget* parent)
    : QWidget(parent)
    , m_label(new QLabel(title))
    , m_field(new QLineEdit)
{
    m_label->setTextFormat(Qt::PlainText);
    m_label->setBuddy(m_field);
    m_field->setAccessibleName(title);
    m_field->setPlaceholderText(prompt);
    m_field->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(m_label);
    layout->addWidget(m_field, 1);
}

QString EditorTextField::text() const
{
    return m_field->text();
}

void EditorTextField::setText(const QString& text)
{
    m_field->setText(text);
}

} // namespace orlentis
