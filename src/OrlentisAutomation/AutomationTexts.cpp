#include "OrlentisAutomation/AutomationTexts.h"

#include "Models/CameraActionTimeout.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

#include <array>
#include <utility>

namespace orlentis {

namespace {

// The title itself, made readable: its last meaningful path component with words split apart.
QString derivedName(const QString& title)
{
    const QStringList components = title.split(QLatin1Char('/'));
    QString name = components.last();
    static const QStringList kServiceSuffixes{QStringLiteral("ImagingService"), QStringLiteral("MediaService"),
                                              QStringLiteral("State"), QStringLiteral("Status")};
    if (components.size() >= 2 && kServiceSuffixes.contains(name))
        name = components.at(components.size() - 2);
    static const QRegularExpression kWordBoundary(QStringLiteral("([a-z0-9])([A-Z])"));
    name.replace(kWordBoundary, QStringLiteral("\\1 \\2"));
    name.replace(QLatin1Char('_'), QLatin1Char(' '));

    QString result;
    result.reserve(name.size());
    bool wordStart = true;
    for (const QChar c : std::as_const(name)) {
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            result.append(c);
            wordStart = true;
            continue;
        }
        result.append(wordStart ? c.toUpper() : c.toLower());
        wordStart = false;
    }
    return result;
}

} // namespace

QString eventDisplayName(const QString& title)
{
    const QString lower = title.toLower();
    const auto has = [&lower](const char* marker) { return lower.contains(QLatin1String(marker)); };
    if (has("licenseplate") || has("plateread"))
        return QStringLiteral("License plate recognized");
    if (has("cellmotiondetector"))
        return QStringLiteral("Motion detected");
    // Not "Motion detected": a camera may advertise its motion alarm and report motion only on the
    // rule engine's topic, and a person must tell the two apart to connect the one that arrives.
    if (has("motionalarm"))
        return QStringLiteral("Motion alarm");
    if (has("smartdetectzone"))
        return QStringLiteral("Smart detection");
    if (has("smartdetectline"))
        return QStringLiteral("Line crossing");
    if (has("smartdetectloiter"))
        return QStringLiteral("Loitering detected");
    if (has("objectsinside"))
        return QStringLiteral("Object in detection area");
    if (has("tamper"))
        return QStringLiteral("Tampering detected");
    if (has("storagefailure"))
        return QStringLiteral("Storage problem");
    if (has("processorusage"))
        return QStringLiteral("Processor activity");
    if (has("device/camera/state") || lower == QLatin1String("camera state"))
        return QStringLiteral("Camera connection");
    if (lower == QLatin1String("motion"))
        return QStringLiteral("Motion detected");
    if (lower == QLatin1String("ring"))
        return QStringLiteral("Doorbell pressed");
    return derivedName(title);
}

QString eventSymbolName(const QString& title)
{
    const QString lower = title.toLower();
    struct Row {
        std::initializer_list<const char*> markers;
        const char* symbol;
    };
    // Earlier rows win: a face event is not a person event, and "ring" matches inside words.
    static const std::array<Row, 11> kRows{{
        {{"plate", "vehicle"}, "car.side"},
        {{"health", "offline", "slow internet"}, "heart.text.square"},
        {{"animal"}, "pawprint"},
        {{"package"}, "shippingbox"},
        {{"face"}, "person.crop.circle"},
        {{"sound", "gunshot", "glass"}, "waveform"},
        {{"motion", "person", "object", "people"}, "figure.walk"},
        {{"storage", "disk"}, "externaldrive"},
        {{"ring"}, "bell"},
        {{"tamper"}, "shield.lefthalf.filled"},
        {{"state", "connect", "network"}, "wifi"},
    }};
    for (const Row& row : kRows) {
        for (const char* marker : row.markers) {
            if (lower.contains(QLatin1String(marker)))
                return QString::fromLatin1(row.symbol);
        }
    }
    return QStringLiteral("waveform.path");
}

QString actionSummary(const CameraActionDefinition& action)
{
    switch (action.kind) {
    case CameraActionKind::snapshot:
        return QStringLiteral("Save a fresh image from the camera.");
    case CameraActionKind::recording:
        return QStringLiteral("Record for ") + CameraActionTimeout::description(action.recordingDurationSeconds) +
               QLatin1Char('.');
    case CameraActionKind::url: {
        // Lenient, as the request itself is parsed: template braces in a query are not a reason
        // to lose the host.
        const QUrl url(action.requestURL, QUrl::TolerantMode);
        const QString host = url.isValid() ? url.host() : QString();
        if (host.isEmpty())
            return QStringLiteral("Send event data to a URL.");
        return QStringLiteral("Send event data to ") + host + QLatin1Char('.');
    }
    case CameraActionKind::speech:
        return QStringLiteral("Announce a message on your devices.");
    }
    return {};
}

QString actionKindSymbol(CameraActionKind kind)
{
    switch (kind) {
    case CameraActionKind::snapshot:
        return QStringLiteral("camera");
    case CameraActionKind::recording:
        return QStringLiteral("record.circle");
    case CameraActionKind::url:
        return QStringLiteral("link");
    case CameraActionKind::speech:
        return QStringLiteral("speaker.wave.2");
    }
    return {};
}

QString connectionKindLabel(CameraConnectionKind kind)
{
    return title(kind);
}

QString countText(std::int64_t count, const QString& word)
{
    return QString::number(count) + QLatin1Char(' ') + word + (count == 1 ? QString() : QStringLiteral("s"));
}

} // namespace orlentis
