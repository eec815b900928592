#include "OrlentisEditorUI/CameraDeviceDetails.h"

#include "CameraONVIF/OnvifCertificatePins.h"
#include "CameraPersistence/RhombusOrganizationCatalog.h"
#include "CameraSupport/CertificateChanges.h"
#include "CameraSupport/TypedName.h"
#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisEditor/CameraEditorModel.h"
#include "OrlentisPlayback/TrustCertificateDialog.h"

#include <QGridLayout>
#include <QPushButton>
#include <QUrl>

namespace orlentis {

namespace {

// Peer error texts are cut here, as everywhere else the application shows them.
constexpr qsizetype kMaximumErrorLength = 300;

QString capped(const QString& text)
{
    return text.size() > kMaximumErrorLength ? text.left(kMaximumErrorLength) + QChar(0x2026) : text;
}

CameraDeviceDetails::Content errorContent(const QString& text)
{
    CameraDeviceDetails::Content content;
    content.text = capped(text);
    content.isError = true;
    return content;
}

CameraDeviceDetails::Content noteContent(const QString& text)
{
    CameraDeviceDetails::Content content;
    content.text = text;
    return content;
}

// What a device, console or the cloud sent (or a name stored before names were checked), shown as
// the rest of the app shows such names: tabs and line breaks as one space, the other control
// characters (a right-to-left override among them) gone, so nothing reverses or breaks the line.
QString shown(const QString& text)
{
    return TypedName::display(text).trimmed();
}

} // namespace

QList<DeviceDetailField> CameraDeviceDetails::fields(const CameraDeviceIdentity& identity)
{
    const std::pair<const char*, const std::optional<QString>*> candidates[] = {
        {"Manufacturer", &identity.manufacturer},   {"Model", &identity.model},
        {"Firmware", &identity.firmwareVersion},    {"Serial Number", &identity.serialNumber},
        {"Hardware ID", &identity.hardwareID},      {"Identifier", &identity.onvifEndpointReference},
    };
    QList<DeviceDetailField> result;
    for (const auto& [label, value] : candidates) {
        if (!*value)
            continue;
        const QString trimmed = shown(**value);
        if (!trimmed.isEmpty())
            result.append({QString::fromLatin1(label), trimmed});
    }
    return result;
}

CameraDeviceDetails::Content CameraDeviceDetails::onvifContent(const CameraEditorModel& model)
{
    if (model.onvifConnectionError()) {
        Content content = errorContent(*model.onvifConnectionError());
        content.offersCertificateTrust = CertificateChanges::shared().forSentence(*model.onvifConnectionError()).has_value();
        return content;
    }
    Content content;
    content.selectableValues = true;
    const auto& inspection = model.onvifInspection();
    if (inspection && inspection->information) {
        content.rows = fields(inspection->information->deviceIdentity().merged(model.deviceIdentity()));
        if (content.rows.isEmpty())
            return noteContent(QStringLiteral("The camera did not provide device details."));
        // The device's leaf as pinned at the first connection, for comparing with what it shows.
        const QUrl address(model.endpoint().trimmed());
        if (address.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0) {
            if (const auto pinned = OnvifCertificatePins::shared()->pinnedFingerprint(address.host(), address.port(443)))
                content.rows.append({QStringLiteral("Certificate SHA-256"),
                                     TrustCertificateDialog::wrappedFingerprint(CertificateChange::fingerprintText(*pinned))});
        }
        return content;
    }
    if (model.deviceIdentity() && !model.deviceIdentity()->isEmpty()) {
        content.rows = fields(*model.deviceIdentity());
        if (content.rows.isEmpty())
            return noteContent(QStringLiteral("The camera has discovery metadata but no displayable device details."));
        return content;
    }
    return noteContent(QStringLiteral("Details become available after you connect to a camera."));
}

CameraDeviceDetails::Content CameraDeviceDetails::uniFiProtectContent(const CameraEditorModel& model)
{
    if (model.uniFiProtectConnectionError()) {
        Content content = errorContent(*model.uniFiProtectConnectionError());
        content.offersCertificateTrust = CertificateChanges::shared().forSentence(*model.uniFiProtectConnectionError()).has_value();
        return content;
    }
    Content content;
    const auto& reference = model.uniFiProtectReference();
    if (!reference)
        return content;
    content.rows.append({QStringLiteral("Camera"), shown(reference->cameraName)});
    if (reference->cameraHost)
        content.rows.append({QStringLiteral("Address"), shown(*reference->cameraHost)});
    if (reference->cameraMAC)
        content.rows.append({QStringLiteral("MAC"), shown(*reference->cameraMAC)});
    if (reference->channelName)
        content.rows.append({QStringLiteral("Stream"), shown(*reference->channelName)});
    return content;
}

CameraDeviceDetails::Content CameraDeviceDetails::rhombusContent(const CameraEditorModel& model,
                                                                 const RhombusOrganizationCatalog* organizations)
{
    if (model.rhombusConnectionError())
        return errorContent(*model.rhombusConnectionError());
    Content content;
    const auto& reference = model.rhombusReference();
    if (!reference)
        return content;
    content.rows.append({QStringLiteral("Camera"), shown(reference->cameraName)});
    if (auto modelName = reference->modelName())
        content.rows.append({QStringLiteral("Model"), shown(*modelName)});
    if (reference->serialNumber)
        content.rows.append({QStringLiteral("Serial Number"), shown(*reference->serialNumber)});
    if (reference->lanAddress)
        content.rows.append({QStringLiteral("Address"), shown(*reference->lanAddress)});
    if (reference->locationName)
        content.rows.append({QStringLiteral("Location"), shown(*reference->locationName)});
    if (organizations) {
        for (const auto& organization : organizations->organizations()) {
            if (organization.id == reference->organizationID) {
                content.rows.append({QStringLiteral("Organization"), shown(organization.name)});
                break;
            }
        }
    }
    return content;
}

CameraDeviceDetails::CameraDeviceDetails(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("deviceDetails"));
    m_layout = new QGridLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setHorizontalSpacing(16);
    m_layout->setVerticalSpacing(10);
    m_layout->setColumnStretch(1, 1);
    setContent(Content{{}, QString(), false, false});
}

