#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QStackedLayout;

namespace orlentis {

// What a playback window holds: its content while the item exists, else the "No Longer
// Available" placeholder. It gives the window its title ("Orlentis" when the item is gone) and
// its minimum size, and closes the window when the managed viewer takes the screen over.
class PlaybackWindowContent : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMinimumWidth = 480;
    static constexpr int kMinimumHeight = 270;

    // `showsManagedViewer` is read when the window is first shown; empty means never.
    explicit PlaybackWindowContent(std::function<bool()> showsManagedViewer = {}, QWidget* parent = nullptr);

    // The item's title and content; no title shows the placeholder (and drops the content).
    void setTitle(const std::optional<QString>& title);
    void setContent(QWidget* content);
    // The placeholder's words: "No Longer Available" for an item that left the library, else
    // what it says of an item that was never there.
    void setPlaceholderText(const QString& title, const QString& description);
    static inline const QString kRemovedTitle = QStringLiteral("No Longer Available");
    static inline const QString kRemovedDescription = QStringLiteral("This item was removed from the library.");
    QWidget* content() const { return m_content; }
    QWidget* placeholder() const { return m_placeholder; }
    bool showsPlaceholder() const;
    static QString windowTitle(const std::optional<QString>& title);

    // The managed viewer was switched on or off after the window was first shown.
    void managedViewerChanged(bool showsManagedViewer);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void applyTitle();

    std::function<bool()> m_showsManagedViewer;
    std::optional<QString> m_title;
    QStackedLayout* m_stack;
    QWidget* m_placeholder;
    QPointer<QWidget> m_content;
    bool m_shown = false;
};

} // namespace orlentis
