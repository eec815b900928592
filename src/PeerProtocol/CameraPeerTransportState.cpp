#include "PeerProtocol/CameraPeerTransportState.h"

#include "PeerProtocol/CameraPeerJson.h"

#include <array>

namespace orlentis {

namespace {

constexpr std::array<std::pair<CameraPeerOperationStatus, const char16_t*>, 5> kStatuses = {{
    {CameraPeerOperationStatus::pending, u"pending"},
    {CameraPeerOperationStatus::accepted, u"accepted"},
    {CameraPeerOperationStatus::rejected, u"rejected"},
    {CameraPeerOperationStatus::failed, u"failed"},
    {CameraPeerOperationStatus::completed, u"completed"},
}};

constexpr std::array<std::pair<CameraPeerTransportState, const char16_t*>, 8> kStates = {{
    {CameraPeerTransportState::idle, u"idle"},
    {CameraPeerTransportState::connecting, u"connecting"},
    {CameraPeerTransportState::authenticating, u"authenticating"},
    {CameraPeerTransportState::connected, u"connected"},
    {CameraPeerTransportState::reconnecting, u"reconnecting"},
    {CameraPeerTransportState::closing, u"closing"},
    {CameraPeerTransportState::closed, u"closed"},
    {CameraPeerTransportState::failed, u"failed"},
}};

using CameraPeerJson::textOf;
using CameraPeerJson::valueOf;

} // namespace

QString cameraPeerOperationStatusText(CameraPeerOperationStatus status) { return textOf(kStatuses, status); }
std::optional<CameraPeerOperationStatus> cameraPeerOperationStatusFromText(QStringView text)
{
    return valueOf<CameraPeerOperationStatus>(kStatuses, text);
}
QString cameraPeerTransportStateText(CameraPeerTransportState state) { return textOf(kStates, state); }
std::optional<CameraPeerTransportState> cameraPeerTransportStateFromText(QStringView text)
{
    return valueOf<CameraPeerTransportState>(kStates, text);
}

} // namespace orlentis
