#include "OrlentisDesign/SettingsRowButton.h"

#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/ChoiceAccessible.h"
#include "OrlentisDesign/ContinuousShape.h"
#include "OrlentisDesign/LibraryPalette.h"
#include "OrlentisDesign/SettingsMetrics.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QVariantAnimation>

namespace orlentis {

namespace {
constexpr int kOutset = SettingsMetrics::highlightOutset;
constexpr int kHoverMilliseconds = 120;
constexpr qreal kDisabledOpacity = 0.45;
} // namespace

SettingsRowButton::SettingsRowButton(QWidget* label, QWidget* parent)
    : QAbstractButton(parent)
    , m_label(label)
{
    setObjectName(QStringLiteral("settingsRowButton"));
    setProperty("orlentisOutset", kOutset);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    // Preferred, not Fixed: a fixed height would cap heightForWidth at the size hint and cut
    // wrapped text.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_label->setParent(this);
    // Clicks anywhere in the row, the label's empty space included, belong to the button.
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_hoverAnimation = new QVariantAnimation(this);
    m_hoverAnimation->setDuration(kHoverMilliseconds);
    m_hoverAnimation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_hoverAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_hoverLevel = v.toReal();
        update();
    });
    connect(this, &QAbstractButton::pressed, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::released, this, qOverload<>(&QWidget::update));
}

void SettingsRowButton::setChosen(bool chosen)
{
    // The row itself stays a plain button: Tab stops on every row and the arrows choose nothing;
    // only the owner changes the choice.
    m_choice = true;
    m_chosen = chosen;
    ChoiceAccessible::setChosen(*this, chosen);
}

qreal SettingsRowButton::highlightOpacity() const
{
    if (isDown())
        return 0.12;
    return isEnabled() ? 0.06 * m_hoverLevel : 0.0;
}

int SettingsRowButton::labelHeight(int width) const
{
    const int inner = std::max(1, width - 2 * kOutset);
    const int hint = m_label->hasHeightForWidth() ? m_label->heightForWidth(inner) : m_label->sizeHint().height();
    return std::max(hint, m_label->minimumHeight());
}

int SettingsRowButton::heightForWidth(int width) const
{
    return std::max(SettingsMetrics::rowMinimumHeight, labelHeight(width) + 2 * SettingsMetrics::rowVerticalInset);
}

QSize SettingsRowButton::sizeHint() const
{
    const int width = m_label->sizeHint().width() + 2 * kOutset;
    return {width, heightForWidth(width)};
}

QSize SettingsRowButton::minimumSizeHint() const
{
    const int width = m_label->minimumSizeHint().width() + 2 * kOutset;
    return {width, SettingsMetrics::rowMinimumHeight};
}

void SettingsRowButton::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    layoutLabel();
}

bool SettingsRowButton::event(QEvent* event)
{
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        layoutLabel();
    }
    return QAbstractButton::event(event);
}

void SettingsRowButton::layoutLabel()
{
    const int h = labelHeight(width());
    m_label->setGeometry(kOutset, (height() - h) / 2, std::max(0, width() - 2 * kOutset), h);
}

void SettingsRowButton::enterEvent(QEnterEvent* event)
{
    setHovered(true);
    QAbstractButton::enterEvent(event);
}

void SettingsRowButton::leaveEvent(QEvent* event)
{
    setHovered(false);
    QAbstractButton::leaveEvent(event);
}

void SettingsRowButton::setHovered(bool hovered)
{
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    m_hoverAnimation->stop();
    const qreal target = hovered ? 1.0 : 0.0;
    if (Appearance::shared().reduceMotion()) {
        m_hoverLevel = target;
        update();
        return;
    }
    m_hoverAnimation->setStartValue(m_hoverLevel);
    m_hoverAnimation->setEndValue(target);
    m_hoverAnimation->start();
}

void SettingsRowButton::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        if (!isEnabled() && !m_disabledEffect) {
            m_disabledEffect = new QGraphicsOpacityEffect(this);
            m_disabledEffect->setOpacity(kDisabledOpacity);
            setGraphicsEffect(m_disabledEffect);
        } else if (isEnabled() && m_disabledEffect) {
            setGraphicsEffect(nullptr);
            m_disabledEffect = nullptr;
        }
        update();
    }
}

void SettingsRowButton::paintEvent(QPaintEvent*)
{
    const qreal opacity = highlightOpacity();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (opacity > 0) {
        QColor fill = LibraryPalette::accent();
        fill.setAlphaF(float(opacity));
        p.fillPath(ContinuousShape::roundedRect(rect(), SettingsMetrics::highlightRadius), fill);
    }
    if (hasFocus()) {
        QColor ring = LibraryPalette::accent();
        ring.setAlphaF(0.5f);
        p.setPen(QPen(ring, 1.5));
        p.drawPath(ContinuousShape::roundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), SettingsMetrics::highlightRadius));
    }
}

} // namespace orlentis
