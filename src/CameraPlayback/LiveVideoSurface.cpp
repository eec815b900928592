#include "CameraPlayback/LiveVideoSurface.h"

#include "CameraPlayback/LivePlaybackViewModel.h"

#include <QVBoxLayout>

namespace orlentis {

LiveVideoSurface::LiveVideoSurface(LivePlaybackViewModel& viewModel, const CameraOrientation& orientation,
                                   bool displayEnabled, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(&viewModel)
    , m_displayView(new LiveVideoDisplayView(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_displayView);
    m_displayView->setOrientation(orientation);
    m_displayView->mediaRenderer()->setVideoDisplayEnabled(displayEnabled);
    QPointer<LivePlaybackViewModel> target(&viewModel);
    m_displayView->setDisplayEventHandler([target](const LiveVideoDisplayEvent& event) {
        if (target)
            target->handleDisplayEvent(event);
    });
    viewModel.attachRenderer(m_displayView->mediaRenderer());
}

void LiveVideoSurface::reattach()
{
    if (m_viewModel)
        m_viewModel->attachRenderer(m_displayView->mediaRenderer());
}

LiveVideoSurface::~LiveVideoSurface()
{
    if (m_viewModel)
        m_viewModel->detachRenderer(m_displayView->mediaRenderer());
    m_displayView->prepareForSessionEnd(QStringLiteral("video surface removed"));
}

void LiveVideoSurface::update(const CameraOrientation& orientation, bool displayEnabled)
{
    m_displayView->setOrientation(orientation);
    m_displayView->mediaRenderer()->setVideoDisplayEnabled(displayEnabled);
}

} // namespace orlentis
