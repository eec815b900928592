#include "PeerProtocol/CameraPeerTransportState.h"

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

template <typename Table, typename Enum>
QString textOf(const Table& table, Enum value)
{
    for (const auto& [entry, text] : table) {
        if (entry == value)
            return QString::fromUtf16(text);
    }
    return {};
}

template <typename Enum, typename Table>
std::optional<Enum> valueOf(const Table& table, QStringView text)
{
    for (const auto& [entry, name] : table) {
        if (text == QStringView(name))
            return entry;
    }
    return std::nullopt;
}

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
