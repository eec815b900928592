#include "OrlentisAccounts/DeviceInventory.h"

#include "NimbraCore/JsonFieldReader.h"
#include "NimbraCore/ServiceDate.h"
#include "NimbraCore/UnicodeText.h"

#include <QJsonArray>

#include <cmath>

namespace orlentis {

namespace json = nimbra::json;

std::optional<nimbra::Date> DeviceInventory::Device::lastSeenDate() const
{
    return nimbra::ServiceDate::parse(lastSeenAt);
}

bool DeviceInventory::Device::deploymentStatusIsStale(nimbra::Date now) const
{
    auto reported = nimbra::ServiceDate::parse(statusAt);
    if (!reported)
        reported = lastSeenDate();
    if (!reported)
        return true;
    return now.secondsSinceReferenceDate() - reported->secondsSinceReferenceDate() > kStaleAfterSeconds;
}

json::Decoded<DeviceInventory::Device> DeviceInventory::Device::fromJson(const QJsonObject& object)
{
    json::FieldReader read(object);
    Device device;
    read.required(u"id", device.id);
    read.required(u"name", device.name);
    read.required(u"platform", device.platform);
    read.required(u"model", device.model);
    read.required(u"lastSeenAt", device.lastSeenAt);
    read.required(u"linked", device.linked);
    read.optional(u"serial", device.serial);
    const QJsonValue blocked = object.value(u"blocked");
    if (blocked.isBool()) {
        device.blocked = blocked.toBool();
    } else if (blocked.isDouble()) {
        const double number = blocked.toDouble();
        if (std::trunc(number) == number && std::abs(number) < 9.2e18)
            device.blocked = number != 0;
    }
    read.optional(u"blockReason", device.blockReason);
    read.optional(u"deploymentState", device.deploymentState);
    read.optional(u"statusAt", device.statusAt);
    return read.finish(std::move(device));
}

QString DeviceInventory::Device::fleetDeploymentLabel(nimbra::Date now) const
{
    const QString state = nimbra::trimmedText(deploymentState.value_or(QString()));
    if (state.isEmpty())
        return QStringLiteral("Unknown");
    // Unicode's default lower-casing, whatever the user's locale.
    static const QStringList healthy{QStringLiteral("healthy"), QStringLiteral("playing"), QStringLiteral("ok"), QStringLiteral("online")};
    if (healthy.contains(state.toLower()) && deploymentStatusIsStale(now))
        return QStringLiteral("Unknown");
    return state;
}

bool DeviceInventory::Device::isReplacedDevice() const
{
    return blockReason == QStringView(DeviceBlockReason::replacedDevice);
}

bool DeviceInventory::Device::isUnregisteredBlock() const
{
    return blocked == true && !isReplacedDevice();
}

std::optional<nimbra::Date> DeviceInventory::asOfDate() const
{
    return nimbra::ServiceDate::parse(asOf);
}

std::optional<DeviceInventory::Device> DeviceInventory::device(QStringView id) const
{
    for (const Device& entry : devices) {
        if (entry.id == id)
            return entry;
    }
    return std::nullopt;
}

DeviceInventory DeviceInventory::merging(const DeviceInventory& page) const
{
    DeviceInventory merged;
    merged.asOf = page.asOf;
    merged.devices = devices;
    for (const Device& entry : page.devices) {
        qsizetype found = -1;
        for (qsizetype i = merged.devices.size() - 1; i >= 0; --i) {
            if (merged.devices[i].id == entry.id) {
                found = i;
                break;
            }
        }
        if (found >= 0)
            merged.devices[found] = entry;
        else
            merged.devices.append(entry);
    }
    merged.changed = page.changed;
    merged.nextDeviceCursor = page.nextDeviceCursor;
    merged.stateVersion = page.stateVersion ? page.stateVersion : stateVersion;
    merged.deviceCount = page.deviceCount ? page.deviceCount : deviceCount;
    return merged;
}

json::Decoded<DeviceInventory> DeviceInventory::fromJson(const QJsonObject& object)
{
    json::FieldReader read(object);
    DeviceInventory inventory;
    read.required(u"asOf", inventory.asOf);
    std::optional<QJsonArray> devices;
    read.optional(u"devices", devices);
    if (read.ok() && devices) {
        for (qsizetype i = 0; i < devices->size(); ++i) {
            if (!devices->at(i).isObject()) {
                read.fail(json::nested(json::nested(json::wrongType(u""), i), u"devices"));
                break;
            }
            auto device = Device::fromJson(devices->at(i).toObject());
            if (!device) {
                read.fail(json::nested(json::nested(device.error(), i), u"devices"));
                break;
            }
            inventory.devices.append(std::move(*device));
        }
    }
    read.optional(u"changed", inventory.changed);
    read.optional(u"nextDeviceCursor", inventory.nextDeviceCursor);
    read.optional(u"stateVersion", inventory.stateVersion);
    read.optional(u"deviceCount", inventory.deviceCount);
    return read.finish(std::move(inventory));
}

} // namespace orlentis
