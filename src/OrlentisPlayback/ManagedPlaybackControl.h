#pragma once

#include <QObject>

namespace orlentis {

// The managed deployment's order that every playback on screen stops, because its managed viewer
// takes the screen over. Playback views close when it is posted. Main thread only.
class ManagedPlaybackControl : public QObject {
    Q_OBJECT

public:
    // The name observers know the order by.
    static constexpr const char* kMustStopName = "Orlentis.managedPlaybackMustStop";

    static ManagedPlaybackControl& shared();

    void postMustStop() { Q_EMIT mustStop(); }

Q_SIGNALS:
    void mustStop();

private:
    ManagedPlaybackControl() = default;
};

} // namespace orlentis
