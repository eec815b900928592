#pragma once

#include <QAbstractButton>
#include <QString>
#include <QStringList>

namespace orlentis {

// The row of one discovered camera or service: an icon tile, the title over a detail of at most
// two lines, and a check mark when the camera is already in the library or a chevron otherwise.
// The whole row is the button; title and detail come from peers and are drawn as plain text.
// With keyboard focus the row is drawn in white on the tint.
class CameraDiscoveryRow : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kSpacing = 14;
    static constexpr int kMinimumHeight = 54;
    static constexpr int kTileSize = 46;
    static constexpr qreal kTileRadius = 14;
    static constexpr int kTitleSpacing = 6;
    static constexpr int kDetailLines = 2;
    static inline const QString kAlreadyAdded = QStringLiteral("Already added");

    CameraDiscoveryRow(const QString& title, const QString& detail, const QString& symbol, bool added,
                       QWidget* parent = nullptr);

    QString title() const { return m_title; }
    QString detail() const { return m_detail; }
    QString symbol() const { return m_symbol; }
    bool isAdded() const { return m_added; }
    // "Already added" for a row already in the library, empty otherwise.
    QString accessibilityValue() const { return m_added ? kAlreadyAdded : QString(); }
    QString trailingSymbol() const
    {
        return m_added ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("chevron.right");
    }
    // The detail as drawn at the current width: at most two lines, the last one elided.
    QStringList detailLines() const { return detailLines(width()); }
    bool isDrawnFocused() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QStringList detailLines(int rowWidth) const;
    int textWidth(int rowWidth) const;
    qreal markSize() const;

    QString m_title;
    QString m_detail;
    QString m_symbol;
    bool m_added;
    bool m_keyboardFocus = false;
    bool m_hovered = false;
};

} // namespace orlentis
