#pragma once

#include <QObject>

namespace orlentis {

// Tells the thread that made the store that a change of the settings was committed.
class OfflineDefaultsNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    // After every committed change, queued to the notifier's thread (bursts are not merged).
    void changed();
};

} // namespace orlentis
