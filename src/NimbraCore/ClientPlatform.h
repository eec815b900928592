#pragma once

#include "NimbraCore/Json.h"

#include <QHash>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace nimbra {

// The operating-system family of the client, stored as its raw text. This program sends `linux`.
// (`linux` is only a macro in GNU dialect modes; the project builds in strict ISO mode.)
enum class ClientPlatform { macos, ios, tvos, visionos, linux };

QString rawValue(ClientPlatform platform);
// Exactly the raw texts, case-sensitive.
std::optional<ClientPlatform> clientPlatformFromRawValue(QStringView text);

QJsonValue clientPlatformToJson(ClientPlatform platform);
json::Decoded<ClientPlatform> clientPlatformFromJson(const QJsonValue& value);

inline size_t qHash(ClientPlatform platform, size_t seed = 0) { return qHash(rawValue(platform), seed); }

} // namespace nimbra
