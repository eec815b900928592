#include "OrlentisEditorUI/CameraStreamingSection.h"

#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/LibraryPalette.h"
#include "OrlentisDesign/SegmentedControl.h"
#include "OrlentisDesign/ToggleSwitch.h"
#include "OrlentisEditor/CameraEditorModel.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>

namespace orlentis {

CameraStreamingSection::CameraStreamingSection(CameraEditorModel& model, QWidget* parent)
    : EditorSection(tr("Streaming"), parent)
    , m_model(&model)
    , m_transport(new QButtonGroup(this))
    , m_srtp(new ToggleSwitch)
{
    setObjectName(QStringLiteral("camera.streamingSection"));
    // A segmented choice: two adjoining checkable buttons, one per transport in declaration order.
    auto* segments = new QWidget;
    auto* segmentsLayout = new QHBoxLayout(segments);
    segmentsLayout->setContentsMargins(0, 0, 0, 0);
    segmentsLayout->setSpacing(0);
    const CameraTransportMode modes[] = {CameraTransportMode::tcp, CameraTransportMode::udp};
    for (CameraTransportMode mode : modes) {
        auto* button = new QPushButton(rawValue(mode).toUpper());
        button->setObjectName(QStringLiteral("camera.transport.") + rawValue(mode));
        button->setCheckable(true);
        button->setMinimumWidth(72);
        m_transport->addButton(button, static_cast<int>(mode));
        segmentsLayout->addWidget(button);
    }
    SegmentedControl::install(*m_transport, *segments, tr("Transport"));
    styleSegments();
    connect(&Appearance::shared(), &Appearance::changed, this, &CameraStreamingSection::styleSegments);
    segmentsLayout->addStretch(1);
    m_transportRow = labeledRow(tr("Transport"), segments);
    addRow(m_transportRow);
    connect(m_transport, &QButtonGroup::idClicked, this, [this](int id) {
        if (m_model)
            m_model->setTransport(static_cast<CameraTransportMode>(id));
    });

    m_srtp->setObjectName(QStringLiteral("camera.srtp"));
    m_srtp->setAccessibleName(QStringLiteral("SRTP"));
    auto* switchHolder = new QWidget;
    auto* switchLayout = new QHBoxLayout(switchHolder);
    switchLayout->setContentsMargins(0, 0, 0, 0);
    switchLayout->addStretch(1);
    switchLayout->addWidget(m_srtp);
    m_srtpRow = labeledRow(tr("SRTP"), switchHolder);
    addRow(m_srtpRow);
    m_srtpNote = note(tr("Encrypt media packets for this camera. Requires a secure connection from Protect. "
                         "Changes apply the next time you open playback."));
    addRow(m_srtpNote);
    connect(m_srtp, &QAbstractButton::toggled, this, [this](bool on) {
        if (m_model && m_model->useSRTP() != on)
            m_model->setUseSRTP(on);
    });
    refresh();
}

// TCP and UDP read as one segmented control: the chosen one filled with the tint.
void CameraStreamingSection::styleSegments()
{
    const QString accent = LibraryPalette::accent().name();
    const QString text = Appearance::shared().foreground(Foreground::primary).name();
    const QString base = QStringLiteral("QPushButton { border: 1px solid %1; padding: 3px 14px; background: transparent; "
                                        "color: %2; %3 } QPushButton:checked { background: %1; color: white; }");
    m_transport->button(static_cast<int>(CameraTransportMode::tcp))
        ->setStyleSheet(base.arg(accent, text,
                                 QStringLiteral("border-top-left-radius: 6px; border-bottom-left-radius: 6px; "
                                                "border-right: none;")));
    m_transport->button(static_cast<int>(CameraTransportMode::udp))
        ->setStyleSheet(base.arg(accent, text,
                                 QStringLiteral("border-top-right-radius: 6px; border-bottom-right-radius: 6px;")));
}

QAbstractButton* CameraStreamingSection::transportButton(int index) const
{
    return m_transport->button(index);
}

void CameraStreamingSection::refresh()
{
    if (!m_model)
        return;
    const bool protect = m_model->kind() == CameraConnectionKind::uniFiProtect;
    m_transportRow->setVisible(!protect);
    m_srtpRow->setVisible(protect);
    m_srtpNote->setVisible(protect);
    if (QAbstractButton* button = m_transport->button(static_cast<int>(m_model->transport())); button && !button->isChecked())
        button->setChecked(true);
    if (m_srtp->isChecked() != m_model->useSRTP()) {
        const QSignalBlocker blocker(m_srtp);
        m_srtp->setChecked(m_model->useSRTP());
        m_srtp->update();
    }
}

} // namespace orlentis
