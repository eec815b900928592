#pragma once

#include "CameraPlayback/LiveVideoDisplayView.h"
#include "Models/CameraOrientation.h"

#include <QPointer>
#include <QWidget>

namespace orlentis {

class LivePlaybackViewModel;

// Places a display view for a playback: attaches it to the view model when made, keeps its
// orientation and display switch in step, and detaches it and ends its renderer's session when
// removed. Main thread only.
class LiveVideoSurface : public QWidget {
    Q_OBJECT

public:
    LiveVideoSurface(LivePlaybackViewModel& viewModel, const CameraOrientation& orientation, bool displayEnabled,
                     QWidget* parent = nullptr);
    ~LiveVideoSurface() override;

    LiveVideoDisplayView& displayView() { return *m_displayView; }
    void update(const CameraOrientation& orientation, bool displayEnabled);
    // Takes the playback's picture back, after another surface showed it for a while.
    void reattach();

private:
    QPointer<LivePlaybackViewModel> m_viewModel;
    LiveVideoDisplayView* m_displayView;
};

} // namespace orlentis
