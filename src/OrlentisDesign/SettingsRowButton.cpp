#include "OrlentisDesign/SettingsRowButton.h"

#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/ContinuousShape.h"
#include "OrlentisDesign/LibraryPalette.h"
#include "OrlentisDesign/SettingsMetrics.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QVariantAnimation>

namespace orlentis {

namespace {
constexpr int kOutset = SettingsMetrics::highlightOutset;

// A row of choices as assistive technology meets it: a radio button, chosen or not, that a press
// (or a toggle) picks. The row itself stays a plain button: Tab stops on every row and the arrows
// choose nothing, as before; only the owner changes the choice.
class ChoiceRowAccessible final : public QAccessibleWidget {
public:
    explicit ChoiceRowAccessible(SettingsRowButton& row)
        : QAccessibleWidget(&row, QAccessible::RadioButton)
    {
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = row()->isChosen();
        state.pressed = row()->isDown();
        return state;
    }

    QStringList actionNames() const override
    {
        QStringList names;
        if (row()->isEnabled())
            names << pressAction() << toggleAction();
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& actionName) override
    {
        if (actionName == pressAction() || actionName == toggleAction()) {
            if (row()->isEnabled())
                row()->click();
            return;
        }
        QAccessibleWidget::doAction(actionName);
    }

private:
    SettingsRowButton* row() const { return static_cast<SettingsRowButton*>(object()); }
};

QAccessibleInterface* choiceRowFactory(const QString&, QObject* object)
{
    auto* row = qobject_cast<SettingsRowButton*>(object);
    return row && row->isChoice() ? new ChoiceRowAccessible(*row) : nullptr;
}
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
    static const bool installed = [] {
        QAccessible::installFactory(choiceRowFactory);
        return true;
    }();
    Q_UNUSED(installed);
    const bool was = m_choice && m_chosen;
    m_chosen = chosen;
    if (!m_choice) {
        m_choice = true;
        // An interface made before (a plain button's) is dropped: the next query makes the row's.
        if (QAccessibleInterface* existing = QAccessible::queryAccessibleInterface(this);
            existing && !dynamic_cast<ChoiceRowAccessible*>(existing))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(existing));
    }
    if (was != chosen) {
        QAccessible::State changed;
        changed.checked = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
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
