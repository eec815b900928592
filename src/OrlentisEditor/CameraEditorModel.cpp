#include "OrlentisEditor/CameraEditorModel.h"

#include "AttachedCameras/AttachedCameraDiscovery.h"
#include "CameraONVIF/OnvifClient.h"
#include "CameraONVIF/OnvifDiscoveryStore.h"
#include "CameraPersistence/CameraCatalog.h"
#include "CameraPersistence/LocalNetworkAddress.h"
#include "CameraPersistence/RhombusOrganizationCatalog.h"
#include "CameraPersistence/UniFiProtectSystemCatalog.h"
#include "CameraSupport/AppLog.h"
#include "CameraSupport/FriendlyNameGenerator.h"
#include "Models/CameraEndpointNormalizer.h"
#include "NimbraCore/Date.h"
#include "NimbraCore/UrlComponents.h"
#include "NimbraCore/UuidText.h"

#include <QCoro/QCoroFuture>
#include <QHostAddress>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <charconv>

namespace orlentis {

namespace {

const QString kONVIFDeviceServicePath = QStringLiteral("/onvif/device_service");
const QString kUniFiRTSPOffText = QStringLiteral(
    "RTSP is not enabled for this UniFi Protect camera. Enable RTSP for a quality in UniFi Protect, then reload the "
    "streams in Orlentis.");
const QString kRhombusNoRawStreamText = QStringLiteral(
    "This camera has no raw stream. Create one in the Rhombus Console under the camera's settings, then reload the "
    "camera list.");
const QString kCameraGoneText = QStringLiteral("This camera no longer exists.");

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

bool isBlank(const QString& text)
{
    return text.trimmed().isEmpty();
}

// The first option whose channel plays over RTSP; none when no channel does.
std::optional<UniFiProtectStreamOption> firstUsableStream(const QList<UniFiProtectStreamOption>& streams)
{
    for (const auto& option : streams)
        if (option.channel.isUsableRTSPStream())
            return option;
    return std::nullopt;
}

// A host whose answer to unauthenticated discovery may receive stored credentials.
bool isLocalHost(const QString& host)
{
    QString bare = host;
    if (bare.startsWith(u'[') && bare.endsWith(u']'))
        bare = bare.mid(1, bare.size() - 2);
    QHostAddress address;
    if (address.setAddress(bare) && address.isLoopback())
        return true;
    return LocalNetworkAddress::isLocalNetworkHost(host);
}

// An endpoint as the editor shows it: user info equal to the record's own credentials, which
// the editor keeps in its credential fields, is taken out.
QString endpointWithoutOwnCredentials(const CameraRecord& record)
{
    if (record.kind != CameraConnectionKind::rtsp && record.kind != CameraConnectionKind::onvif)
        return record.endpoint;
    auto components = nimbra::UrlComponents::parse(record.endpoint);
    if (!components || !components->percentEncodedUser)
        return record.endpoint;
    const auto user = components->user();
    const auto password = components->password();
    if (!user || *user != record.username || record.username.isEmpty())
        return record.endpoint;
    if (password && *password != record.password)
        return record.endpoint;
    components->setUser(std::nullopt);
    components->setPassword(std::nullopt);
    return components->toString();
}

QString rawKind(CameraConnectionKind kind)
{
    return rawValue(kind);
}

} // namespace

class CameraEditorModel::Update {
public:
    explicit Update(CameraEditorModel* model) : m_model(model) { m_model->beginUpdate(); }
    ~Update() { m_model->endUpdate(); }
    Update(const Update&) = delete;
    Update& operator=(const Update&) = delete;

private:
    CameraEditorModel* m_model;
};

CameraEditorModel::CameraEditorModel(Inputs inputs, QObject* parent)
    : QObject(parent), m_inputs(std::move(inputs))
{
    Q_ASSERT(m_inputs.catalog);
    m_streamProbes = std::make_unique<CameraStreamProbeQueue>(
        CameraStreamProbeQueue::kEditorTimeoutSeconds, CameraStreamProbeQueue::kEditorGap,
        CameraStreamProbeQueue::kEditorMaximumDimension, m_inputs.prober);
    connect(m_streamProbes.get(), &CameraStreamProbeQueue::statesChanged, this, &CameraEditorModel::changed);

    if (!m_inputs.camera) {
        m_name = FriendlyNameGenerator::randomName();
        m_kind = CameraConnectionKind::onvif;
        m_endpoint = kONVIFPlaceholder;
        m_endpointDraft = kONVIFPlaceholder;
    } else {
        const CameraRecord& record = *m_inputs.camera;
        m_name = record.name;
        m_kind = record.kind;
        m_endpoint = endpointWithoutOwnCredentials(record);
        m_savedEndpoint = m_endpoint;
        if (record.kind == CameraConnectionKind::rhombus)
            m_endpointDraft = record.rhombus ? record.rhombus->cameraName : kRhombusPlaceholder;
        else if (record.kind == CameraConnectionKind::uniFiProtect)
            m_endpointDraft = record.uniFiProtect ? record.uniFiProtect->cameraName : kUniFiProtectPlaceholder;
        else
            m_endpointDraft = m_endpoint;
        m_username = record.username;
        m_password = record.password;
        m_selectedProfileToken = record.profileToken;
        m_transport = record.transport;
        m_useSRTP = record.useSRTP;
        m_ptzSpeeds = record.ptzSpeeds;
        m_deviceIdentity = record.deviceIdentity;
        m_attachedReference = record.attachedCamera;
        m_uniFiProtectReference = record.uniFiProtect;
        if (record.uniFiProtect) {
            if (auto option = UniFiProtectStreamOption::fromReference(*record.uniFiProtect))
                m_uniFiProtectStreams = {*option};
            m_selectedUniFiProtectChannelID = record.uniFiProtect->channelID;
        }
        m_rhombusReference = record.rhombus;
        if (record.rhombus) {
            if (record.rhombus->streamURL) {
                const QUrl url(*record.rhombus->streamURL, QUrl::StrictMode);
                if (url.isValid() && !url.scheme().isEmpty())
                    m_rhombusStreams = {RhombusStreamOption{record.rhombus->quality, url}};
            }
            m_selectedRhombusQuality = record.rhombus->quality;
        }
        m_hasEditedName = true;
    }
    m_watched = watched();
}

CameraEditorModel::~CameraEditorModel() = default;

// MARK: - Updates and reactions

CameraEditorModel::Watched CameraEditorModel::watched() const
{
    return Watched{m_kind, m_name, m_username, m_password, m_attachedDevices, m_attachedReference, m_focusedField};
}

void CameraEditorModel::beginUpdate()
{
    if (m_updateDepth++ == 0 && !m_reacting)
        m_watched = watched();
}

void CameraEditorModel::endUpdate()
{
    if (--m_updateDepth > 0 || m_reacting)
        return;
    runReactions();
    Q_EMIT changed();
}

void CameraEditorModel::runReactions()
{
    m_reacting = true;
    for (int pass = 0; pass < kMaximumReactionPasses; ++pass) {
        const Watched before = m_watched;
        const Watched now = watched();
        if (before == now)
            break;
        m_watched = now;
        if (before.name != now.name)
            m_hasEditedName = true;
        if (before.kind != now.kind)
            switchKind(before.kind, now.kind);
        if (before.username != now.username)
            resetONVIFConnection(false);
        if (before.password != now.password)
            resetONVIFConnection(false);
        if (before.attachedDevices != now.attachedDevices)
            probeAttachedCameras();
        if (before.attachedReference != now.attachedReference) {
            if (now.attachedReference)
                m_streamProbes->invalidate(now.attachedReference->captureDeviceID);
            probeAttachedCameras();
        }
        if (before.focusedField != now.focusedField)
            focusChanged(before.focusedField, now.focusedField);
    }
    // A cycle of reactions that never settles is cut off; what it changed last counts as seen.
    m_watched = watched();
    m_reacting = false;
}

void CameraEditorModel::switchKind(CameraConnectionKind oldKind, CameraConnectionKind newKind)
{
    Update update(this);
    m_focusedField.reset();
    commitEndpointDraft(false);
    if (oldKind == CameraConnectionKind::attached)
        m_endpoint.clear();
    switch (newKind) {
    case CameraConnectionKind::attached:
        m_endpoint = m_attachedReference ? m_attachedReference->endpointString() : QString();
        break;
    case CameraConnectionKind::rhombus:
        m_endpoint = m_rhombusReference ? m_rhombusReference->endpointString() : kRhombusPlaceholder;
        break;
    case CameraConnectionKind::uniFiProtect:
        m_endpoint = m_uniFiProtectReference ? m_uniFiProtectReference->endpointString() : kUniFiProtectPlaceholder;
        break;
    case CameraConnectionKind::onvif:
        if (isBlank(m_endpoint) || m_endpoint == kRTSPPlaceholder || m_endpoint == kUniFiProtectPlaceholder
            || m_endpoint == kRhombusPlaceholder)
            m_endpoint = kONVIFPlaceholder;
        break;
    case CameraConnectionKind::rtsp:
        if (m_endpoint == kONVIFPlaceholder || m_endpoint == kUniFiProtectPlaceholder || m_endpoint == kRhombusPlaceholder)
            m_endpoint = kRTSPPlaceholder;
        break;
    }
    if (auto normalized = normalizedEndpoint(m_endpoint, newKind))
        m_endpoint = *normalized;
    if (newKind == CameraConnectionKind::rhombus)
        m_endpointDraft = m_rhombusReference ? m_rhombusReference->cameraName : kRhombusPlaceholder;
    else
        m_endpointDraft = m_endpoint;
    resetONVIFConnection(true);
    if (newKind == CameraConnectionKind::uniFiProtect) {
        resetRhombusSelection();
    } else {
        resetUniFiProtectSelection();
        if (newKind != CameraConnectionKind::rhombus)
            resetRhombusSelection();
        if (newKind == CameraConnectionKind::attached)
            probeAttachedCameras();
    }
}

void CameraEditorModel::focusChanged(std::optional<EditingField> oldField, std::optional<EditingField> newField)
{
    Update update(this);
    if (newField == EditingField::endpoint) {
        m_endpointDraft = m_endpoint;
    } else if (oldField == EditingField::endpoint) {
        commitEndpointDraft(true);
    }
}

// MARK: - Edits

void CameraEditorModel::setName(const QString& name)
{
    Update update(this);
    m_name = name;
}

void CameraEditorModel::setKind(CameraConnectionKind kind)
{
    Update update(this);
    m_kind = kind;
}

void CameraEditorModel::setEndpointDraft(const QString& draft)
{
    Update update(this);
    m_endpointDraft = draft;
}

void CameraEditorModel::setUsername(const QString& username)
{
    Update update(this);
    m_username = username;
}

void CameraEditorModel::setPassword(const QString& password)
{
    Update update(this);
    m_password = password;
}

void CameraEditorModel::setTransport(CameraTransportMode transport)
{
    Update update(this);
    m_transport = transport;
}

void CameraEditorModel::setUseSRTP(bool useSRTP)
{
    Update update(this);
    m_useSRTP = useSRTP;
}

void CameraEditorModel::setPTZSpeeds(const PTZSpeeds& speeds)
{
    Update update(this);
    m_ptzSpeeds = speeds;
}

void CameraEditorModel::setFocusedField(std::optional<EditingField> field)
{
    Update update(this);
    m_focusedField = field;
}

void CameraEditorModel::setAttachedReference(std::optional<AttachedCameraReference> reference)
{
    Update update(this);
    m_attachedReference = std::move(reference);
}

void CameraEditorModel::selectAttachedDevice(const AttachedCameraDevice& device)
{
    Update update(this);
    if (!m_attachedHost)
        return;
    if (m_attachedReference && m_attachedReference->captureDeviceID == device.id)
        return;
    AttachedCameraReference reference;
    reference.hostDeviceID = m_attachedHost->id;
    reference.hostDeviceName = m_attachedHost->name;
    reference.captureDeviceID = device.id;
    reference.cameraName = device.name;
    reference.format = device.defaultFormat();
    reference.audioEnabled = m_attachedReference ? m_attachedReference->audioEnabled : false;
    m_attachedReference = reference;
    if (!m_hasEditedName)
        m_name = device.name;
    m_endpoint = reference.endpointString();
    m_endpointDraft = m_endpoint;
}

void CameraEditorModel::setEndpointDiscoverySheet(std::optional<EndpointDiscoverySheet> sheet)
{
    Update update(this);
    m_endpointDiscoverySheet = sheet;
}

void CameraEditorModel::setShowsDiscoveryPanel(bool shows)
{
    Update update(this);
    m_showsDiscoveryPanel = shows;
}

void CameraEditorModel::selectONVIFStream(std::optional<QString> id)
{
    Update update(this);
    m_selectedProfileToken = id;
    if (id)
        m_streamProbes->prioritize(*id);
}

void CameraEditorModel::selectUniFiProtectStream(std::optional<QString> id)
{
    Update update(this);
    std::optional<std::int64_t> channel;
    if (id) {
        // Decimal digits with an optional sign; anything else, or a number out of range, is none.
        QByteArray text = id->toLatin1();
        const char* first = text.constData();
        const char* last = first + text.size();
        if (first != last && *first == '+' && last - first > 1 && first[1] != '-')
            ++first;
        std::int64_t value = 0;
        const auto [end, error] = std::from_chars(first, last, value);
        if (first != last && error == std::errc() && end == last)
            channel = value;
    }
    m_selectedUniFiProtectChannelID = channel;
    applySelectedUniFiProtectStream();
    if (id)
        m_streamProbes->prioritize(*id);
}

void CameraEditorModel::selectRhombusStream(std::optional<QString> id)
{
    Update update(this);
    m_selectedRhombusQuality = id ? rhombusStreamQualityFromRawValue(*id) : std::nullopt;
    applySelectedRhombusStream();
    if (id)
        m_streamProbes->prioritize(*id);
}

// MARK: - Derived values

std::optional<QString> CameraEditorModel::credentialsNote() const
{
    if (!m_credentialSource || m_credentialSource->username != m_username || m_credentialSource->password != m_password
        || m_credentialSource->endpoint != m_endpoint || m_kind != CameraConnectionKind::onvif)
        return std::nullopt;
    return QStringLiteral("Using the credentials of %1").arg(m_credentialSource->cameraName);
}

std::optional<QString> CameraEditorModel::normalizedEndpoint(const QString& text, CameraConnectionKind kind) const
{
    switch (kind) {
    case CameraConnectionKind::onvif: {
        const auto url = CameraEndpointNormalizer::onvifURL(text);
        return url ? std::optional(url->toString()) : std::nullopt;
    }
    case CameraConnectionKind::rtsp: {
        // The editor never writes credentials into the address it shows: they stay in their own
        // fields, where a later edit takes effect, and save adds them.
        const auto url = CameraEndpointNormalizer::rtspURL(text, QString(), QString());
        return url ? std::optional(url->toString()) : std::nullopt;
    }
    case CameraConnectionKind::uniFiProtect:
        return m_uniFiProtectReference ? std::optional(m_uniFiProtectReference->endpointString()) : std::nullopt;
    case CameraConnectionKind::rhombus:
        return m_rhombusReference ? std::optional(m_rhombusReference->endpointString()) : std::nullopt;
    case CameraConnectionKind::attached:
        if (m_attachedReference && m_attachedReference->isValid())
            return m_attachedReference->endpointString();
        return std::nullopt;
    }
    return std::nullopt;
}

bool CameraEditorModel::isPlaceholderONVIFEndpoint() const
{
    const auto url = CameraEndpointNormalizer::onvifURL(m_endpoint);
    return url && url->toString() == kONVIFPlaceholder;
}

QString CameraEditorModel::onvifGuidanceText() const
{
    const QString trimmed = m_endpoint.trimmed();
    if (trimmed.isEmpty() || isPlaceholderONVIFEndpoint())
        return QStringLiteral("Enter a valid URL to connect to your camera.");
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid())
        return QStringLiteral("The value you entered is not a valid URL.");
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        return QStringLiteral("The URL must start with 'http://' or 'https://'.");
    QString path = url.path(QUrl::FullyDecoded);
    if (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    if (path != kONVIFDeviceServicePath)
        return QStringLiteral(
            "Most ONVIF cameras require the path '/onvif/device_service'. Are you certain this URL is correct?");
    if (isBlank(m_username))
        return QStringLiteral("Enter your camera username.");
    if (isBlank(m_password))
        return QStringLiteral("Enter your camera password.");
    if (!m_onvifProfiles.isEmpty())
        return QStringLiteral("Connected. Choose a stream below.");
    return QStringLiteral("Looks good. Connect to load the camera's streams, then select one.");
}

QString CameraEditorModel::uniFiProtectGuidanceText() const
{
    if (!m_uniFiProtectReference)
        return QStringLiteral("Use the discovery button to select a camera from a configured UniFi Protect system.");
    const auto selected = selectedUniFiProtectStream();
    if ((selected && selected->channel.isUsableRTSPStream()) || m_uniFiProtectReference->hasUsableRTSPReference())
        return QStringLiteral("Selected. Choose a stream or keep the default selection.");
    return QStringLiteral(
        "RTSP is not enabled for the selected stream. Enable RTSP for this quality in UniFi Protect, then reload the "
        "streams in Orlentis.");
}

QString CameraEditorModel::rhombusGuidanceText() const
{
    if (!m_rhombusReference)
        return QStringLiteral(
            "Choose a camera from a connected Rhombus organization. Video plays over your local network from the "
            "camera's raw stream.");
    if (selectedRhombusStream() || m_rhombusReference->streamURL)
        return QStringLiteral("Selected. Choose a quality or keep the default selection.");
    return kRhombusNoRawStreamText;
}

std::optional<QString> CameraEditorModel::guidanceText() const
{
    switch (m_kind) {
    case CameraConnectionKind::onvif: return onvifGuidanceText();
    case CameraConnectionKind::uniFiProtect: return uniFiProtectGuidanceText();
    case CameraConnectionKind::rhombus: return rhombusGuidanceText();
    case CameraConnectionKind::rtsp:
    case CameraConnectionKind::attached: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<UniFiProtectStreamOption> CameraEditorModel::selectedUniFiProtectStream() const
{
    if (m_selectedUniFiProtectChannelID) {
        for (const auto& option : m_uniFiProtectStreams)
            if (option.channel.id == *m_selectedUniFiProtectChannelID)
                return option;
        return std::nullopt;
    }
    if (auto usable = firstUsableStream(m_uniFiProtectStreams))
        return usable;
    if (!m_uniFiProtectStreams.isEmpty())
        return m_uniFiProtectStreams.first();
    return std::nullopt;
}

std::optional<RhombusStreamOption> CameraEditorModel::selectedRhombusStream() const
{
    if (m_selectedRhombusQuality) {
        for (const auto& option : m_rhombusStreams)
            if (option.quality == *m_selectedRhombusQuality)
                return option;
    }
    for (const auto& option : m_rhombusStreams)
        if (option.quality == RhombusStreamQuality::high)
            return option;
    if (!m_rhombusStreams.isEmpty())
        return m_rhombusStreams.first();
    return std::nullopt;
}

bool CameraEditorModel::canSave() const
{
    if (isBlank(m_name))
        return false;
    switch (m_kind) {
    case CameraConnectionKind::onvif:
        return normalizedEndpoint(m_endpoint, m_kind).has_value() && !isPlaceholderONVIFEndpoint();
    case CameraConnectionKind::rtsp:
        return normalizedEndpoint(m_endpoint, m_kind).has_value() && m_endpoint.trimmed() != kRTSPPlaceholder;
    case CameraConnectionKind::uniFiProtect: {
        if (!m_uniFiProtectReference)
            return false;
        const auto selected = selectedUniFiProtectStream();
        return (selected && selected->channel.isUsableRTSPStream()) || m_uniFiProtectReference->hasUsableRTSPReference();
    }
    case CameraConnectionKind::rhombus:
        return m_rhombusReference && (selectedRhombusStream() || m_rhombusReference->streamURL);
    case CameraConnectionKind::attached:
        return m_attachedReference && m_attachedReference->isValid();
    }
    return false;
}

bool CameraEditorModel::hasUnsavedChanges() const
{
    // An address typed but not yet committed is work the user would lose.
    const bool editsAddress = m_kind == CameraConnectionKind::onvif || m_kind == CameraConnectionKind::rtsp;
    if (editsAddress && m_endpointDraft != m_endpoint)
        return true;
    if (const auto& record = m_inputs.camera) {
        if (m_name != record->name || m_kind != record->kind || m_endpoint != m_savedEndpoint)
            return true;
        if (m_username != record->username || m_password != record->password)
            return true;
        if (m_selectedProfileToken != record->profileToken)
            return true;
        if (m_transport != record->transport || m_useSRTP != record->useSRTP)
            return true;
        if (m_ptzSpeeds != record->ptzSpeeds)
            return true;
        if (m_uniFiProtectReference != record->uniFiProtect || m_attachedReference != record->attachedCamera)
            return true;
        const auto quality = [](const std::optional<RhombusCameraReference>& reference) {
            return reference ? std::optional(reference->quality) : std::nullopt;
        };
        const auto cameraUUID = [](const std::optional<RhombusCameraReference>& reference) {
            return reference ? std::optional(reference->cameraUUID) : std::nullopt;
        };
        return quality(m_rhombusReference) != quality(record->rhombus)
            || cameraUUID(m_rhombusReference) != cameraUUID(record->rhombus);
    }
    if (m_hasEditedName || m_kind != CameraConnectionKind::onvif)
        return true;
    if (!m_username.isEmpty() || !m_password.isEmpty())
        return true;
    if (m_endpoint != kONVIFPlaceholder && m_endpoint != kRTSPPlaceholder && m_endpoint != kUniFiProtectPlaceholder
        && m_endpoint != kRhombusPlaceholder && !m_endpoint.isEmpty())
        return true;
    return m_uniFiProtectReference || m_rhombusReference || m_attachedReference;
}

int CameraEditorModel::rtspScanPort() const
{
    QString text = isBlank(m_endpointDraft) ? m_endpoint : m_endpointDraft;
    if (!text.contains(QStringLiteral("://"), Qt::CaseInsensitive))
        text.prepend(QStringLiteral("rtsp://"));
    const auto components = nimbra::UrlComponents::parse(text);
    if (!components || !components->port || *components->port < 1 || *components->port > 65535)
        return 554;
    return *components->port;
}

QList<CameraRecord> CameraEditorModel::otherCamerasOnDevice() const
{
    if (m_kind != CameraConnectionKind::onvif)
        return {};
    QList<CameraRecord> cameras = m_inputs.catalog->onvifCameras(m_endpoint, m_deviceIdentity);
    if (m_inputs.camera) {
        const QUuid own = m_inputs.camera->id;
        cameras.removeIf([&](const CameraRecord& record) { return record.id == own; });
    }
    return cameras;
}

// MARK: - Stream lists

QList<CameraStreamOption> CameraEditorModel::onvifStreamOptions() const
{
    const QList<CameraRecord> others = otherCamerasOnDevice();
    const QString defaultToken = m_onvifProfiles.isEmpty() ? QString() : m_onvifProfiles.first().token;
    QList<CameraStreamOption> options;
    for (qsizetype index = 0; index < m_onvifProfiles.size(); ++index) {
        const OnvifProfile& profile = m_onvifProfiles[index];
        CameraStreamOption option;
        option.id = profile.token;
        option.title = profile.title();
        if (profile.token != option.title)
            option.subtitle = profile.token;
        option.codec = CameraStreamOption::videoCodecLabel(profile.encoding);
        option.videoProfile = profile.videoProfile;
        option.width = profile.width;
        option.height = profile.height;
        option.frameRate = profile.frameRate;
        option.bitrateKbps = profile.bitrate;
        option.govLength = profile.govLength;
        option.encodingInterval = profile.encodingInterval;
        if (profile.audio)
            option.audio = CameraStreamOption::Audio{CameraStreamOption::audioCodecLabel(profile.audio->encoding),
                                                     profile.audio->sampleRate, profile.audio->bitrate};
        option.audioAdvertised = true;
        for (const CameraRecord& other : others)
            if (other.profileToken.value_or(defaultToken) == profile.token)
                option.usedBy.append(other.name);
        option.isDefault = index == 0;
        options.append(option);
    }
    return options;
}

QList<CameraStreamOption> CameraEditorModel::uniFiProtectStreamOptions() const
{
    QList<CameraStreamOption> options;
    for (const auto& stream : m_uniFiProtectStreams) {
        const auto& channel = stream.channel;
        CameraStreamOption option;
        option.id = QString::number(channel.id);
        option.title = channel.displayName();
        option.subtitle = channel.videoId;
        option.width = channel.width;
        option.height = channel.height;
        option.frameRate = channel.fps;
        if (channel.bitrate)
            option.bitrateKbps = *channel.bitrate <= 100000 ? *channel.bitrate : *channel.bitrate / 1000;
        if (!channel.isUsableRTSPStream())
            option.unavailableReason = QStringLiteral("RTSP is off for this quality in UniFi Protect");
        options.append(option);
    }
    return options;
}

QList<CameraStreamOption> CameraEditorModel::rhombusStreamOptions() const
{
    QList<CameraStreamOption> options;
    for (const auto& stream : m_rhombusStreams) {
        CameraStreamOption option;
        option.id = orlentis::rawValue(stream.quality);
        option.title = title(stream.quality);
        option.subtitle = stream.url.path();
        option.codec = QStringLiteral("H.264");
        option.isDefault = stream.quality == RhombusStreamQuality::high;
        options.append(option);
    }
    return options;
}

QString CameraEditorModel::onvifStreamsFooterText() const
{
    const QString base = QStringLiteral(
        "Select the stream to use for this camera. Orlentis opens each stream briefly, one at a time, to show what it "
        "carries.");
    if (!m_onvifProfiles.isEmpty() && !otherCamerasOnDevice().isEmpty())
        return base
            + QStringLiteral(" Streams marked \u201CUsed by\u201D already belong to another camera from this device. "
                             "Choose a different stream to add another channel.");
    return base;
}

std::optional<QString> CameraEditorModel::onvifSelection() const
{
    if (m_selectedProfileToken)
        return m_selectedProfileToken;
    if (!m_onvifProfiles.isEmpty())
        return m_onvifProfiles.first().token;
    return std::nullopt;
}

std::optional<QString> CameraEditorModel::uniFiProtectSelection() const
{
    const auto selected = selectedUniFiProtectStream();
    return selected ? std::optional(QString::number(selected->channel.id)) : std::nullopt;
}

std::optional<QString> CameraEditorModel::rhombusSelection() const
{
    const auto selected = selectedRhombusStream();
    return selected ? std::optional(orlentis::rawValue(selected->quality)) : std::nullopt;
}

// MARK: - Resets and the endpoint draft

bool CameraEditorModel::commitEndpointDraft(bool resetsConnection)
{
    Update update(this);
    if (m_kind == CameraConnectionKind::uniFiProtect || m_kind == CameraConnectionKind::rhombus)
        return false;
    if (m_endpointDraft == m_endpoint)
        return false;
    m_endpoint = m_endpointDraft;
    if (resetsConnection)
        resetONVIFConnection(true);
    return true;
}

void CameraEditorModel::finishEditing(const std::function<void()>& action)
{
    Update update(this);
    m_focusedField.reset();
    commitEndpointDraft(true);
    if (action)
        action();
}

void CameraEditorModel::resetONVIFConnection(bool clearingIdentity)
{
    Update update(this);
    cancelONVIFConnect();
    m_onvifClient.reset();
    m_streamProbes->invalidate();
    m_onvifInspection.reset();
    m_onvifProfiles.clear();
    m_onvifConnectionError.reset();
    if (m_kind != CameraConnectionKind::onvif) {
        m_selectedProfileToken.reset();
        m_deviceIdentity.reset();
    } else if (clearingIdentity) {
        m_deviceIdentity.reset();
    }
}

void CameraEditorModel::resetUniFiProtectSelection()
{
    Update update(this);
    cancelUniFiProtectLoad();
    m_hasLoadedUniFiProtectStreams = false;
    m_uniFiProtectReference.reset();
    m_uniFiProtectStreams.clear();
    m_selectedUniFiProtectChannelID.reset();
    m_uniFiProtectConnectionError.reset();
}

void CameraEditorModel::resetRhombusSelection()
{
    Update update(this);
    // A lookup still on its way belongs to the camera that is being let go.
    ++m_rhombusLoadGeneration;
    m_rhombusReference.reset();
    m_rhombusStreams.clear();
    m_selectedRhombusQuality.reset();
    m_rhombusConnectionError.reset();
}

// MARK: - Attached cameras

void CameraEditorModel::probeAttachedCameras()
{
    if (m_kind != CameraConnectionKind::attached || !m_attachedHost || m_attachedDevices.empty()
        || !AttachedCameraDiscovery::isVideoAccessAuthorized())
        return;
    std::vector<CameraStreamProbeJob> jobs;
    const nimbra::Date now = nimbra::Date::now();
    for (const AttachedCameraDevice& device : m_attachedDevices) {
        AttachedCameraReference reference;
        if (m_attachedReference && m_attachedReference->captureDeviceID == device.id) {
            reference = *m_attachedReference;
        } else {
            reference.hostDeviceID = m_attachedHost->id;
            reference.hostDeviceName = m_attachedHost->name;
            reference.captureDeviceID = device.id;
            reference.cameraName = device.name;
            reference.format = device.defaultFormat();
            reference.audioEnabled = false;
        }
        CameraRecord record;
        record.id = QUuid::createUuid();
        record.name = device.name;
        record.kind = CameraConnectionKind::attached;
        record.endpoint = reference.endpointString();
        record.attachedCamera = reference;
        record.transport = CameraTransportMode::tcp;
        record.createdAt = now;
        record.updatedAt = now;
        jobs.push_back(CameraStreamProbeJob::camera(record, device.id, {}));
    }
    std::optional<QString> first;
    if (m_attachedReference)
        first = m_attachedReference->captureDeviceID;
    m_streamProbes->load(std::move(jobs), first);
}

QCoro::Task<void> CameraEditorModel::findAttachedCameras(bool requestAccess)
{
    if (m_isFindingAttachedCameras) {
        // A device change during a find must not be lost: one more find follows this one.
        m_attachedFindRequested = true;
        co_return;
    }
    QPointer<CameraEditorModel> self(this);
    const std::uint64_t generation = m_attachedFindGeneration;
    {
        Update update(this);
        m_isFindingAttachedCameras = true;
    }
    const auto finish = [&] {
        Update update(this);
        m_isFindingAttachedCameras = false;
    };
    auto host = m_inputs.connections.hostDevice ? m_inputs.connections.hostDevice()
                                                : std::expected<DeviceDescription, QString>(std::unexpected(QString()));
    if (!host) {
        Update update(this);
        m_attachedCamerasMessage = QStringLiteral("Orlentis could not read this device\u2019s identifier: ") + host.error();
        finish();
    } else {
        {
            Update update(this);
            m_attachedHost = *host;
        }
        const bool onAnotherHost = m_attachedReference
            && (!m_attachedReference->isValid() || m_attachedReference->hostDeviceID != m_attachedHost->id);
        bool proceed = !onAnotherHost;
        if (proceed && requestAccess && m_inputs.connections.requestVideoAccess) {
            auto asking = m_inputs.connections.requestVideoAccess();
            const bool granted = co_await std::move(asking);
            if (!self)
                co_return;
            if (!granted) {
                Update update(this);
                m_attachedCamerasMessage =
                    QStringLiteral("Camera access is disabled. Your account may not open this computer\u2019s video devices; "
                                   "add it to the \u201cvideo\u201d group, then sign in again.");
                proceed = false;
            }
        }
        if (proceed) {
            std::vector<AttachedCameraDevice> devices;
            if (m_inputs.connections.attachedCameras) {
                auto listing = m_inputs.connections.attachedCameras();
                auto listed = co_await std::move(listing);
                devices = std::move(listed);
                if (!self)
                    co_return;
            }
            Update update(this);
            m_attachedDevices = std::move(devices);
            if (generation == m_attachedFindGeneration) {
                m_attachedCamerasMessage.reset();
                if (m_attachedDevices.empty())
                    m_attachedCamerasMessage = QStringLiteral("No attached cameras were found on this device.");
                probeAttachedCameras();
            }
        }
        finish();
    }
    if (m_attachedFindRequested && generation == m_attachedFindGeneration) {
        m_attachedFindRequested = false;
        auto again = findAttachedCameras(false);
        co_await std::move(again);
    }
}

void CameraEditorModel::attachedCamerasDidChange()
{
    // Runs on its own; its result arrives as an update.
    findAttachedCameras(false);
}

// MARK: - ONVIF connect

void CameraEditorModel::connectONVIF()
{
    Update update(this);
    const auto url = CameraEndpointNormalizer::onvifURL(m_endpoint);
    if (!url || isPlaceholderONVIFEndpoint()) {
        m_onvifConnectionError = onvifGuidanceText();
        m_logger.warning(QStringLiteral("ONVIF connect refused: ") + *m_onvifConnectionError + QStringLiteral(" endpoint=")
                         + endpointForLog(m_endpoint));
        return;
    }
    const QString urlText = url->toString();
    m_logger.info(QStringLiteral("ONVIF connect requested endpoint=%1 usernamePresent=%2 passwordPresent=%3")
                      .arg(AppLog::redactedURL(urlText), flag(!m_username.isEmpty()), flag(!m_password.isEmpty())));
    const std::uint64_t generation = ++m_onvifConnectGeneration;
    m_isConnectingONVIF = true;
    m_onvifConnectionError.reset();
    m_onvifInspection.reset();
    m_onvifProfiles.clear();
    runONVIFConnect(QPointer(this), QUrl(urlText), m_username, m_password, generation);
}

QCoro::Task<void> CameraEditorModel::runONVIFConnect(QPointer<CameraEditorModel> self, QUrl url, QString username,
                                                     QString password, std::uint64_t generation)
{
    auto client = self->m_inputs.connections.onvifClient(url, username, password);
    auto inspecting = self->m_inputs.connections.onvifInspect(client);
    auto inspection = co_await std::move(inspecting);
    if (!self || generation != self->m_onvifConnectGeneration)
        co_return;
    CameraEditorModel& model = *self;
    Update update(&model);
    if (!inspection) {
        model.m_onvifConnectionError = inspection.error().errorDescription().left(300);
        model.m_logger.error(QStringLiteral("ONVIF connect failed endpoint=%1 error=%2")
                                 .arg(AppLog::redactedURL(url), AppLog::describe(inspection.error())));
        model.m_isConnectingONVIF = false;
        co_return;
    }
    inspection->profiles = boundedProfiles(inspection->profiles, model.m_logger);
    model.m_endpoint = inspection->endpoint.toString();
    model.m_endpointDraft = model.m_endpoint;
    model.m_onvifInspection = *inspection;
    model.m_deviceIdentity = model.m_deviceIdentity.value_or(CameraDeviceIdentity()).merged(inspection->deviceIdentity);
    model.m_onvifProfiles = inspection->profiles;
    model.m_logger.info(QStringLiteral("ONVIF connect succeeded endpoint=%1 mediaURL=%2 profiles=%3 serialPresent=%4 "
                                       "hardwarePresent=%5")
                            .arg(AppLog::redactedURL(inspection->endpoint), AppLog::redactedURL(inspection->mediaURL))
                            .arg(inspection->profiles.size())
                            .arg(flag(model.m_deviceIdentity->serialNumber.has_value()),
                                 flag(model.m_deviceIdentity->hardwareID.has_value())));
    if (model.m_selectedProfileToken) {
        const bool offered = std::ranges::any_of(
            inspection->profiles, [&](const OnvifProfile& profile) { return profile.token == *model.m_selectedProfileToken; });
        if (!offered) {
            model.m_logger.warning(QStringLiteral("Clearing stale ONVIF profile token after reconnect"));
            model.m_selectedProfileToken.reset();
        }
    }
    model.m_onvifClient = std::move(client);
    model.loadONVIFProfileProbes();
    model.m_isConnectingONVIF = false;
}

QList<OnvifProfile> CameraEditorModel::boundedProfiles(const QList<OnvifProfile>& profiles,
                                                       const nimbra::NimbraLogger& logger)
{
    QList<OnvifProfile> kept;
    QSet<QString> tokens;
    qsizetype dropped = 0;
    for (const OnvifProfile& profile : profiles) {
        if (profile.token.isEmpty() || profile.token.size() > kMaximumProfileTokenLength || tokens.contains(profile.token)
            || kept.size() >= kMaximumStreams) {
            ++dropped;
            continue;
        }
        tokens.insert(profile.token);
        kept.append(profile);
    }
    if (dropped > 0)
        logger.warning(QStringLiteral("Ignoring ONVIF profiles count=%1 kept=%2").arg(dropped).arg(kept.size()));
    return kept;
}

void CameraEditorModel::cancelONVIFConnect()
{
    Update update(this);
    ++m_onvifConnectGeneration;
    m_isConnectingONVIF = false;
}

void CameraEditorModel::loadONVIFProfileProbes()
{
    if (!m_onvifClient || !m_onvifInspection)
        return;
    std::vector<CameraStreamProbeJob> jobs;
    for (const OnvifProfile& profile : m_onvifProfiles)
        jobs.push_back(CameraStreamProbeJob::onvifProfile(profile.token, m_onvifClient, m_onvifInspection->mediaURL,
                                                          m_username, m_password));
    std::optional<QString> first = m_selectedProfileToken;
    if (!first && !m_onvifProfiles.isEmpty())
        first = m_onvifProfiles.first().token;
    m_streamProbes->load(std::move(jobs), first);
}

// MARK: - Discovery

void CameraEditorModel::openONVIFDiscovery()
{
    if (m_inputs.camera)
        return;
    Update update(this);
    m_focusedField.reset();
    commitEndpointDraft(false);
    if (m_inputs.onvifDiscovery)
        m_inputs.onvifDiscovery->start();
    if (usesDiscoveryPanel())
        m_showsDiscoveryPanel = true;
    else
        m_endpointDiscoverySheet = EndpointDiscoverySheet::onvif;
}

void CameraEditorModel::openRTSPScan()
{
    if (m_inputs.camera)
        return;
    Update update(this);
    m_focusedField.reset();
    commitEndpointDraft(false);
    if (usesDiscoveryPanel())
        m_showsDiscoveryPanel = true;
    else
        m_endpointDiscoverySheet = EndpointDiscoverySheet::rtsp;
}

void CameraEditorModel::openUniFiProtectDiscovery()
{
    Update update(this);
    m_focusedField.reset();
    commitEndpointDraft(false);
    if (m_inputs.startUniFiProtectDiscovery)
        m_inputs.startUniFiProtectDiscovery();
    if (usesDiscoveryPanel())
        m_showsDiscoveryPanel = true;
    else
        m_endpointDiscoverySheet = EndpointDiscoverySheet::uniFiProtect;
}

void CameraEditorModel::openRhombusDiscovery()
{
    Update update(this);
    m_focusedField.reset();
    commitEndpointDraft(false);
    if (usesDiscoveryPanel())
        m_showsDiscoveryPanel = true;
    else
        m_endpointDiscoverySheet = EndpointDiscoverySheet::rhombus;
}

void CameraEditorModel::openDiscovery()
{
    switch (m_kind) {
    case CameraConnectionKind::onvif: openONVIFDiscovery(); break;
    case CameraConnectionKind::rtsp: openRTSPScan(); break;
    case CameraConnectionKind::uniFiProtect: openUniFiProtectDiscovery(); break;
    case CameraConnectionKind::rhombus: openRhombusDiscovery(); break;
    case CameraConnectionKind::attached: break;
    }
}

QString CameraEditorModel::rawValue(EndpointDiscoverySheet sheet)
{
    switch (sheet) {
    case EndpointDiscoverySheet::onvif: return QStringLiteral("onvif");
    case EndpointDiscoverySheet::rtsp: return QStringLiteral("rtsp");
    case EndpointDiscoverySheet::uniFiProtect: return QStringLiteral("uniFiProtect");
    case EndpointDiscoverySheet::rhombus: return QStringLiteral("rhombus");
    }
    return {};
}

std::optional<CameraEditorModel::EndpointDiscoverySheet> CameraEditorModel::endpointDiscoverySheet(QStringView rawValue)
{
    for (auto sheet : {EndpointDiscoverySheet::onvif, EndpointDiscoverySheet::rtsp, EndpointDiscoverySheet::uniFiProtect,
                       EndpointDiscoverySheet::rhombus})
        if (CameraEditorModel::rawValue(sheet) == rawValue)
            return sheet;
    return std::nullopt;
}

void CameraEditorModel::applyNameRule(const QString& suggested)
{
    if (m_inputs.camera || m_hasEditedName)
        return;
    m_name = suggested;
}

std::optional<CameraEditorModel::CredentialSource> CameraEditorModel::credentialSource() const
{
    // Discovery is unauthenticated: anyone can answer with a known camera's endpoint reference.
    // Stored credentials go only to the address they were stored for, on the local network.
    const auto key = CameraEndpointNormalizer::onvifMatchKey(m_endpoint);
    const auto url = CameraEndpointNormalizer::onvifURL(m_endpoint);
    if (!key || !url || !isLocalHost(url->host().value_or(QString())))
        return std::nullopt;
    for (const CameraRecord& other : otherCamerasOnDevice()) {
        if (other.username.isEmpty() && other.password.isEmpty())
            continue;
        if (CameraEndpointNormalizer::onvifMatchKey(other.endpoint) != key)
            continue;
        return CredentialSource{other.name, other.username, other.password, m_endpoint};
    }
    return std::nullopt;
}

void CameraEditorModel::applyDiscoveredONVIFCamera(const DiscoveredOnvifCamera& camera)
{
    Update update(this);
    // The previous device's connect, identity and previews must not reach this one: a late
    // connect would reset the endpoint, and cached previews are keyed by profile tokens that
    // other devices use too.
    resetONVIFConnection(true);
    const QString serviceText = camera.serviceURL.toString();
    const auto normalized = CameraEndpointNormalizer::onvifURL(serviceText);
    const QString endpointText = normalized ? normalized->toString() : serviceText;
    m_showsDiscoveryPanel = false;
    m_kind = CameraConnectionKind::onvif;
    m_endpoint = endpointText;
    m_endpointDraft = endpointText;
    m_deviceIdentity = CameraDeviceIdentity().merged(camera.deviceIdentity);
    m_onvifInspection.reset();
    m_onvifProfiles.clear();
    m_onvifConnectionError.reset();
    m_selectedProfileToken.reset();
    resetUniFiProtectSelection();
    resetRhombusSelection();
    QString suggested = camera.name.trimmed();
    if (suggested.isEmpty()) {
        const QString host = camera.serviceURL.host().trimmed();
        const QString address = host.isEmpty() ? serviceText.trimmed() : host;
        suggested = address.isEmpty() ? FriendlyNameGenerator::randomName() : QStringLiteral("Camera ") + address;
    }
    applyNameRule(suggested);
    bool reused = false;
    m_credentialSource.reset();
    if (m_username.isEmpty() && m_password.isEmpty()) {
        if (auto source = credentialSource()) {
            m_username = source->username;
            m_password = source->password;
            m_credentialSource = source;
            reused = true;
        }
    }
    m_logger.info(QStringLiteral("Applied discovered ONVIF camera endpoint=%1 identityPresent=%2 credentialsReused=%3")
                      .arg(AppLog::redactedURL(serviceText), flag(!camera.deviceIdentity.isEmpty()), flag(reused)));
}

void CameraEditorModel::applyScannedRTSPService(const LocalPortScanResult& result)
{
    Update update(this);
    const QString endpointText = result.rtspURLString();
    m_showsDiscoveryPanel = false;
    m_kind = CameraConnectionKind::rtsp;
    m_endpoint = endpointText;
    m_endpointDraft = endpointText;
    resetONVIFConnection(true);
    resetUniFiProtectSelection();
    resetRhombusSelection();
    applyNameRule(QStringLiteral("Camera ") + result.host);
    m_logger.info(QStringLiteral("Applied scanned RTSP service endpoint=%1 interface=%2")
                      .arg(AppLog::redactedURL(endpointText), result.interfaceName));
}

QList<UniFiProtectStreamOption> CameraEditorModel::boundedStreams(const QList<UniFiProtectStreamOption>& streams,
                                                                  const nimbra::NimbraLogger& logger)
{
    QList<UniFiProtectStreamOption> kept;
    QSet<std::int64_t> ids;
    qsizetype dropped = 0;
    for (const auto& option : streams) {
        if (ids.contains(option.channel.id) || kept.size() >= kMaximumStreams) {
            ++dropped;
            continue;
        }
        ids.insert(option.channel.id);
        kept.append(option);
    }
    if (dropped > 0)
        logger.warning(QStringLiteral("Ignoring UniFi Protect channels count=%1 kept=%2").arg(dropped).arg(kept.size()));
    return kept;
}

void CameraEditorModel::applyUniFiProtectCamera(const UniFiProtectCameraCandidate& candidate)
{
    Update update(this);
    cancelUniFiProtectLoad();
    m_hasLoadedUniFiProtectStreams = true;
    m_showsDiscoveryPanel = false;
    m_kind = CameraConnectionKind::uniFiProtect;
    m_uniFiProtectStreams = boundedStreams(candidate.streams, m_logger);
    const auto usable = firstUsableStream(m_uniFiProtectStreams);
    m_selectedUniFiProtectChannelID = usable ? std::optional(usable->channel.id) : std::nullopt;
    m_uniFiProtectReference = candidate.reference(m_selectedUniFiProtectChannelID);
    m_endpoint = m_uniFiProtectReference->endpointString();
    m_endpointDraft = candidate.camera.displayName();
    m_uniFiProtectConnectionError.reset();
    resetONVIFConnection(true);
    resetRhombusSelection();
    applyNameRule(candidate.camera.displayName());
    const auto selected = selectedUniFiProtectStream();
    if (!selected || !selected->channel.isUsableRTSPStream())
        m_uniFiProtectConnectionError = kUniFiRTSPOffText;
    loadUniFiProtectStreamProbes();
    const auto usableCount = std::ranges::count_if(
        m_uniFiProtectStreams, [](const UniFiProtectStreamOption& option) { return option.channel.isUsableRTSPStream(); });
    m_logger.info(QStringLiteral("Applied UniFi Protect camera system=%1 camera=%2 streams=%3 usableStreams=%4")
                      .arg(nimbra::uuidText(candidate.system.id), candidate.camera.id)
                      .arg(m_uniFiProtectStreams.size())
                      .arg(usableCount));
}

void CameraEditorModel::applyRhombusCamera(const RhombusCameraCandidate& candidate)
{
    Update update(this);
    ++m_rhombusLoadGeneration;
    m_showsDiscoveryPanel = false;
    m_kind = CameraConnectionKind::rhombus;
    m_rhombusStreams = candidate.streams;
    const auto defaultStream = candidate.defaultStream();
    m_selectedRhombusQuality = defaultStream ? std::optional(defaultStream->quality) : std::nullopt;
    m_rhombusReference = candidate.reference(m_selectedRhombusQuality);
    m_endpoint = m_rhombusReference->endpointString();
    m_endpointDraft = candidate.camera.displayName();
    if (candidate.hasUsableStream())
        m_rhombusConnectionError.reset();
    else
        m_rhombusConnectionError = kRhombusNoRawStreamText;
    resetONVIFConnection(true);
    resetUniFiProtectSelection();
    applyNameRule(candidate.camera.displayName());
    loadRhombusStreamProbes();
    m_logger.info(QStringLiteral("Applied Rhombus camera organization=%1 camera=%2 streams=%3")
                      .arg(nimbra::uuidText(candidate.organization.id), candidate.camera.uuid)
                      .arg(m_rhombusStreams.size()));
}

// MARK: - Stream loading

void CameraEditorModel::loadUniFiProtectStreamsForCurrentCamera(bool forceReload)
{
    Update update(this);
    if (m_kind != CameraConnectionKind::uniFiProtect || !m_uniFiProtectReference)
        return;
    cancelUniFiProtectLoad();
    m_uniFiProtectConnectionError.reset();
    std::optional<UniFiProtectSystemRecord> system;
    if (m_inputs.uniFiSystemCatalog) {
        for (const auto& candidate : m_inputs.uniFiSystemCatalog->systems()) {
            if (candidate.id == m_uniFiProtectReference->systemID
                || (candidate.identity && candidate.identity->matches(m_uniFiProtectReference->systemIdentity))) {
                system = candidate;
                break;
            }
        }
    }
    if (!system) {
        m_uniFiProtectConnectionError = QStringLiteral(
            "This camera's UniFi Protect system is not configured. Add the system in Settings, then reload the streams.");
        return;
    }
    const std::uint64_t generation = m_uniFiProtectLoadGeneration;
    m_isLoadingUniFiProtectStreams = true;
    runUniFiProtectLoad(QPointer(this), generation, forceReload, *m_uniFiProtectReference, *system);
}

QCoro::Task<void> CameraEditorModel::runUniFiProtectLoad(QPointer<CameraEditorModel> self, std::uint64_t generation,
                                                         bool forceReload, UniFiProtectCameraReference reference,
                                                         UniFiProtectSystemRecord system)
{
    const auto lookUp = self->m_inputs.connections.uniFiCamera;
    if (!forceReload) {
        auto cachedLookup = lookUp(reference, system, UniFiProtectCameraLookupKind::cached);
        const auto cached = co_await std::move(cachedLookup);
        if (!self)
            co_return;
        if (cached && *cached) {
            if (generation != self->m_uniFiProtectLoadGeneration)
                co_return;
            self->applyLoadedUniFiProtectStreams(**cached);
        }
    }
    auto finalLookup = lookUp(reference, system,
                              forceReload ? UniFiProtectCameraLookupKind::reload : UniFiProtectCameraLookupKind::refresh);
    const auto outcome = co_await std::move(finalLookup);
    if (!self || generation != self->m_uniFiProtectLoadGeneration)
        co_return;
    CameraEditorModel& model = *self;
    Update update(&model);
    if (!outcome) {
        model.m_uniFiProtectConnectionError = outcome.error().errorDescription().left(300);
    } else if (!*outcome) {
        model.m_uniFiProtectConnectionError = QStringLiteral(
            "This camera was not found in UniFi Protect. Check the camera in Protect, then reload the streams.");
    } else {
        model.m_uniFiProtectConnectionError.reset();
        model.applyLoadedUniFiProtectStreams(**outcome);
    }
    model.m_isLoadingUniFiProtectStreams = false;
}

void CameraEditorModel::applyLoadedUniFiProtectStreams(const UniFiProtectCameraCandidate& candidate)
{
    Update update(this);
    const QList<UniFiProtectStreamOption> previous = m_uniFiProtectStreams;
    m_uniFiProtectStreams = boundedStreams(candidate.streams, m_logger);
    m_hasLoadedUniFiProtectStreams = true;
    if (!m_selectedUniFiProtectChannelID) {
        if (const auto usable = firstUsableStream(m_uniFiProtectStreams))
            m_selectedUniFiProtectChannelID = usable->channel.id;
    }
    const bool offered = m_selectedUniFiProtectChannelID
        && std::ranges::any_of(m_uniFiProtectStreams, [&](const UniFiProtectStreamOption& option) {
               return option.channel.id == *m_selectedUniFiProtectChannelID;
           });
    if (offered) {
        m_uniFiProtectReference = candidate.reference(m_selectedUniFiProtectChannelID);
        applySelectedUniFiProtectStream();
    } else {
        m_uniFiProtectConnectionError = QStringLiteral("The saved stream is no longer available. Select another stream.");
    }
    if (m_uniFiProtectStreams != previous)
        loadUniFiProtectStreamProbes();
    m_logger.info(QStringLiteral("Loaded UniFi Protect streams for existing camera system=%1 camera=%2 streams=%3")
                      .arg(nimbra::uuidText(candidate.system.id), candidate.camera.id)
                      .arg(m_uniFiProtectStreams.size()));
}

void CameraEditorModel::cancelUniFiProtectLoad()
{
    Update update(this);
    ++m_uniFiProtectLoadGeneration;
    m_isLoadingUniFiProtectStreams = false;
}

QCoro::Task<void> CameraEditorModel::loadRhombusStreamsForCurrentCameraIfNeeded()
{
    if (m_kind != CameraConnectionKind::rhombus || !m_rhombusReference || !m_inputs.connections.rhombusCameras)
        co_return;
    QPointer<CameraEditorModel> self(this);
    const std::uint64_t generation = m_rhombusLoadGeneration;
    const RhombusCameraReference wanted = *m_rhombusReference;
    QList<RhombusOrganizationRecord> organizations;
    if (m_inputs.rhombusCatalog)
        organizations = m_inputs.rhombusCatalog->organizations();
    auto listing = m_inputs.connections.rhombusCameras(organizations, false, false);
    const auto outcomes = co_await std::move(listing);
    // Another pick, a kind switch or the editor going away makes this answer someone else's.
    if (!self || generation != m_rhombusLoadGeneration || m_kind != CameraConnectionKind::rhombus || !m_rhombusReference
        || !m_rhombusReference->matches(wanted))
        co_return;
    Update update(this);
    std::optional<QString> failure;
    for (const auto& outcome : outcomes) {
        if (const auto* error = std::get_if<RhombusOrganizationCameraError>(&outcome)) {
            if (!failure || error->organization.id == wanted.organizationID)
                failure = error->message.left(300);
            continue;
        }
        const auto& snapshot = std::get<RhombusOrganizationCameraSnapshot>(outcome);
        for (const RhombusCameraCandidate& candidate : snapshot.cameras) {
            if (!candidate.reference(wanted.quality).matches(wanted))
                continue;
            m_rhombusStreams = candidate.streams;
            m_selectedRhombusQuality = wanted.quality;
            applySelectedRhombusStream();
            loadRhombusStreamProbes();
            m_logger.info(QStringLiteral("Loaded Rhombus streams for existing camera organization=%1 camera=%2 streams=%3")
                              .arg(nimbra::uuidText(candidate.organization.id), candidate.camera.uuid)
                              .arg(m_rhombusStreams.size()));
            co_return;
        }
    }
    if (failure) {
        m_rhombusConnectionError = failure;
        m_logger.warning(QStringLiteral("Rhombus camera lookup failed camera=%1").arg(wanted.cameraUUID));
    }
}

CameraRecord CameraEditorModel::probeRecord(CameraConnectionKind kind) const
{
    const nimbra::Date now = nimbra::Date::now();
    CameraRecord record;
    record.id = QUuid::createUuid();
    record.name = m_name;
    record.kind = kind;
    record.transport = kind == CameraConnectionKind::uniFiProtect ? m_transport : CameraTransportMode::tcp;
    record.useSRTP = kind == CameraConnectionKind::uniFiProtect && m_useSRTP;
    record.createdAt = now;
    record.updatedAt = now;
    return record;
}

void CameraEditorModel::loadUniFiProtectStreamProbes()
{
    QList<UniFiProtectSystemRecord> systems;
    if (m_inputs.uniFiSystemCatalog)
        systems = m_inputs.uniFiSystemCatalog->systems();
    std::vector<CameraStreamProbeJob> jobs;
    for (const auto& option : m_uniFiProtectStreams) {
        if (!option.channel.isUsableRTSPStream() || !m_uniFiProtectReference)
            continue;
        UniFiProtectCameraReference reference = *m_uniFiProtectReference;
        reference.channelID = option.channel.id;
        reference.channelName = option.channel.displayName();
        reference.rtspAlias = option.channel.rtspAlias;
        reference.streamURL = option.channel.streamURL;
        reference.videoWidth = option.channel.width;
        reference.videoHeight = option.channel.height;
        CameraRecord record = probeRecord(CameraConnectionKind::uniFiProtect);
        record.endpoint = reference.endpointString();
        record.uniFiProtect = reference;
        jobs.push_back(CameraStreamProbeJob::camera(record, QString::number(option.channel.id), systems));
    }
    std::optional<QString> first;
    if (const auto selected = selectedUniFiProtectStream())
        first = QString::number(selected->channel.id);
    m_streamProbes->load(std::move(jobs), first);
}

void CameraEditorModel::loadRhombusStreamProbes()
{
    if (!m_rhombusReference)
        return;
    std::vector<CameraStreamProbeJob> jobs;
    for (const auto& option : m_rhombusStreams) {
        RhombusCameraReference reference = *m_rhombusReference;
        reference.quality = option.quality;
        reference.streamURL = option.url.toString(QUrl::FullyEncoded);
        CameraRecord record = probeRecord(CameraConnectionKind::rhombus);
        record.endpoint = reference.endpointString();
        record.rhombus = reference;
        jobs.push_back(CameraStreamProbeJob::camera(record, orlentis::rawValue(option.quality), {}));
    }
    std::optional<QString> first;
    if (const auto selected = selectedRhombusStream())
        first = orlentis::rawValue(selected->quality);
    m_streamProbes->load(std::move(jobs), first);
}

void CameraEditorModel::applySelectedUniFiProtectStream()
{
    if (m_kind != CameraConnectionKind::uniFiProtect || !m_uniFiProtectReference)
        return;
    const auto selected = selectedUniFiProtectStream();
    if (!selected)
        return;
    Update update(this);
    const auto& channel = selected->channel;
    UniFiProtectCameraReference reference = *m_uniFiProtectReference;
    reference.channelID = channel.id;
    reference.channelName = channel.displayName();
    reference.rtspAlias = channel.rtspAlias;
    reference.streamURL = channel.streamURL;
    reference.videoWidth = channel.width;
    reference.videoHeight = channel.height;
    m_uniFiProtectReference = reference;
    m_endpoint = reference.endpointString();
    m_endpointDraft = reference.cameraName;
    if (channel.isUsableRTSPStream())
        m_uniFiProtectConnectionError.reset();
    else
        m_uniFiProtectConnectionError =
            QStringLiteral("RTSP is not enabled for %1. Enable RTSP for this quality in UniFi Protect, then reload the "
                           "streams in Orlentis.")
                .arg(channel.displayName());
}

void CameraEditorModel::applySelectedRhombusStream()
{
    if (m_kind != CameraConnectionKind::rhombus || !m_rhombusReference)
        return;
    const auto selected = selectedRhombusStream();
    if (!selected)
        return;
    Update update(this);
    RhombusCameraReference reference = *m_rhombusReference;
    reference.quality = selected->quality;
    reference.streamURL = selected->url.toString(QUrl::FullyEncoded);
    m_rhombusReference = reference;
    m_endpoint = reference.endpointString();
    m_endpointDraft = reference.cameraName;
    m_rhombusConnectionError.reset();
}

// MARK: - Appearing and disappearing

QCoro::Task<void> CameraEditorModel::appear()
{
    if (m_inputs.camera) {
        if (m_kind == CameraConnectionKind::onvif && !m_onvifInspection && !m_isConnectingONVIF)
            connectONVIF();
        if (m_kind == CameraConnectionKind::uniFiProtect && !m_hasLoadedUniFiProtectStreams)
            loadUniFiProtectStreamsForCurrentCamera(false);
    }
    auto rhombus = loadRhombusStreamsForCurrentCameraIfNeeded();
    co_await std::move(rhombus);
}

void CameraEditorModel::disappear()
{
    Update update(this);
    cancelONVIFConnect();
    cancelUniFiProtectLoad();
    ++m_rhombusLoadGeneration;
    ++m_attachedFindGeneration;
    m_attachedFindRequested = false;
    m_streamProbes->cancel();
}

// MARK: - Saving

QString CameraEditorModel::endpointForLog(const QString& text) const
{
    // Text that does not parse as a URL may still hold credentials or tokens: it is redacted too.
    return AppLog::redactedURL(text.trimmed());
}

void CameraEditorModel::save()
{
    if (m_isSaving || m_isClosed)
        return;
    Update update(this);
    const auto refuse = [&] {
        m_logger.warning(QStringLiteral("Refusing to save camera with invalid endpoint kind=%1 endpoint=%2")
                             .arg(rawKind(m_kind), endpointForLog(m_endpoint)));
    };
    const auto normalized = normalizedEndpoint(m_endpoint, m_kind);
    if (!normalized)
        return refuse();
    if (m_kind == CameraConnectionKind::onvif && isPlaceholderONVIFEndpoint())
        return refuse();
    if (m_kind == CameraConnectionKind::uniFiProtect) {
        const auto selected = selectedUniFiProtectStream();
        const bool usable = (m_uniFiProtectReference && m_uniFiProtectReference->hasUsableRTSPReference())
            || (selected && selected->channel.isUsableRTSPStream());
        if (!usable)
            return refuse();
    }
    if (m_kind == CameraConnectionKind::rhombus) {
        if (!m_rhombusReference || (!selectedRhombusStream() && !m_rhombusReference->streamURL))
            return refuse();
    }
    QString endpointText = *normalized;
    if (m_kind == CameraConnectionKind::rtsp) {
        // The only place the credentials join the RTSP address: the stored form carries them
        // when the address has none of its own.
        const auto withCredentials = CameraEndpointNormalizer::rtspURL(m_endpoint, m_username, m_password);
        if (!withCredentials)
            return refuse();
        endpointText = withCredentials->toString();
    }

    applySelectedUniFiProtectStream();
    applySelectedRhombusStream();
    // The selection step may move the reference to the chosen stream: the stored endpoint must
    // name that same stream.
    if (m_kind == CameraConnectionKind::uniFiProtect || m_kind == CameraConnectionKind::rhombus)
        endpointText = normalizedEndpoint(m_endpoint, m_kind).value_or(endpointText);

    CameraRecord record;
    const nimbra::Date now = nimbra::Date::now();
    CameraOrientation orientation = CameraOrientation::identity();
    if (m_inputs.camera) {
        // The stored record, not the copy the editor opened with: an orientation changed in
        // playback meanwhile stays, and a camera deleted meanwhile is not created again.
        const auto& cameras = m_inputs.catalog->cameras();
        const auto stored = std::ranges::find(cameras, m_inputs.camera->id, &CameraRecord::id);
        if (stored == cameras.end()) {
            m_saveError = kCameraGoneText;
            m_logger.warning(QStringLiteral("Refusing to save camera that no longer exists id=%1")
                                 .arg(nimbra::uuidText(m_inputs.camera->id)));
            Q_EMIT saveFinished(false);
            return;
        }
        orientation = stored->orientation;
        record.id = m_inputs.camera->id;
        record.createdAt = m_inputs.camera->createdAt;
    } else {
        record.id = QUuid::createUuid();
        record.createdAt = now;
    }
    const bool keepsCredentials = m_kind == CameraConnectionKind::onvif || m_kind == CameraConnectionKind::rtsp;
    record.name = m_name.trimmed();
    record.kind = m_kind;
    record.endpoint = endpointText;
    record.username = keepsCredentials ? m_username : QString();
    record.password = keepsCredentials ? m_password : QString();
    if (m_kind == CameraConnectionKind::onvif) {
        record.profileToken = m_selectedProfileToken;
        if (m_deviceIdentity && !m_deviceIdentity->isEmpty())
            record.deviceIdentity = m_deviceIdentity;
    }
    if (m_kind == CameraConnectionKind::uniFiProtect)
        record.uniFiProtect = m_uniFiProtectReference;
    if (m_kind == CameraConnectionKind::rhombus)
        record.rhombus = m_rhombusReference;
    if (m_kind == CameraConnectionKind::attached)
        record.attachedCamera = m_attachedReference;
    record.transport = m_transport;
    record.useSRTP = m_kind == CameraConnectionKind::uniFiProtect && m_useSRTP;
    record.orientation = orientation;
    record.ptzSpeeds = m_ptzSpeeds;
    record.updatedAt = now;

    m_isSaving = true;
    m_saveError.reset();
    runSave(QPointer(this), record, endpointText);
}

QCoro::Task<void> CameraEditorModel::runSave(QPointer<CameraEditorModel> self, CameraRecord record, QString endpointText)
{
    auto writing = self->m_inputs.catalog->upsert(record);
    const auto written = co_await writing;
    if (!self)
        co_return;
    CameraEditorModel& model = *self;
    {
        Update update(&model);
        model.m_isSaving = false;
        if (!written) {
            // The catalog refused the write (a managed Space, a failing disk): the editor stays
            // open with the reason, and the host hears of no save.
            model.m_saveError = written.error().message();
            model.m_logger.error(QStringLiteral("Failed to save camera id=%1 kind=%2 error=%3")
                                     .arg(nimbra::uuidText(record.id), rawKind(record.kind), written.error().message()));
        } else {
            model.m_isClosed = true;
        }
    }
    if (!written) {
        Q_EMIT model.saveFinished(false);
        co_return;
    }
    if (model.m_inputs.onSaved)
        model.m_inputs.onSaved(record.id);
    if (!self)
        co_return;
    model.m_logger.info(QStringLiteral("Saved camera id=%1 kind=%2 endpoint=%3 profileSelected=%4")
                            .arg(nimbra::uuidText(record.id), rawKind(record.kind), AppLog::redactedURL(endpointText),
                                 flag(record.profileToken.has_value())));
    Q_EMIT model.saveFinished(true);
    if (!self)
        co_return;
    if (model.m_inputs.onClose)
        model.m_inputs.onClose(true);
    else
        Q_EMIT model.dismissRequested(true);
}

void CameraEditorModel::close()
{
    {
        Update update(this);
        m_isClosed = true;
    }
    if (m_inputs.onClose)
        m_inputs.onClose(false);
    else
        Q_EMIT dismissRequested(false);
}

} // namespace orlentis
