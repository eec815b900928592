#include "Models/ManagedDevicePolicy.h"

#include "NimbraCore/JsonFieldReader.h"

namespace orlentis {

bool ManagedDevicePolicy::permits(ManagedFeature feature) const
{
    switch (feature) {
    case ManagedFeature::audio: return audioEnabled;
    case ManagedFeature::ptz: return ptzEnabled;
    case ManagedFeature::capture: return captureEnabled;
    case ManagedFeature::automation: return automationEnabled;
    }
    return false;
}

QJsonObject ManagedDevicePolicy::toJson() const
{
    return QJsonObject{{QStringLiteral("audioEnabled"), audioEnabled},
                       {QStringLiteral("ptzEnabled"), ptzEnabled},
                       {QStringLiteral("captureEnabled"), captureEnabled},
                       {QStringLiteral("automationEnabled"), automationEnabled},
                       {QStringLiteral("crashReportsEnabled"), crashReportsEnabled}};
}

nimbra::json::Decoded<ManagedDevicePolicy> ManagedDevicePolicy::fromJson(const QJsonObject& object)
{
    ManagedDevicePolicy policy;
    nimbra::json::FieldReader reader(object);
    reader.required(u"audioEnabled", policy.audioEnabled);
    reader.required(u"ptzEnabled", policy.ptzEnabled);
    reader.required(u"captureEnabled", policy.captureEnabled);
    reader.required(u"automationEnabled", policy.automationEnabled);
    reader.required(u"crashReportsEnabled", policy.crashReportsEnabled);
    return reader.finish(policy);
}

} // namespace orlentis
