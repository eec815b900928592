#include "OrlentisDesign/DesignAlert.h"

#include "OrlentisDesign/Appearance.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

namespace orlentis::DesignAlert {

namespace {

constexpr const char* kDestructiveProperty = "orlentisDestructive";

int textWidth(const QFont& font, const QString& text)
{
    const QFontMetrics metrics(font);
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

} // namespace

void markDestructive(QAbstractButton& button)
{
    button.setProperty(kDestructiveProperty, true);
    QPalette palette = button.palette();
    const QColor red = Appearance::shared().systemRed();
    for (const auto group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, QPalette::ButtonText, red);
    button.setPalette(palette);
}

bool isDestructive(const QAbstractButton& button)
{
    return button.property(kDestructiveProperty).toBool();
}

QMessageBox* create(QWidget& parent, const QString& objectName, const QString& title, const QString& message)
{
    auto* box = new QMessageBox(&parent);
    box->setObjectName(objectName);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setTextFormat(Qt::PlainText);
    box->setText(title);
    box->setInformativeText(message);
    for (QLabel* label : box->findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);
    return box;
}

void style(QMessageBox& alert)
{
    alert.setIcon(QMessageBox::NoIcon);
    alert.setTextFormat(Qt::PlainText);
    QAbstractButton* cancel = nullptr;
    int buttonsWidth = 0;
    for (QAbstractButton* button : alert.buttons()) {
        button->setIcon(QIcon());
        const QMessageBox::ButtonRole role = alert.buttonRole(button);
        if (role == QMessageBox::DestructiveRole)
            markDestructive(*button);
        if (role == QMessageBox::RejectRole && !cancel)
            cancel = button;
        buttonsWidth += button->sizeHint().width() + 12;
    }
    // A choice that destroys waits for a deliberate press: Return and Escape both cancel.
    if (auto* push = qobject_cast<QPushButton*>(cancel)) {
        alert.setDefaultButton(push);
        alert.setEscapeButton(push);
    }
    if (auto* title = alert.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        const int wanted = std::max({textWidth(bold, alert.text()), textWidth(alert.font(), alert.informativeText()),
                                     buttonsWidth});
        title->setMinimumWidth(std::clamp(wanted, kMinimumTextWidth, kMaximumTextWidth));
        title->setWordWrap(true);
    }
    if (auto* message = alert.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        message->setTextFormat(Qt::PlainText);
    // The alert's own button box, as any styled box: no focus proxy read as a focused panel.
    if (auto* box = alert.findChild<QDialogButtonBox*>())
        box->setFocusProxy(nullptr);
}

void style(QDialogButtonBox& buttons)
{
    bool hasDefault = false;
    QPushButton* cancel = nullptr;
    for (QAbstractButton* button : buttons.buttons()) {
        button->setIcon(QIcon());
        if (buttons.buttonRole(button) == QDialogButtonBox::DestructiveRole)
            markDestructive(*button);
        if (auto* push = qobject_cast<QPushButton*>(button)) {
            hasDefault = hasDefault || push->isDefault();
            if (buttons.buttonRole(button) == QDialogButtonBox::RejectRole && !cancel)
                cancel = push;
        }
    }
    if (cancel && !hasDefault)
        cancel->setDefault(true);
    // Qt makes the box the focus proxy of its first accept button, so a screen reader met an
    // unnamed panel reported as focused beside the button that is. The buttons take the focus
    // themselves.
    buttons.setFocusProxy(nullptr);
}

QMessageBox* openDiscardQuestion(QWidget& parent, const DiscardQuestion& texts, std::function<void(bool)> answer)
{
    QMessageBox* box = create(parent, texts.objectName, texts.title, texts.message);
    QPushButton* keep = box->addButton(texts.keepText, QMessageBox::RejectRole);
    QPushButton* discard = box->addButton(texts.discardText, QMessageBox::DestructiveRole);
    keep->setObjectName(texts.keepObjectName);
    discard->setObjectName(texts.discardObjectName);
    box->setDefaultButton(keep);
    box->setEscapeButton(keep);
    markDestructive(*discard);
    style(*box);
    QObject::connect(box, &QMessageBox::finished, &parent, [&parent, box, discard, answer = std::move(answer)] {
        const bool discarding = box->clickedButton() == discard;
        QTimer::singleShot(0, &parent, [answer, discarding] { answer(discarding); });
    });
    box->open();
    return box;
}

} // namespace orlentis::DesignAlert
