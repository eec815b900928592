#pragma once

#include "NimbraCore/ErrorInfo.h"

#include <QString>

namespace orlentis {

// Why reading a camera's events failed: the one error of the ONVIF event side.
enum class OnvifEventError { invalidXML, oversizedResponse, invalidTopic, invalidSubscription, unsupported };

QString errorDescription(OnvifEventError error);
nimbra::ErrorInfo errorInfo(OnvifEventError error);

} // namespace orlentis
