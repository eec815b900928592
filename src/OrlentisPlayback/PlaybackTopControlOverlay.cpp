#include "OrlentisPlayback/PlaybackTopControlOverlay.h"

#include "OrlentisDesign/Appearance.h"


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
    m_content->setVisible(m_progress > 0.01);
    m_content->setAttribute(Qt::WA_TransparentForMouseEvents, !m_presented);
}

} // namespace orlentis
