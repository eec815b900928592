#include "Models/PTZSpeeds.h"

#include "NimbraCore/JsonFieldReader.h"

#include <algorithm>
#include <cmath>

namespace orlentis {

namespace {

double clampedFactor(double value)
{
    return std::isfinite(value) ? std::clamp(value, PTZSpeeds::kMinimum, PTZSpeeds::kMaximum) : 1.0;
}

} // namespace

PTZSpeeds PTZSpeeds::make(double pan, double tilt, double zoom)
{
    return {clampedFactor(pan), clampedFactor(tilt), clampedFactor(zoom)};
}

PTZVector PTZSpeeds::applied(const PTZVector& vector) const
{
    return PTZVector::make(vector.pan * pan, vector.tilt * tilt, vector.zoom * zoom);
}

QJsonObject PTZSpeeds::toJson() const
{
    return QJsonObject{{QStringLiteral("pan"), pan}, {QStringLiteral("tilt"), tilt}, {QStringLiteral("zoom"), zoom}};
}

nimbra::json::Decoded<PTZSpeeds> PTZSpeeds::fromJson(const QJsonObject& object)
{
    PTZSpeeds speeds;
    nimbra::json::FieldReader reader(object);
    reader.defaulted(u"pan", speeds.pan);
    reader.defaulted(u"tilt", speeds.tilt);
    reader.defaulted(u"zoom", speeds.zoom);
    return reader.finish(make(speeds.pan, speeds.tilt, speeds.zoom));
}

} // namespace orlentis
