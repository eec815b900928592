#pragma once

#include "OrlentisDesign/ScrollingColumnPage.h"

#include <QWidget>
#include <QString>

class QVBoxLayout;

namespace orlentis {

class DesignLabel;

// The heading of a setup page: the symbol on an indigo tile, the title and the message.
class CameraSetupIntro : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSpacing = 12;
    static constexpr int kVerticalPadding = 4;
    static constexpr int kTileSize = 56;
    static constexpr qreal kTileRadius = 18;
    static constexpr qreal kGlyphSize = 26;

    CameraSetupIntro(const QString& title, const QString& message, const QString& symbol, QWidget* parent = nullptr);

    DesignLabel* titleLabel() const { return m_title; }
    DesignLabel* messageLabel() const { return m_message; }

private:
    DesignLabel* m_title = nullptr;
    DesignLabel* m_message = nullptr;
};

// The scrolling frame of every add-camera page: a column of at most 720 (inset 24 on every side)
// centred in the page, holding the heading and then the page's content, on the library background.
// The page tints its controls indigo.
class CameraSetupPage : public ScrollingColumnPage {
    Q_OBJECT
public:
    static constexpr int kColumnWidth = 720;
    static constexpr int kInset = 24;
    static constexpr int kHeadingSpacing = 20;
    static constexpr int kContentSpacing = 20;

    CameraSetupPage(const QString& title, const QString& message, const QString& symbol, QWidget* parent = nullptr);

    void addWidget(QWidget* widget);
    QVBoxLayout* contentLayout() const { return m_content; }
    CameraSetupIntro* intro() const { return m_intro; }

    // The column's width in a page of `width`: the whole width up to 720.
    static int columnWidthFor(int width) { return std::max(0, std::min(width, kColumnWidth)); }

protected:
    Placement placement() const override;

private:
    QVBoxLayout* m_content = nullptr;
    CameraSetupIntro* m_intro = nullptr;
};

} // namespace orlentis
