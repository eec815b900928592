#pragma once

#include "NimbraCore/OurAppAction.h"
#include "NimbraCore/PromotedApp.h"
#include "NimbraUI/AppIconCache.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

namespace orlentis {
class DesignLabel;
class WorkspaceButton;
}

namespace nimbra {

class OurAppIcon;

// The card of one application: icon, name, platforms, the "This app" badge, description and the
// offer buttons, on a glass card washed with the icon's glow. Service texts are shown as plain
// text. A redacted card is the loading placeholder: shapes instead of text, no input.
class OurAppRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kInset = 18;
    static constexpr int kSpacing = 14;
    static constexpr qreal kCornerRadius = 18;

    OurAppRow(PromotedApp app, bool isThisApp, QList<OurAppAction> actions, std::function<void(const OurAppAction&)> perform,
              AppIconCache* icons = nullptr, QWidget* parent = nullptr);

    void setRedacted(bool redacted);
    const PromotedApp& app() const { return m_app; }
    QList<orlentis::WorkspaceButton*> buttons() const { return m_buttons; }
    std::optional<AppIcon> icon() const;

    // "iOS · Mac" with no-break spaces inside names, known platforms first; and the spoken form.
    static QString platformLine(const QStringList& platforms);
    static QString platformAccessibleText(const QStringList& platforms);
    static QString hint(const OurAppAction& action);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    int arrange(int width, bool apply) const;
    int arrangeButtons(int left, int top, int width, bool apply) const;
    void loadIcon();

    PromotedApp m_app;
    bool m_isThisApp;
    QList<OurAppAction> m_actions;
    std::function<void(const OurAppAction&)> m_perform;
    AppIconCache* m_iconCache;
    std::optional<AppIcon> m_loadedIcon;
    bool m_redacted = false;
    bool m_iconRequested = false;

    OurAppIcon* m_icon = nullptr;
    orlentis::DesignLabel* m_name = nullptr;
    orlentis::DesignLabel* m_platforms = nullptr;
    orlentis::DesignLabel* m_badge = nullptr;
    orlentis::DesignLabel* m_description = nullptr;
    QList<orlentis::WorkspaceButton*> m_buttons;
};

// The card's background: its fill, the glow (or a tint wash) fading towards the bottom, and the
// hairline. Its soft shadow (light mode only) lies outside the card: the grid paints it.
void paintOurAppCardShadow(QPainter& painter, const QRectF& rect, bool dark);
void paintOurAppCardBackground(QPainter& painter, const QRectF& rect, const std::optional<QImage>& glow, bool dark);

} // namespace nimbra

namespace nimbra {

// A card that only shows an application: no badge, no buttons.
class OtherAppRow : public OurAppRow {
    Q_OBJECT
public:
    explicit OtherAppRow(PromotedApp app, QWidget* parent = nullptr)
        : OurAppRow(std::move(app), false, {}, {}, nullptr, parent)
    {
    }
};

} // namespace nimbra
