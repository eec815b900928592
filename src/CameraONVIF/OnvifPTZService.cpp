#include "CameraONVIF/OnvifPTZService.h"

#include <charconv>

namespace orlentis {

namespace {

std::optional<std::int64_t> decimalInteger(const QString& text)
{
    QByteArray bytes = text.toLatin1();
    if (bytes.size() != text.size() || bytes.isEmpty())
        return std::nullopt;
    if (bytes.startsWith('+'))
        bytes.remove(0, 1);
    if (bytes.isEmpty() || bytes == "-")
        return std::nullopt;
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(bytes.constData(), bytes.constData() + bytes.size(), value);
    if (ec != std::errc() || end != bytes.constData() + bytes.size())
        return std::nullopt;
    return value;
}

} // namespace

std::optional<OnvifPTZNode> OnvifPTZNode::from(const XmlElement& element)
{
    const std::optional<QString> token = element.attribute(u"token");
    if (!token || token->isEmpty())
        return std::nullopt;
    OnvifPTZNode node;
    node.token = *token;
    node.name = element.stringValue(u"Name");
    if (const auto presets = element.stringValue(u"MaximumNumberOfPresets"))
        node.maximumPresets = decimalInteger(presets->trimmed());
    // xs:boolean: both "true" and "1" are true.
    if (const auto home = element.stringValue(u"HomeSupported")) {
        const QString text = home->trimmed().toLower();
        node.homeSupported = text == u"true" || text == u"1";
    }
    if (const auto spaces = element.firstElement(u"SupportedPTZSpaces")) {
        node.supportsContinuousPanTilt = spaces->firstElement(u"ContinuousPanTiltVelocitySpace").has_value();
        node.supportsContinuousZoom = spaces->firstElement(u"ContinuousZoomVelocitySpace").has_value();
    }
    return node;
}

QList<OnvifPTZNode> OnvifPTZNode::nodes(const XmlElement& root)
{
    QList<OnvifPTZNode> nodes;
    for (const XmlElement& element : root.elements(u"PTZNode"))
        if (auto node = from(element))
            nodes.append(std::move(*node));
    return nodes;
}

std::optional<double> doubleAttribute(QStringView name, const std::optional<XmlElement>& element)
{
    if (!element)
        return std::nullopt;
    const std::optional<QString> text = element->attribute(name);
    if (!text)
        return std::nullopt;
    QByteArray bytes = text->trimmed().toLatin1();
    if (bytes.startsWith('+'))
        bytes.remove(0, 1);
    double value = 0;
    const auto [end, ec] = std::from_chars(bytes.constData(), bytes.constData() + bytes.size(), value);
    if (bytes.isEmpty() || ec != std::errc() || end != bytes.constData() + bytes.size())
        return std::nullopt;
    return value;
}

OnvifPTZStatus OnvifPTZStatus::from(const XmlElement& root)
{
    OnvifPTZStatus status;
    if (const auto position = root.firstElement(u"Position")) {
        const auto panTilt = position->firstElement(u"PanTilt");
        status.pan = doubleAttribute(u"x", panTilt);
        status.tilt = doubleAttribute(u"y", panTilt);
        status.zoom = doubleAttribute(u"x", position->firstElement(u"Zoom"));
    }
    if (const auto move = root.firstElement(u"MoveStatus"))
        status.moveStatus = move->stringValue(u"PanTilt");
    return status;
}

PTZCapabilities OnvifPTZService::capabilities() const
{
    PTZCapabilities capabilities;
    if (node) {
        capabilities.canPanTilt = node->supportsContinuousPanTilt;
        capabilities.canZoom = node->supportsContinuousZoom;
        capabilities.hasPresets = !node->maximumPresets || *node->maximumPresets != 0;
        capabilities.hasHome = node->homeSupported.value_or(false);
    } else {
        capabilities.canPanTilt = configuration.continuousPanTiltSpace.has_value();
        capabilities.canZoom = configuration.continuousZoomSpace.has_value();
        capabilities.hasPresets = true;
        capabilities.hasHome = false;
    }
    capabilities.canSavePresets = capabilities.hasPresets;
    return capabilities;
}

std::optional<PTZPreset> ptzPreset(const XmlElement& element, QSet<QString>& seenTokens)
{
    const QString token = element.attribute(u"token").value_or(QString()).trimmed();
    if (token.isEmpty() || seenTokens.contains(token))
        return std::nullopt;
    seenTokens.insert(token);
    QString name = element.stringValue(u"Name").value_or(QString()).trimmed();
    if (name.isEmpty())
        name = QStringLiteral("Preset ") + token;
    return PTZPreset{token, name};
}

QList<PTZPreset> ptzPresets(const XmlElement& root)
{
    QSet<QString> seen;
    QList<PTZPreset> presets;
    for (const XmlElement& element : root.elements(u"Preset"))
        if (auto preset = ptzPreset(element, seen))
            presets.append(std::move(*preset));
    return presets;
}

} // namespace orlentis