void CameraDeviceDetails::setContent(const Content& content)
{
    if (content == m_content && m_layout->count() > 0)
        return;
    m_content = content;
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (m_content.text) {
        auto* label = new DesignLabel(*m_content.text, TextStyle::body, this);
        label->setObjectName(QStringLiteral("detailsText"));
        label->setWrapping(true);
        if (m_content.isError)
            label->setColor(Appearance::shared().systemRed());
        else
            label->setForeground(Foreground::secondary);
        m_layout->addWidget(label, 0, 0, 1, 2);
        if (m_content.offersCertificateTrust) {
            auto* trust = new QPushButton(TrustCertificateDialog::actionTitle(), this);
            trust->setObjectName(QStringLiteral("trustCertificateButton"));
            connect(trust, &QPushButton::clicked, this, [this] {
                if (m_content.text)
                    TrustCertificateDialog::offer(*m_content.text, this, [this] { Q_EMIT certificateTrusted(); });
            });
            m_layout->addWidget(trust, 1, 0, 1, 2, Qt::AlignLeft);
        }
        return;
    }
    int row = 0;
    for (const DeviceDetailField& field : m_content.rows) {
        auto* name = new DesignLabel(field.label, TextStyle::body, this);
        auto* value = new DesignLabel(field.value, TextStyle::body, this);
        value->setObjectName(QStringLiteral("detail.") + field.label);
        value->setForeground(Foreground::secondary);
        value->setWrapping(true);
        value->setAlignment(Qt::AlignRight | Qt::AlignTop);
        // A screen reader reads the value itself, the row's label beside it: named after the
        // label, the value was never read at all.
        value->setAccessibleDescription(field.label);
        if (m_content.selectableValues)
            value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        m_layout->addWidget(name, row, 0, Qt::AlignLeft | Qt::AlignTop);
        m_layout->addWidget(value, row, 1);
        ++row;
    }
}

} // namespace orlentis
