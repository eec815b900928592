#include "OrlentisDesign/DesignLabel.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QEvent>

namespace orlentis {

namespace {

// A label that reads as a heading; its name is its text.
class HeadingAccessible : public QAccessibleWidget {
public:
    explicit HeadingAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::Heading)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) {
            const auto* label = static_cast<const QLabel*>(widget());
            return label->accessibleName().isEmpty() ? label->text() : label->accessibleName();
        }
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* headingFactory(const QString&, QObject* object)
{
    if (object && object->isWidgetType() && qobject_cast<DesignLabel*>(object) && object->property("orlentisHeading").toBool())
        return new HeadingAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

DesignLabel::DesignLabel(const QString& text, TextStyle style, QWidget* parent)
    : QLabel(parent)
    , m_style(style)
{
    setTextFormat(Qt::PlainText);
    // Inside a button the inherited role would be ButtonText; the label always draws its own colour.
    setForegroundRole(QPalette::WindowText);
    setText(text);
    // Queued: on a font change Qt updates the widgets' fonts after the application hears of it.
    connect(&Appearance::shared(), &Appearance::changed, this, &DesignLabel::restyle, Qt::QueuedConnection);
    restyle();
}

void DesignLabel::setTextStyle(TextStyle style, std::optional<QFont::Weight> weight)
{
    m_style = style;
    m_weight = weight;
    restyle();
}

void DesignLabel::setForeground(Foreground level)
{
    m_level = level;
    m_color.reset();
    restyle();
}

void DesignLabel::setColor(std::optional<QColor> color)
{
    m_color = color;
    restyle();
}

void DesignLabel::setMonospaced(bool monospaced)
{
    m_monospaced = monospaced;
    restyle();
}

void DesignLabel::setHeading(bool heading)
{
    static const bool installed = [] {
        QAccessible::installFactory(headingFactory);
        return true;
    }();
    Q_UNUSED(installed);
    setProperty("orlentisHeading", heading);
    // An interface made before the mark keeps its old role: drop it so the next query asks again.
    if (QAccessibleInterface* existing = QAccessible::queryAccessibleInterface(this);
        existing && (existing->role() == QAccessible::Heading) != heading)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(existing));
}

void DesignLabel::setWrapping(bool wrap)
{
    setWordWrap(wrap);
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(wrap);
    policy.setVerticalPolicy(QSizePolicy::Preferred);
    setSizePolicy(policy);
}

QSize DesignLabel::sizeHint() const
{
    if (!wordWrap())
        return QLabel::sizeHint();
    int widest = 0;
    for (const QString& line : text().split(QLatin1Char('\n')))
        widest = std::max(widest, Appearance::textWidth(font(), line));
    widest += 2 * margin();
    return {widest, heightForWidth(std::max(widest, 1))};
}

QSize DesignLabel::minimumSizeHint() const
{
    const QSize base = QLabel::minimumSizeHint();
    if (!wordWrap())
        return base;
    return {base.width(), fontMetrics().height() + 2 * margin()};
}

void DesignLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::FontChange)
        restyle();
}

void DesignLabel::restyle()
{
    if (m_restyling)
        return;
    m_restyling = true;
    const QFont base = parentWidget() ? parentWidget()->font() : QApplication::font();
    // The style is the whole font: a font set from outside is replaced here on the next change.
    QFont styled = Appearance::font(m_style, base, m_weight);
    if (m_monospaced)
        styled = Appearance::monospaced(styled);
    if (font() != styled)
        setFont(styled);
    QPalette p = palette();
    const QColor color = m_color.value_or(Appearance::shared().foreground(m_level));
    if (p.color(QPalette::WindowText) != color) {
        p.setColor(QPalette::WindowText, color);
        p.setColor(QPalette::Text, color);
        setPalette(p);
    }
    m_restyling = false;
}

} // namespace orlentis
