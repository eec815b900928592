#pragma once

#include "CameraONVIF/OnvifEventCameraBinding.h"
#include "CameraONVIF/OnvifEventNotification.h"
#include "CameraONVIF/OnvifProfile.h"
#include "Models/EventTypeDescriptor.h"
#include "Models/EventValue.h"

#include <QList>
#include <QUuid>

#include <QString>

#include <optional>
#include <vector>

namespace orlentis {

// "{http://www.w3.org/2001/XMLSchema}", the form in which advertised field types name XML Schema types.
inline constexpr QStringView kXmlSchemaTypePrefix = u"{http://www.w3.org/2001/XMLSchema}";

// The text of a simple item typed by the XML Schema type the device advertised for it: a bool for
// xs:boolean ("true"/"1", "false"/"0"), a number for the integer and decimal types within their
// ranges; absent for any other type or a text that does not fit.
std::optional<EventValue> typedValue(const QString& text, const QString& xsdType);

// A monitoring or hardware-failure topic of the ONVIF topic namespace that no analytics source names.
bool isDeviceWideTopic(const OnvifEventNotification& notification);
// The bound cameras whose media profile matches every video source, source configuration and
// analytics configuration token the source items name, ordered by their upper-case UUID text;
// without such items, for a device-wide topic, the cameras that take device-wide events.
std::vector<QUuid> boundCameraIDs(const std::vector<OnvifEventItem>& source,
                                  const std::vector<OnvifEventCameraBinding>& bindings,
                                  const QList<OnvifProfile>& profiles, bool deviceWide);
// The source items boundCameraIDs() reads for a notification. The video source topics of the ONVIF
// topic namespace (VideoSource/MotionAlarm, VideoSource/Tamper, …) name their video source in an
// item called "Source"; it counts as the video source token unless another item names one.
std::vector<OnvifEventItem> routingSourceItems(const OnvifEventNotification& notification);
// The boolean state a notification reports: the state item of a well-known motion, tamper or
// hardware-failure topic, or a data field the device advertised as xs:boolean in a property event.
std::optional<bool> propertyState(const OnvifEventNotification& notification,
                                  const std::optional<EventTypeDescriptor>& descriptor);
std::optional<QString> licensePlate(const OnvifEventNotification& notification);
QStringList licensePlateTexts(const EventValue& value);
// One member per item name (an array when several items share it); simple values typed by the
// descriptor's field types where they convert.
EventValue sectionValue(const std::vector<OnvifEventItem>& items, const QString& section,
                        const EventTypeDescriptor& descriptor);

} // namespace orlentis
