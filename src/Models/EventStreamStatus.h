#pragma once

#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace orlentis {

// The state of one event stream, for views and the event coordinator; never stored.
struct EventStreamStatus {
    enum class State { connecting, connected, reconnecting, stopped, failed, gap };

    State state = State::connecting;
    QString message;
    std::vector<QUuid> cameraIDs;

    bool operator==(const EventStreamStatus&) const = default;
};

QString rawValue(EventStreamStatus::State state);
std::optional<EventStreamStatus::State> eventStreamStateFromRawValue(QStringView text);

} // namespace orlentis
