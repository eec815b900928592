#pragma once

#include <QString>

#include <functional>

class QAbstractButton;
class QDialogButtonBox;
class QMessageBox;
class QWidget;

namespace orlentis {

// Alerts and dialog buttons in the kit's look, over Qt's own boxes so keyboard handling and
// accessibility stay Qt's: a bold title and the message under it, no icon (neither the alert's
// warning sign nor the theme's floppy-disk and red-X button icons), Cancel as the default button
// and the Escape button, destructive actions in red, and wide enough that the title and its
// buttons sit on one line each.
namespace DesignAlert {

// The widest an alert grows before its message wraps, and the narrowest it gets.
constexpr int kMinimumTextWidth = 260;
constexpr int kMaximumTextWidth = 420;

// A new alert over `parent`, window-modal and deleted when it closes, its `title` above its
// `message`, both plain text (names in them come from records and peers). Its caller adds
// the buttons, then styles it.
QMessageBox* create(QWidget& parent, const QString& objectName, const QString& title, const QString& message);
// Styles an alert whose buttons were added already. Texts are shown as plain text.
void style(QMessageBox& alert);
// The buttons at the foot of a dialog: no theme icons; a Cancel button answers Escape (QDialog
// does) and keeps Return only when no other button is the default.
void style(QDialogButtonBox& buttons);
// Red text, and a name screen readers announce.
void markDestructive(QAbstractButton& button);
bool isDestructive(const QAbstractButton& button);

// The texts and object names of a "discard changes?" question.
struct DiscardQuestion {
    QString objectName;
    QString title;
    QString message;
    QString keepText;
    QString discardText;
    QString keepObjectName;
    QString discardObjectName;
};
// Opens the question window-modal over parent (deleted on close; Keep is the default and Escape)
// and calls answer(discarding) on a later turn of the event loop, after the alert has gone, so the
// answer may close the page that asked.
QMessageBox* openDiscardQuestion(QWidget& parent, const DiscardQuestion& texts, std::function<void(bool)> answer);

} // namespace DesignAlert

} // namespace orlentis
