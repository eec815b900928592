#include "CameraONVIF/OnvifClient.h"
#include "CameraONVIF/OnvifEndpointRouting.h"
#include "CameraONVIF/OnvifPTZService.h"
#include "CameraONVIF/OnvifProfileReader.h"
#include "CameraONVIF/OnvifSystemClock.h"
#include "CameraONVIF/SafeXmlDocument.h"

#include <cstddef>
#include <cstdint>

// fuzz-link: CameraONVIF

using namespace orlentis;

// A SOAP answer as a device sends it, through the safe parser and every reader of the client:
// profiles, capabilities, clock, stream address, fault reason, and the texts they read.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)OnvifClient::soapFaultReason(bytes);
    const auto document = SafeXmlDocument::parse(bytes);
    if (!document) {
        if (document.error().kind != SafeXmlDocument::Error::Kind::tooLarge && bytes.contains('\0')
            && document.error().kind != SafeXmlDocument::Error::Kind::containsNul)
            __builtin_trap();
        return 0;
    }
    if (bytes.contains("<!DOCTYPE") || bytes.contains("<!ENTITY"))
        __builtin_trap();
    const auto root = document->root();
    if (!root)
        return 0;

    for (const OnvifProfile& profile : OnvifProfileReader::parseProfiles(*root)) {
        if (profile.token.isEmpty())
            __builtin_trap();
        (void)profile.title();
        (void)profile.detail();
    }

    OnvifEndpointRouting routing;
    const QUrl endpoint(QStringLiteral("http://camera.local:8080/onvif/device_service"));
    const OnvifCapabilities capabilities = OnvifClient::readCapabilities(*root, routing, endpoint);
    for (const auto& address : {capabilities.mediaURL, capabilities.eventsURL, capabilities.ptzURL}) {
        // Whatever the device advertises, requests stay on the configured host.
        if (address && address->host() != endpoint.host())
            __builtin_trap();
    }
    (void)OnvifClient::readStreamURI(*root);

    if (const auto clock = root->firstElement(u"SystemDateAndTime")) {
        const auto parsed = OnvifSystemClock::parse(*clock, QDateTime::currentDateTimeUtc());
        if (parsed.candidateDates().size() > 4)
            __builtin_trap();
    }
    if (const auto tz = root->stringValue(u"TZ"))
        (void)OnvifSystemClock::timeZone(*tz);
    if (const auto fault = root->firstElement(u"Fault"))
        (void)OnvifClient::soapFaultReason(*fault);
    (void)OnvifProfileReader::onvifInteger(root->stringValue(u"Width"));

    // PTZ answers: nodes, presets (one per token, never an empty token), status and durations.
    for (const OnvifPTZNode& node : OnvifPTZNode::nodes(*root))
        if (node.token.isEmpty())
            __builtin_trap();
    QSet<QString> tokens;
    for (const PTZPreset& preset : ptzPresets(*root)) {
        if (preset.id.isEmpty() || preset.name.isEmpty() || tokens.contains(preset.id))
            __builtin_trap();
        tokens.insert(preset.id);
    }
    (void)OnvifPTZStatus::from(*root);
    if (const auto timeout = root->stringValue(u"DefaultPTZTimeout"))
        (void)OnvifPTZConfiguration::durationSeconds(*timeout);
    return 0;
}
