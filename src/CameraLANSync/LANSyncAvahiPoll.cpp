#include "CameraLANSync/LANSyncAvahiPoll.h"

#include <QSocketNotifier>
#include <QThreadStorage>
#include <QTimer>

#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>
#include <avahi-common/timeval.h>
#include <avahi-common/watch.h>

#include <sys/time.h>

#include <algorithm>
#include <limits>

// The opaque watch and timeout types of the Avahi poll interface are the implementation's to define.
struct AvahiWatch {
    int fd = -1;
    AvahiWatchEvent wanted = static_cast<AvahiWatchEvent>(0);
    AvahiWatchEvent happened = static_cast<AvahiWatchEvent>(0);
    AvahiWatchCallback callback = nullptr;
    void* userdata = nullptr;
    QSocketNotifier* read = nullptr;
    QSocketNotifier* write = nullptr;
};

struct AvahiTimeout {
    AvahiTimeoutCallback callback = nullptr;
    void* userdata = nullptr;
    QTimer* timer = nullptr;
};

namespace orlentis {
namespace {

void dispatch(AvahiWatch* watch, AvahiWatchEvent event)
{
    watch->happened = event;
    // The callback may free the watch: nothing of it is touched afterwards.
    watch->callback(watch, watch->fd, event, watch->userdata);
}

void applyEvents(AvahiWatch* watch, AvahiWatchEvent events)
{
    watch->wanted = events;
    watch->read->setEnabled(events & AVAHI_WATCH_IN);
    watch->write->setEnabled(events & AVAHI_WATCH_OUT);
}

AvahiWatch* watchNew(const AvahiPoll*, int fd, AvahiWatchEvent events, AvahiWatchCallback callback, void* userdata)
{
    auto* watch = new AvahiWatch;
    watch->fd = fd;
    watch->callback = callback;
    watch->userdata = userdata;
    watch->read = new QSocketNotifier(fd, QSocketNotifier::Read);
    watch->write = new QSocketNotifier(fd, QSocketNotifier::Write);
    QObject::connect(watch->read, &QSocketNotifier::activated, watch->read, [watch] { dispatch(watch, AVAHI_WATCH_IN); });
    QObject::connect(watch->write, &QSocketNotifier::activated, watch->write, [watch] { dispatch(watch, AVAHI_WATCH_OUT); });
    applyEvents(watch, events);
    return watch;
}

void watchUpdate(AvahiWatch* watch, AvahiWatchEvent events)
{
    applyEvents(watch, events);
}

AvahiWatchEvent watchGetEvents(AvahiWatch* watch)
{
    return watch->happened;
}

void watchFree(AvahiWatch* watch)
{
    // Possibly called from inside the notifier's own signal: delete the notifiers later.
    watch->read->setEnabled(false);
    watch->write->setEnabled(false);
    watch->read->deleteLater();
    watch->write->deleteLater();
    delete watch;
}

void arm(AvahiTimeout* timeout, const struct timeval* tv)
{
    timeout->timer->stop();
    if (!tv)
        return;
    // Avahi hands absolute wall-clock times; the timer wants the remaining span.
    const AvahiUsec age = avahi_age(tv); // positive once the time has passed
    const qint64 ms = age >= 0 ? 0 : (-age + 999) / 1000;
    timeout->timer->start(static_cast<int>(std::min<qint64>(ms, std::numeric_limits<int>::max())));
}

AvahiTimeout* timeoutNew(const AvahiPoll*, const struct timeval* tv, AvahiTimeoutCallback callback, void* userdata)
{
    auto* timeout = new AvahiTimeout;
    timeout->callback = callback;
    timeout->userdata = userdata;
    timeout->timer = new QTimer;
    timeout->timer->setSingleShot(true);
    timeout->timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timeout->timer, &QTimer::timeout, timeout->timer, [timeout] {
        timeout->callback(timeout, timeout->userdata);
    });
    arm(timeout, tv);
    return timeout;
}

void timeoutUpdate(AvahiTimeout* timeout, const struct timeval* tv)
{
    arm(timeout, tv);
}

void timeoutFree(AvahiTimeout* timeout)
{
    timeout->timer->stop();
    timeout->timer->deleteLater();
    delete timeout;
}

} // namespace

const AvahiPoll* LANSyncAvahiPoll::forCurrentThread()
{
    static QThreadStorage<AvahiPoll*> polls;
    if (!polls.hasLocalData()) {
        auto* poll = new AvahiPoll{nullptr, watchNew, watchUpdate, watchGetEvents, watchFree,
                                   timeoutNew, timeoutUpdate, timeoutFree};
        polls.setLocalData(poll);
    }
    return polls.localData();
}

QString LANSyncAvahiPoll::describe(int avahiError, const QString& feature)
{
    switch (avahiError) {
    case AVAHI_ERR_NO_DAEMON:
    case AVAHI_ERR_DISCONNECTED:
    case AVAHI_ERR_DBUS_ERROR:
        return feature + QStringLiteral(" needs the Avahi daemon. Start avahi-daemon, then try again.");
    default:
        return QStringLiteral("Avahi: %1.").arg(QString::fromUtf8(avahi_strerror(avahiError)));
    }
}

QMap<QByteArray, QByteArray> LANSyncAvahiPoll::txtDictionary(AvahiStringList* list)
{
    QMap<QByteArray, QByteArray> dictionary;
    for (AvahiStringList* item = list; item; item = avahi_string_list_get_next(item)) {
        char* key = nullptr;
        char* value = nullptr;
        size_t size = 0;
        if (avahi_string_list_get_pair(item, &key, &value, &size) != 0)
            continue;
        const QByteArray name(key);
        // The first of repeated keys counts, as DNS-SD says.
        if (!name.isEmpty() && !dictionary.contains(name))
            dictionary.insert(name, value ? QByteArray(value, static_cast<qsizetype>(size)) : QByteArray());
        avahi_free(key);
        avahi_free(value);
    }
    return dictionary;
}

} // namespace orlentis
