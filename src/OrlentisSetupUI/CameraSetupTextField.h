#pragma once

#include <QLineEdit>
#include <QString>

namespace orlentis {

// The text fields of the setup pages: a rounded border that takes the tint while focused.
class CameraSetupTextField {
public:
    CameraSetupTextField() = delete;
    // A field with a placeholder (also its accessible name when it has no label of its own).
    static QLineEdit* make(const QString& placeholder, QWidget* parent = nullptr);
    static void style(QLineEdit* field);
};

} // namespace orlentis
