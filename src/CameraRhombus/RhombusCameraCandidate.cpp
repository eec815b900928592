#include "CameraRhombus/RhombusCameraCandidate.h"

namespace orlentis {

RhombusCameraCandidate RhombusCameraCandidate::make(RhombusOrganizationRecord organization, RhombusCameraState camera,
                                                    std::optional<RhombusRawStream> rawStream,
                                                    std::optional<QString> locationName)
{
    RhombusCameraCandidate candidate{std::move(organization), std::move(camera), std::move(rawStream),
                                     std::move(locationName), {}};
    if (candidate.rawStream) {
        for (const RhombusStreamQuality quality : kAllRhombusStreamQualities) {
            if (auto url = candidate.rawStream->url(quality))
                candidate.streams.append(RhombusStreamOption{quality, std::move(*url)});
        }
    }
    return candidate;
}

QString RhombusCameraCandidate::id() const
{
    return organization.id.toString(QUuid::WithoutBraces).toUpper() + u'-' + camera.uuid;
}

std::optional<RhombusStreamOption> RhombusCameraCandidate::defaultStream() const
{
    for (const RhombusStreamOption& option : streams) {
        if (option.quality == RhombusStreamQuality::high)
            return option;
    }
    if (streams.isEmpty())
        return std::nullopt;
    return streams.first();
}

std::optional<RhombusStreamOption> RhombusCameraCandidate::stream(std::optional<RhombusStreamQuality> quality) const
{
    if (quality) {
        for (const RhombusStreamOption& option : streams) {
            if (option.quality == *quality)
                return option;
        }
    }
    return defaultStream();
}

RhombusCameraReference RhombusCameraCandidate::reference(std::optional<RhombusStreamQuality> quality) const
{
    const std::optional<RhombusStreamOption> option = stream(quality);
    RhombusCameraReference reference;
    reference.organizationID = organization.id;
    reference.orgUUID = organization.orgUUID;
    reference.cameraUUID = camera.uuid;
    reference.cameraName = camera.displayName();
    reference.serialNumber = camera.serialNumber;
    reference.macAddress = camera.defaultInterfaceMac;
    reference.model = camera.hwVariation;
    reference.lanAddress = camera.lanAddress();
    reference.locationUUID = camera.locationUuid;
    reference.locationName = locationName;
    reference.quality = option ? option->quality : quality.value_or(RhombusStreamQuality::high);
    if (option)
        reference.streamURL = option->url.toString(QUrl::FullyEncoded);
    return RhombusCameraReference::make(std::move(reference));
}

} // namespace orlentis
