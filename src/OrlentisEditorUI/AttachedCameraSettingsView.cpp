#include "OrlentisEditorUI/AttachedCameraSettingsView.h"

#include "AttachedCameras/AttachedCameraMonitor.h"
#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/ToggleSwitch.h"
#include "OrlentisDesign/WorkspaceButton.h"
#include "OrlentisEditor/CameraEditorModel.h"

#include <QComboBox>
#include <QHBoxLayout>

namespace orlentis {

namespace {

DesignLabel* valueLabel()
{
    auto* label = new DesignLabel({}, TextStyle::body);
    label->setForeground(Foreground::secondary);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setWrapping(true);
    return label;
}

bool sameFormat(const AttachedCameraFormat& a, const AttachedCameraFormat& b)
{
    return a.width == b.width && a.height == b.height && a.frameRate == b.frameRate;
}

} // namespace

AttachedCameraSettingsView::AttachedCameraSettingsView(CameraEditorModel& model, QWidget* parent)
    : EditorSection(QStringLiteral("Attached camera"), parent)
    , m_model(&model)
    , m_cameraName(valueLabel())
    , m_hostName(valueLabel())
    , m_notHere(note({}, false))
    , m_find(new WorkspaceButton({}, WorkspaceButtonRole::standard))
    , m_disconnected(note(tr("The saved camera is disconnected or unavailable. Connect it to this device, then find "
                             "cameras again."),
                          false))
    , m_formats(new QComboBox)
    , m_microphone(new ToggleSwitch)
    , m_microphoneNote(note(tr("Audio uses the host device\u2019s default microphone. Speaker playback starts muted.")))
    , m_status(note({}, false))
{
    setObjectName(QStringLiteral("camera.attachedSection"));
    m_cameraRow = labeledRow(tr("Camera"), m_cameraName);
    m_hostRow = labeledRow(tr("Host device"), m_hostName);
    addRow(m_cameraRow);
    addRow(m_hostRow);
    addRow(m_notHere);

    m_find->setObjectName(QStringLiteral("camera.findAttached"));
    m_find->setSymbol(QStringLiteral("web.camera"));
    auto* findRow = new QWidget;
    auto* findLayout = new QHBoxLayout(findRow);
    findLayout->setContentsMargins(0, 0, 0, 0);
    findLayout->addWidget(m_find);
    findLayout->addStretch(1);
    addRow(findRow);
    connect(m_find, &QPushButton::clicked, this, [this] {
        if (m_model)
            m_model->findAttachedCameras(true);
    });
    addRow(m_disconnected);

    m_formats->setObjectName(QStringLiteral("camera.videoFormat"));
    m_formats->setAccessibleName(tr("Video format"));
    m_formats->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_formatRow = labeledRow(tr("Video format"), m_formats);
    addRow(m_formatRow);
    connect(m_formats, &QComboBox::activated, this, &AttachedCameraSettingsView::formatChosen);

    m_microphone->setObjectName(QStringLiteral("camera.microphone"));
    m_microphone->setAccessibleName(tr("Include microphone audio"));
    auto* switchHolder = new QWidget;
    auto* switchLayout = new QHBoxLayout(switchHolder);
    switchLayout->setContentsMargins(0, 0, 0, 0);
    switchLayout->addStretch(1);
    switchLayout->addWidget(m_microphone);
    m_microphoneRow = labeledRow(tr("Include microphone audio"), switchHolder);
    addRow(m_microphoneRow);
    addRow(m_microphoneNote);
    connect(m_microphone, &QAbstractButton::toggled, this, [this](bool on) {
        if (!m_model || m_filling || !m_model->attachedReference())
            return;
        AttachedCameraReference reference = *m_model->attachedReference();
        reference.audioEnabled = on;
        m_model->setAttachedReference(reference);
    });

    m_status->setObjectName(QStringLiteral("camera.attachedStatus"));
    addRow(m_status);
    addRow(note(tr("Built-in and USB cameras connect through their host device. Their saved settings can be shared "
                   "with your other devices.")));

    // Every device change is a find of its own; the model folds the ones that arrive during a
    // find into one more.
    connect(&AttachedCameraMonitor::shared(), &AttachedCameraMonitor::devicesChanged, this, [this] {
        if (m_model)
            m_model->attachedCamerasDidChange();
    });
    refresh();
}

bool AttachedCameraSettingsView::isOnAnotherHost() const
{
    if (!m_model)
        return false;
    const auto& host = m_model->attachedHost();
    const auto& reference = m_model->attachedReference();
    return host && reference && (!reference->isValid() || reference->hostDeviceID != host->id);
}

void AttachedCameraSettingsView::showEvent(QShowEvent* event)
{
    EditorSection::showEvent(event);
    if (!m_shownOnce && m_model) {
        m_shownOnce = true;
        m_model->findAttachedCameras(false);
    }
}

void AttachedCameraSettingsView::refresh()
{
    if (!m_model)
        return;
    const auto& reference = m_model->attachedReference();
    const auto& devices = m_model->attachedDevices();
    const bool loading = m_model->isFindingAttachedCameras();
    const bool elsewhere = isOnAnotherHost();
    const AttachedCameraDevice* selected = nullptr;
    if (reference)
        for (const auto& device : devices)
            if (device.id == reference->captureDeviceID) {
                selected = &device;
                break;
            }

    m_cameraRow->setVisible(reference.has_value());
    m_hostRow->setVisible(reference.has_value());
    if (reference) {
        m_cameraName->setText(reference->cameraName);
        m_hostName->setText(reference->hostDeviceName);
        m_notHere->setText(tr("This camera is not available on this device. Open it on %1.")
                               .arg(reference->hostDeviceName));
    }
    m_notHere->setVisible(reference && elsewhere);
    m_find->parentWidget()->setVisible(!elsewhere);
    m_find->setTitle(loading ? tr("Finding cameras\u2026") : tr("Find cameras on this device"));
    m_find->setEnabled(!loading);
    m_disconnected->setVisible(!elsewhere && reference && !loading && m_model->attachedHost() && !selected);

    m_formatRow->setVisible(!elsewhere && selected);
    m_filling = true;
    // The entries are rebuilt only when they change, so an open list is not disturbed by other
    // updates of the editor.
    QList<std::pair<QString, QString>> entries;
    int current = 0;
    if (selected) {
        const std::optional<AttachedCameraFormat> stored = reference ? reference->format : std::nullopt;
        entries.append({tr("Automatic"), QString()});
        const bool offered = stored
            && std::any_of(selected->formats.begin(), selected->formats.end(),
                           [&](const AttachedCameraFormat& format) { return sameFormat(format, *stored); });
        if (stored && !offered) {
            entries.append({tr("%1 (unavailable)").arg(stored->title()), stored->id()});
            current = 1;
        }
        for (const auto& format : selected->formats) {
            entries.append({format.title(), format.id()});
            if (stored && offered && current == 0 && sameFormat(format, *stored))
                current = int(entries.size()) - 1;
        }
    }
    bool same = m_formats->count() == entries.size();
    for (int index = 0; same && index < entries.size(); ++index)
        same = m_formats->itemText(index) == entries[index].first
            && m_formats->itemData(index).toString() == entries[index].second;
    if (!same) {
        m_formats->clear();
        for (const auto& [title, id] : entries)
            m_formats->addItem(title, id);
    }
    if (!entries.isEmpty() && m_formats->currentIndex() != current)
        m_formats->setCurrentIndex(current);
    m_microphoneRow->setVisible(reference.has_value());
    m_microphoneNote->setVisible(reference.has_value());
    if (m_microphone->isChecked() != (reference && reference->audioEnabled)) {
        m_microphone->setChecked(reference && reference->audioEnabled);
        m_microphone->update();
    }
    m_filling = false;

    const auto& message = m_model->attachedCamerasMessage();
    m_status->setText(message.value_or(QString()));
    m_status->setVisible(message.has_value());
}

void AttachedCameraSettingsView::formatChosen(int index)
{
    if (!m_model || m_filling || !m_model->attachedReference())
        return;
    AttachedCameraReference reference = *m_model->attachedReference();
    const QString id = m_formats->itemData(index).toString();
    if (id.isEmpty()) {
        reference.format.reset();
    } else if (reference.format && reference.format->id() == id) {
        return; // the unavailable entry: the stored format stays
    } else {
        for (const auto& device : m_model->attachedDevices())
            if (device.id == reference.captureDeviceID)
                for (const auto& format : device.formats)
                    if (format.id() == id)
                        reference.format = format;
    }
    m_model->setAttachedReference(reference);
}

} // namespace orlentis
