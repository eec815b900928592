#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>

#include <optional>

namespace orlentis::UniFiProtectRealtimeParser {

// Largest inflated action payload we read; a console's action frames are a few hundred bytes.
inline constexpr qsizetype kMaximumInflatedPayload = 1024 * 1024;

// The payload of the action frame that starts a realtime message: header 1 (action), 1 (JSON),
// flag 0 (plain) or 1 (deflated, inflated here within kMaximumInflatedPayload), one unread
// byte, a big-endian size of at least 1 that fits the message.
std::optional<QByteArray> actionPayload(QByteArrayView message);

// An event packet ("add" or "update" of modelKey "event"; either frame plain or deflated) as the
// integration events feed words it: {"type": action, "item": data with "id" and "device"}.
std::optional<QByteArray> eventMessage(QByteArrayView message);

// A camera packet ("add", "update", "remove" or "delete") as the integration devices feed words it:
// {"type": action ("remove" for both removals), "item": {"id", "modelKey": "camera", fields}}, with
// only the fields both feeds carry (`deviceFields`). An update with none of them (statistics,
// motion flags: many a second) is none.
std::optional<QByteArray> deviceMessage(QByteArrayView message);

// A camera object reduced to the fields the devices feed carries too.
QJsonObject deviceFields(const QJsonObject& camera);

// True only for a camera or NVR "add", "update", "remove" or "delete".
bool isConfigurationChange(QByteArrayView message);

// The action word of a configuration change ("add", "update", ...), else none.
std::optional<QString> configurationAction(QByteArrayView message);

} // namespace orlentis::UniFiProtectRealtimeParser
