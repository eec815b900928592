#pragma once

#include <QString>

struct AvahiPoll;

namespace orlentis {

// Runs the Avahi client library on the calling thread's Qt event loop: file descriptors become
// socket notifiers and timeouts single-shot timers, so every Avahi callback arrives on that thread
// between other events. One per thread; never freed (the clients made on it may outlive any owner).
class LANSyncAvahiPoll {
public:
    static const AvahiPoll* forCurrentThread();

    // The sentence for an Avahi error code; a missing daemon says how to start it.
    static QString describe(int avahiError);
};

} // namespace orlentis
