#include "OrlentisDesign/SettingsRowButton.h"

#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/ContinuousShape.h"
#include "OrlentisDesign/LibraryPalette.h"
#include "OrlentisDesign/SettingsMetrics.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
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
    m_chosen = chosen;
    m_settingChosen = true;
    setCheckable(true);
    // Off while it is set: an exclusive button that is checked cannot be unchecked.
    setAutoExclusive(false);
    setChecked(chosen);
    setAutoExclusive(true);
    m_settingChosen = false;
}

void SettingsRowButton::checkStateSet()
{
    // A row the owner did not choose, checked by assistive technology: the owner is asked with a
    // click, from the event loop (the toggle is still running). The row the exclusivity unchecks
    // meanwhile waits for the owner's answer.
    if (m_settingChosen || !isChecked() || m_chosen)
        return;
    QMetaObject::invokeMethod(this, [this] {
        if (!isChecked() || m_chosen)
            return;
        m_settingChosen = true;
        setAutoExclusive(false);
        setChecked(false);
        setAutoExclusive(true);
        m_settingChosen = false;
        click();
    }, Qt::QueuedConnection);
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

void SettingsRowButton::keyPressEvent(QKeyEvent* event)
{
    // A row of choices is picked with Return as with Space: picking it is what the sheet is for,
    // not a choice left for the sheet's Done.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (isCheckable() && plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        event->accept();
        if (!event->isAutoRepeat() && isEnabled())
            click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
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
