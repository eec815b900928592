#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

struct AvahiPoll;
struct AvahiStringList;

namespace orlentis {

// Runs the Avahi client library on the calling thread's Qt event loop: file descriptors become
// socket notifiers and timeouts single-shot timers, so every Avahi callback arrives on that thread
// between other events. One per thread; never freed (the clients made on it may outlive any owner).
class LANSyncAvahiPoll {
public:
    static const AvahiPoll* forCurrentThread();

    // The sentence for an Avahi error code; a missing daemon names what needs it (`feature`, such as
    // "LAN Sync") and says how to start it.
    static QString describe(int avahiError, const QString& feature = QStringLiteral("LAN Sync"));
    // A resolved service's TXT record as key/value pairs; the first of repeated keys counts.
    static QMap<QByteArray, QByteArray> txtDictionary(AvahiStringList* list);
};

} // namespace orlentis
