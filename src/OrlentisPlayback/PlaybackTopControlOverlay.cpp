#include "OrlentisPlayback/PlaybackTopControlOverlay.h"

#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/KeyboardCues.h"


namespace orlentis {

PlaybackTopControlOverlay::PlaybackTopControlOverlay(QWidget* content, bool presented, QWidget* parent)
    : QWidget(parent)
    , m_content(content)
    , m_presented(presented)
    , m_progress(presented ? 1 : 0)
{
    setObjectName(QStringLiteral("playbackTopControls"));
    setAttribute(Qt::WA_TranslucentBackground);
    content->setParent(this);
    // Close to the spring of the design (response 0.24 s, damping 0.85): settles in about a third of a second.
    m_animation.setDuration(340);
    m_animation.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_progress = value.toDouble();
        place();
    });
    place();
}

void PlaybackTopControlOverlay::setPresented(bool presented)
{
    if (presented == m_presented)
        return;
    m_presented = presented;
    m_content->setAttribute(Qt::WA_TransparentForMouseEvents, !presented);
    m_animation.stop();
    if (Appearance::shared().reduceMotion()) {
        m_progress = presented ? 1 : 0;
        place();
        return;
    }
    m_animation.setStartValue(m_progress);
    m_animation.setEndValue(presented ? 1.0 : 0.0);
    m_animation.start();
}

void PlaybackTopControlOverlay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void PlaybackTopControlOverlay::place()
{
    const QSize hint = m_content->sizeHint().boundedTo(size());
    const int y = int(std::lround((1 - m_progress) * kHiddenOffset));
    m_content->setGeometry(width() - hint.width(), y, hint.width(), hint.height());
    const bool shows = m_progress > 0.01;
    if (!shows && m_focusHome && m_content->isVisible()) {
        // The window's own focus widget counts: the window may be inactive behind another one.
        const QWidget* focused = m_content->window()->focusWidget();
        if (focused && (focused == m_content || m_content->isAncestorOf(focused)))
            m_focusHome->setFocus(KeyboardCues::lastPressWasKey() ? Qt::ShortcutFocusReason : Qt::OtherFocusReason);
    }
    m_content->setVisible(shows);
    m_content->setAttribute(Qt::WA_TransparentForMouseEvents, !m_presented);
}

} // namespace orlentis
