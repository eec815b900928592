#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;

namespace orlentis {

// A labelled one-line text row of an editor form: the title at the leading side, the field at the
// trailing side. The caller owns the text (through `field()`); nothing is validated here.
class EditorTextField : public QWidget {
    Q_OBJECT

public:
    EditorTextField(const QString& title, const QString& prompt = {}, QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }
    QLabel* label() const { return m_label; }
    QString text() const;
    void setText(const QString& text);

private:
    QLabel* m_label;
    QLineEdit* m_field;
};

} // namespace orlentis
