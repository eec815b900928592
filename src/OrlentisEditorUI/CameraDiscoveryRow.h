#pragma once

#include <QAbstractButton>

namespace orlentis {

// A discovered or listed camera, or the editor's discovery button: an icon tile, the title and
// a detail of at most two lines, and a trailing mark (a check when already added, else a
// chevron). Texts may come from devices; they are drawn as plain text.
class CameraDiscoveryRow : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int kMinimumHeight = 54;
    static constexpr int kTile = 46;
    static constexpr int kSpacing = 14;

    CameraDiscoveryRow(const QString& title, const QString& detail, const QString& symbol, bool added = false,
                       QWidget* parent = nullptr);

    void setContent(const QString& title, const QString& detail, const QString& symbol, bool added = false);
    QString title() const { return text(); }
    QString detail() const { return m_detail; }
    QString symbol() const { return m_symbol; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QFont titleFont() const;
    QFont detailFont() const;
    int textWidth(int width) const;
    QString shownDetail(int width) const;

    QString m_detail;
    QString m_symbol;
    bool m_added = false;
    bool m_hovered = false;
};

} // namespace orlentis
