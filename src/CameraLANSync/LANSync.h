#pragma once

#include <QString>

namespace nimbra {
class NimbraLogger;
}

#include <chrono>
#include <cstdint>

namespace orlentis::LANSync {

// The DNS-SD type receivers advertise and the browser looks for.
inline const QString serviceType = QStringLiteral("_orlentis-sync._tcp");

// Version 2 commits to the sender's key before the receiver reveals its own and sends the
// configuration only after both people compared the codes; version 1 peers are refused.
inline constexpr std::int64_t protocolVersion = 2;

inline constexpr std::int64_t maximumFrameBytes = 25'165'824;
inline constexpr std::int64_t maximumHelloBytes = 16'384;
// A Space name from another device is cut to this many characters before anything uses it.
inline constexpr qsizetype maximumSpaceNameLength = 256;

inline constexpr std::chrono::milliseconds connectTimeout{10'000};
inline constexpr std::chrono::milliseconds exchangeTimeout{15'000};
inline constexpr std::chrono::milliseconds decisionTimeout{300'000};
inline constexpr std::chrono::milliseconds resultTimeout = decisionTimeout + std::chrono::milliseconds(10'000);

// The log category every part of LAN sync writes to.
const nimbra::NimbraLogger& logger();

} // namespace orlentis::LANSync
