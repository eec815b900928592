#include "NimbraUI/OurAppRow.h"

#include "NimbraCore/AppPlatform.h"
#include "NimbraUI/OurAppIcon.h"
#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/ContinuousShape.h"
#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/LibraryPalette.h"
#include "OrlentisDesign/WorkspaceButton.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>

namespace nimbra {

using namespace orlentis;

namespace {

constexpr int kButtonSpacing = 10;
constexpr int kBadgePadX = 8;
constexpr int kBadgePadY = 3;

int platformOrder(const QString& raw)
{
    for (std::size_t i = 0; i < kAllAppPlatforms.size(); ++i) {
        if (raw == rawValue(kAllAppPlatforms[i]))
            return int(i);
    }
    return int(kAllAppPlatforms.size());
}

QStringList orderedNames(QStringList platforms)
{
    std::stable_sort(platforms.begin(), platforms.end(),
                     [](const QString& a, const QString& b) { return platformOrder(a) < platformOrder(b); });
    return displayNames(platforms);
}

QCoro::Task<void> fetchIcon(QPointer<OurAppRow> row, AppIconCache* cache, QUrl url,
                            std::function<void(std::optional<AppIcon>)> done)
{
    auto icon = co_await cache->icon(url);
    if (row)
        done(std::move(icon));
}

} // namespace

void paintOurAppCardShadow(QPainter& painter, const QRectF& rect, bool dark)
{
    if (dark)
        return;
    // Black at 0.07, blurred 14, 6 down: rings that fade outwards.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int i = 6; i >= 1; --i) {
        const qreal grow = i * 2.0;
        painter.setBrush(QColor(0, 0, 0, int(0.07 * 255 * (7 - i) / 21.0)));
        painter.drawPath(ContinuousShape::roundedRect(rect.translated(0, 6).adjusted(-grow, -grow, grow, grow),
                                                      OurAppRow::kCornerRadius + grow));
    }
    painter.restore();
}

void paintOurAppCardBackground(QPainter& painter, const QRectF& rect, const std::optional<QImage>& glow, bool dark)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPainterPath shape = ContinuousShape::roundedRect(rect, OurAppRow::kCornerRadius);
    painter.fillPath(shape, LibraryPalette::surface(dark ? ColorScheme::dark : ColorScheme::light));
    painter.setClipPath(shape);
    // The wash fades out towards the bottom.
    QImage wash(rect.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    wash.fill(Qt::transparent);
    {
        QPainter washPainter(&wash);
        washPainter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF area(QPointF(0, 0), rect.size());
        if (glow && !glow->isNull()) {
            washPainter.setOpacity(dark ? 0.45 : 0.32);
            const QSizeF scaled = QSizeF(glow->size()).scaled(area.size(), Qt::KeepAspectRatioByExpanding);
            washPainter.drawImage(QRectF(area.center().x() - scaled.width() / 2, area.center().y() - scaled.height() / 2,
                                         scaled.width(), scaled.height()),
                                  *glow);
        } else {
            QColor tint = LibraryPalette::accent();
            tint.setAlphaF(dark ? 0.2 : 0.1);
            washPainter.fillRect(area, tint);
        }
        washPainter.setOpacity(1);
        washPainter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        QLinearGradient mask(0, 0, 0, area.height());
        mask.setColorAt(0, QColor(0, 0, 0, 255));
        mask.setColorAt(0.45, QColor(0, 0, 0, int(0.35 * 255)));
        mask.setColorAt(1, QColor(0, 0, 0, 0));
        washPainter.fillRect(area, mask);
    }
    painter.drawImage(rect.topLeft(), wash);
    painter.setClipping(false);
    QColor border = Appearance::foreground(Foreground::primary, dark ? ColorScheme::dark : ColorScheme::light, QPalette());
    border.setAlphaF(dark ? 0.12 : 0.07);
    painter.setPen(QPen(border, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(ContinuousShape::roundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), OurAppRow::kCornerRadius - 0.5));
    painter.restore();
}

QString OurAppRow::platformLine(const QStringList& platforms)
{
    QStringList names = orderedNames(platforms);
    for (auto& name : names)
        name.replace(u' ', QChar(0x00A0));
    return names.join(QStringLiteral("\u00A0\u00B7 "));
}

QString OurAppRow::platformAccessibleText(const QStringList& platforms)
{
    return orderedNames(platforms).join(QStringLiteral(", "));
}

QString OurAppRow::hint(const OurAppAction& action)
{
    if (std::holds_alternative<OurAppAction::StoreSheet>(action.kind)
        || std::holds_alternative<OurAppAction::OpenOrShowCode>(action.kind))
        return QStringLiteral("Shows the app in the App Store");
    if (std::holds_alternative<OurAppAction::QRCode>(action.kind))
        return QStringLiteral("Shows a code to scan with your iPhone or iPad");
    if (action.destination == OurAppDestination::website)
        return QStringLiteral("Opens the website");
    return QStringLiteral("Opens ") + action.title();
}

