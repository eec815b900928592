#pragma once

#include "Models/CameraDeviceIdentity.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QGridLayout;

namespace orlentis {

class CameraEditorModel;
class RhombusOrganizationCatalog;

// One label and value row of a device's details.
struct DeviceDetailField {
    QString label;
    QString value;
    bool operator==(const DeviceDetailField&) const = default;
};

// What the editor knows about the device behind the camera: the rows of the Details section, or
// the text shown in their place (a connection error in red, or a note). Every value is a peer
// text and shown as plain text.
class CameraDeviceDetails : public QWidget {
    Q_OBJECT
public:
    struct Content {
        QList<DeviceDetailField> rows;
        // Shown instead of rows: in red when `isError`, else in the secondary style.
        std::optional<QString> text;
        bool isError = false;
        // ONVIF values can be selected and copied.
        bool selectableValues = false;
        // The error names a changed certificate the person can look at and trust.
        bool offersCertificateTrust = false;
        bool operator==(const Content&) const = default;
    };

    // Manufacturer, Model, Firmware, Serial Number, Hardware ID, Identifier: present values
    // trimmed, blank ones left out; discovery scopes never shown.
    static QList<DeviceDetailField> fields(const CameraDeviceIdentity& identity);

    static Content onvifContent(const CameraEditorModel& model);
    static Content uniFiProtectContent(const CameraEditorModel& model);
    static Content rhombusContent(const CameraEditorModel& model, const RhombusOrganizationCatalog* organizations);

    explicit CameraDeviceDetails(QWidget* parent = nullptr);

    void setContent(const Content& content);
    const Content& content() const { return m_content; }

Q_SIGNALS:
    // The person trusted the changed certificate the error named; the connection may be retried.
    void certificateTrusted();

private:
    Content m_content;
    QGridLayout* m_layout = nullptr;
};

} // namespace orlentis
