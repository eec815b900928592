#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;

namespace orlentis {

// A labelled password row with a show and hide button. It starts concealed every time it is
// built; the password is never logged and the field asks input methods not to learn it.
class RevealingPasswordField : public QWidget {
    Q_OBJECT

public:
    explicit RevealingPasswordField(const QString& title, QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }
    QLabel* label() const { return m_label; }
    QToolButton* revealButton() const { return m_button; }
    QString text() const;
    void setText(const QString& text);
    bool isRevealed() const { return m_revealed; }
    // The button's press: swaps concealed and shown, keeping the text and, when the field had it,
    // the keyboard focus.
    void toggleRevealed();

private:
    void applyRevealed();

    QLabel* m_label;
    QLineEdit* m_field;
    QToolButton* m_button;
    bool m_revealed = false;
};

} // namespace orlentis