OurAppRow::OurAppRow(PromotedApp app, bool isThisApp, QList<OurAppAction> actions,
                     std::function<void(const OurAppAction&)> perform, AppIconCache* icons, QWidget* parent)
    : QWidget(parent)
    , m_app(std::move(app))
    , m_isThisApp(isThisApp)
    , m_actions(std::move(actions))
    , m_perform(std::move(perform))
    , m_iconCache(icons ? icons : &AppIconCache::shared())
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    m_icon = new OurAppIcon(icon() ? std::optional<QImage>(icon()->image) : std::nullopt, m_app.name, this);
    m_name = new DesignLabel(m_app.name, TextStyle::title3, this);
    m_name->setTextStyle(TextStyle::title3, QFont::DemiBold);
    m_name->setWordWrap(true);
    if (!m_app.platforms.isEmpty()) {
        m_platforms = new DesignLabel(platformLine(m_app.platforms), TextStyle::subheadline, this);
        m_platforms->setForeground(Foreground::secondary);
        m_platforms->setWordWrap(true);
        m_platforms->setAccessibleName(platformAccessibleText(m_app.platforms));
    }
    if (m_isThisApp) {
        m_badge = new DesignLabel(QStringLiteral("This app"), TextStyle::caption, this);
        m_badge->setTextStyle(TextStyle::caption, QFont::DemiBold);
        QPalette palette = m_badge->palette();
        palette.setColor(QPalette::WindowText, LibraryPalette::accent());
        m_badge->setPalette(palette);
    }
    if (!m_app.shortDescription.isEmpty()) {
        m_description = new DesignLabel(m_app.shortDescription, TextStyle::body, this);
        m_description->setForeground(Foreground::secondary);
        m_description->setWordWrap(true);
    }
    for (const auto& action : m_actions) {
        const bool primary = action == m_actions.front();
        auto* button = new WorkspaceButton(action.title(), primary ? WorkspaceButtonRole::prominent : WorkspaceButtonRole::standard,
                                           this);
        button->setControlSize(ControlSize::large);
        button->setTitleWeight(QFont::Medium);
        button->setAccessibleDescription(hint(action));
        connect(button, &QPushButton::clicked, this, [this, action] {
            if (m_perform)
                m_perform(action);
        });
        m_buttons.append(button);
    }
    connect(&Appearance::shared(), &Appearance::changed, this, [this] {
        updateGeometry();
        arrange(width(), true);
        update();
    });
}

std::optional<AppIcon> OurAppRow::icon() const
{
    if (m_loadedIcon)
        return m_loadedIcon;
    if (m_app.iconURL)
        return m_iconCache->cachedIcon(*m_app.iconURL);
    return std::nullopt;
}

void OurAppRow::setRedacted(bool redacted)
{
    m_redacted = redacted;
    m_icon->setRedacted(redacted);
    for (QWidget* label : {static_cast<QWidget*>(m_name), static_cast<QWidget*>(m_platforms),
                           static_cast<QWidget*>(m_badge), static_cast<QWidget*>(m_description)}) {
        if (label)
            label->setVisible(!redacted);
    }
    for (auto* button : m_buttons)
        button->setVisible(!redacted);
    setEnabled(!redacted);
    update();
}

void OurAppRow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    loadIcon();
}

void OurAppRow::loadIcon()
{
    if (m_iconRequested || m_redacted || icon() || !m_app.iconURL)
        return;
    m_iconRequested = true;
    fetchIcon(QPointer<OurAppRow>(this), m_iconCache, *m_app.iconURL, [this](std::optional<AppIcon> loaded) {
        // A failed icon is asked for again the next time the card comes on screen.
        m_iconRequested = false;
        m_loadedIcon = std::move(loaded);
        if (m_loadedIcon)
            m_icon->setImage(m_loadedIcon->image);
        update();
    });
}

QSize OurAppRow::sizeHint() const
{
    return {340, heightForWidth(340)};
}

int OurAppRow::heightForWidth(int width) const
{
    return arrange(width, false);
}

void OurAppRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange(width(), true);
}

