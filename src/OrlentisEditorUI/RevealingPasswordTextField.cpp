#include "OrlentisEditorUI/RevealingPasswordTextField.h"

#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/SymbolIcon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>

namespace orlentis {

RevealingPasswordField::RevealingPasswordField(const QString& title, QWidget* parent)
    : QWidget(parent)
    , m_label(new QLabel(title))
    , m_field(new QLineEdit)
    , m_button(new QToolButton)
{
    m_label->setTextFormat(Qt::PlainText);
    m_label->setBuddy(m_field);
    m_field->setAccessibleName(title);
    m_field->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    m_field->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhHiddenText | Qt::ImhNoPredictiveText
                                 | Qt::ImhNoAutoUppercase);
    m_button->setObjectName(QStringLiteral("reveal-password"));
    m_button->setAutoRaise(true);
    m_button->setFocusPolicy(Qt::TabFocus);
    m_button->setIconSize(QSize(20, 20));
    m_button->setFixedSize(24, 24);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(m_label);
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    row->addWidget(m_field, 1);
    row->addWidget(m_button, 0, Qt::AlignVCenter);
    layout->addLayout(row, 1);
    connect(m_button, &QToolButton::clicked, this, &RevealingPasswordField::toggleRevealed);
    connect(&Appearance::shared(), &Appearance::changed, this, &RevealingPasswordField::applyRevealed);
    applyRevealed();
}

QString RevealingPasswordField::text() const
{
    return m_field->text();
}

void RevealingPasswordField::setText(const QString& text)
{
    m_field->setText(text);
}

void RevealingPasswordField::toggleRevealed()
{
    const bool hadFocus = m_field->hasFocus();
    m_revealed = !m_revealed;
    applyRevealed();
    if (hadFocus)
        QTimer::singleShot(0, m_field, [field = m_field] { field->setFocus(Qt::OtherFocusReason); });
}

void RevealingPasswordField::applyRevealed()
{
    m_field->setEchoMode(m_revealed ? QLineEdit::Normal : QLineEdit::Password);
    const QString label = m_revealed ? tr("Hide Password") : tr("Show Password");
    m_button->setAccessibleName(label);
    m_button->setToolTip(label);
    m_button->setIcon(SymbolIcon::icon(m_revealed ? QStringLiteral("eye.slash") : QStringLiteral("eye"),
                                       Appearance::shared().foreground(Foreground::secondary)));
}

} // namespace orlentis
