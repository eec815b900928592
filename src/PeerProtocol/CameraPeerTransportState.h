#pragma once

#include <QString>

#include <optional>

namespace orlentis {

// Shared vocabulary: no message of the library carries the operation status yet.
enum class CameraPeerOperationStatus { pending, accepted, rejected, failed, completed };
enum class CameraPeerTransportState { idle, connecting, authenticating, connected, reconnecting, closing, closed, failed };

QString cameraPeerOperationStatusText(CameraPeerOperationStatus status);
std::optional<CameraPeerOperationStatus> cameraPeerOperationStatusFromText(QStringView text);
QString cameraPeerTransportStateText(CameraPeerTransportState state);
std::optional<CameraPeerTransportState> cameraPeerTransportStateFromText(QStringView text);

} // namespace orlentis
