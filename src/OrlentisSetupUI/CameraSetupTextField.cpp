#include "OrlentisSetupUI/CameraSetupTextField.h"

namespace orlentis {

QLineEdit* CameraSetupTextField::make(const QString& placeholder, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setPlaceholderText(placeholder);
    field->setAccessibleName(placeholder);
    style(field);
    return field;
}

void CameraSetupTextField::style(QLineEdit* field)
{
    field->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid palette(mid); border-radius: 6px; padding: 4px 7px;"
                                        " background: palette(base); }"
                                        " QLineEdit:focus { border: 1px solid palette(highlight); }"
                                        " QLineEdit:disabled { color: palette(mid); }"));
}

} // namespace orlentis