int OurAppRow::arrangeButtons(int left, int top, int width, bool apply) const
{
    if (m_buttons.isEmpty())
        return 0;
    const int n = int(m_buttons.size());
    int widest = 0;
    int rowHeight = 0;
    for (auto* button : m_buttons) {
        widest = std::max(widest, button->sizeHint().width());
        rowHeight = std::max(rowHeight, button->sizeHint().height());
    }
    const auto fitsRow = [&](int count) { return count * widest + (count - 1) * kButtonSpacing <= width; };
    const auto placeRow = [&](int first, int count, int y) {
        if (!apply)
            return;
        const qreal each = (width - (count - 1) * kButtonSpacing) / qreal(count);
        for (int i = 0; i < count; ++i) {
            const int x0 = left + int(std::round(i * (each + kButtonSpacing)));
            const int x1 = left + int(std::round(i * (each + kButtonSpacing) + each));
            m_buttons[first + i]->setGeometry(x0, y, x1 - x0, rowHeight);
        }
    };
    if (fitsRow(n)) {
        placeRow(0, n, top);
        return rowHeight;
    }
    if (n > 1 && fitsRow(n - 1)) {
        placeRow(0, 1, top);
        placeRow(1, n - 1, top + rowHeight + kButtonSpacing);
        return 2 * rowHeight + kButtonSpacing;
    }
    for (int i = 0; i < n; ++i)
        placeRow(i, 1, top + i * (rowHeight + kButtonSpacing));
    return n * rowHeight + (n - 1) * kButtonSpacing;
}

int OurAppRow::arrange(int width, bool apply) const
{
    const int inner = std::max(0, width - 2 * kInset);
    const int iconSide = m_icon->sizeHint().width();
    const int iconInset = (iconSide - OurAppIcon::kSide) / 2;
    int badgeWidth = 0;
    QSize badgeSize;
    if (m_badge) {
        badgeSize = m_badge->sizeHint();
        badgeWidth = badgeSize.width() + 2 * kBadgePadX;
    }
    const int titleLeft = kInset + OurAppIcon::kSide + kSpacing;
    const int titleWidth = std::max(40, inner - OurAppIcon::kSide - kSpacing - (badgeWidth ? badgeWidth + kSpacing : 0));
    int titleHeight = m_name->heightForWidth(titleWidth);
    // At most two lines of the name.
    titleHeight = std::min(titleHeight, 2 * m_name->fontMetrics().lineSpacing());
    int y = kInset;
    if (apply) {
        m_icon->setGeometry(kInset - iconInset, kInset - iconInset + 1, iconSide, iconSide);
        m_name->setGeometry(titleLeft, y, titleWidth, titleHeight);
    }
    int blockHeight = titleHeight;
    if (m_platforms) {
        const int h = m_platforms->heightForWidth(titleWidth);
        if (apply)
            m_platforms->setGeometry(titleLeft, y + titleHeight + 4, titleWidth, h);
        blockHeight += 4 + h;
    }
    if (m_badge && apply)
        m_badge->setGeometry(width - kInset - badgeWidth + kBadgePadX, y + kBadgePadY, badgeSize.width(), badgeSize.height());
    y += std::max(blockHeight, OurAppIcon::kSide);
    if (m_description) {
        y += kSpacing;
        const int h = m_description->heightForWidth(inner);
        if (apply)
            m_description->setGeometry(kInset, y, inner, h);
        y += h;
    }
    if (!m_buttons.isEmpty()) {
        y += kSpacing + 2;
        const int needed = arrangeButtons(kInset, 0, inner, false);
        // A card taller than its content keeps its buttons at the bottom.
        const int top = apply ? std::max(y, height() - kInset - needed) : y;
        arrangeButtons(kInset, top, inner, apply);
        y += needed;
    }
    return y + kInset;
}

void OurAppRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const bool dark = Appearance::shared().isDark();
    const auto current = m_redacted ? std::nullopt : icon();
    paintOurAppCardBackground(painter, QRectF(rect()), current ? current->glow : std::nullopt, dark);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_badge && !m_redacted) {
        QColor fill = LibraryPalette::accent();
        fill.setAlphaF(0.15);
        painter.fillPath(ContinuousShape::capsule(QRectF(m_badge->geometry()).adjusted(-kBadgePadX, -kBadgePadY, kBadgePadX, kBadgePadY)),
                         fill);
    }
    if (m_redacted) {
        // Shapes where the texts and buttons will be.
        QColor shape = Appearance::shared().foreground(Foreground::quaternary);
        const auto bar = [&](const QRect& area, qreal fraction) {
            const int lineHeight = std::max(10, fontMetrics().height() - 6);
            for (int top = area.top(); top + lineHeight <= area.bottom() + 2; top += lineHeight + 6) {
                const bool last = top + 2 * (lineHeight + 6) > area.bottom() + 2;
                QRectF line(area.left(), top + 3, area.width() * (last ? fraction : 1.0), lineHeight);
                painter.fillPath(ContinuousShape::roundedRect(line, 4), shape);
            }
        };
        bar(m_name->geometry(), 0.6);
        if (m_platforms)
            bar(m_platforms->geometry(), 0.5);
        if (m_description)
            bar(m_description->geometry(), 0.7);
        for (auto* button : m_buttons)
            painter.fillPath(ContinuousShape::capsule(QRectF(button->geometry())), shape);
    }
}

} // namespace nimbra
