#include "OrlentisPlayback/CameraCaptureControls.h"

#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/FocusKeeping.h"
#include "OrlentisDesign/LibraryPalette.h"
#include "OrlentisDesign/SymbolIcon.h"
#include "OrlentisPlayback/CameraCaptureController.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace orlentis {

CameraCaptureControls::CameraCaptureControls(CameraCaptureController& capture, bool isStreaming, QWidget* parent)
    : QWidget(parent)
    , m_capture(&capture)
    , m_isStreaming(isStreaming)
    , m_snapshot(new QPushButton(this))
    , m_record(new QPushButton(this))
    , m_message(new QLabel(this))
    , m_savedActions(new QWidget(this))
    , m_open(new QPushButton(QStringLiteral("Open"), m_savedActions))
    , m_showInFolder(new QPushButton(QStringLiteral("Show in Folder"), m_savedActions))
{
    setObjectName(QStringLiteral("captureControls"));
    m_snapshot->setObjectName(QStringLiteral("snapshotButton"));
    m_record->setObjectName(QStringLiteral("recordButton"));
    m_message->setObjectName(QStringLiteral("captureMessage"));
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    // A long message wraps to the panel's width instead of widening it.
    m_message->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_message->setFont(Appearance::font(TextStyle::caption, font()));
    m_message->setStyleSheet(QStringLiteral("color: white;"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(m_snapshot);
    row->addWidget(m_record);
    row->addStretch();
    m_open->setObjectName(QStringLiteral("captureOpen"));
    m_showInFolder->setObjectName(QStringLiteral("captureShowInFolder"));
    auto* savedRow = new QHBoxLayout(m_savedActions);
    savedRow->setContentsMargins(0, 0, 0, 0);
    savedRow->setSpacing(12);
    savedRow->addWidget(m_open);
    savedRow->addWidget(m_showInFolder);
    savedRow->addStretch();
    m_savedActions->hide();
    // The message goes above the buttons: the panel grows upwards from the bottom, so the buttons
    // stay under the pointer when it comes and goes.
    column->addWidget(m_message);
    column->addWidget(m_savedActions);
    column->addLayout(row);
    connect(m_open, &QPushButton::clicked, this, [this] {
        if (const auto file = m_capture ? m_capture->savedFile() : std::nullopt)
            QDesktopServices::openUrl(QUrl::fromLocalFile(*file));
    });
    connect(m_showInFolder, &QPushButton::clicked, this, [this] {
        if (const auto file = m_capture ? m_capture->savedFile() : std::nullopt)
            QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(*file).absolutePath()));
    });
    connect(m_snapshot, &QPushButton::clicked, this, [this] {
        if (m_capture && !isOffKeepingFocus(m_snapshot))
            m_capture->takeSnapshot();
    });
    connect(m_record, &QPushButton::clicked, this, [this] {
        if (!m_capture || isOffKeepingFocus(m_record))
            return;
        if (m_capture->canStop())
            m_capture->stopRecording(std::nullopt);
        else
            m_capture->startRecording();
    });
    connect(&capture, &CameraCaptureController::changed, this, &CameraCaptureControls::refresh);
    refresh();
}

void CameraCaptureControls::setStreaming(bool streaming)
{
    m_isStreaming = streaming;
    refresh();
}

void CameraCaptureControls::setUnavailableReason(const std::optional<QString>& reason)
{
    if (reason == m_unavailable)
        return;
    m_unavailable = reason;
    refresh();
}

void CameraCaptureControls::refresh()
{
    if (!m_capture)
        return;
    const bool inProgress = m_capture->snapshotInProgress();
    m_snapshot->setText(inProgress ? QStringLiteral("Saving Snapshot…") : QStringLiteral("Save Snapshot"));
    m_snapshot->setIcon(SymbolIcon::icon(QStringLiteral("camera"), Qt::white));
    // The pressed button keeps the focus while it saves, whatever it says meanwhile.
    setEnabledKeepingFocus(*m_snapshot, m_isStreaming && !inProgress && !m_unavailable);
    m_snapshot->setToolTip(m_unavailable.value_or(QString()));
    m_snapshot->setAccessibleDescription(m_unavailable.value_or(QString()));
    const auto kind = m_capture->recordingState().kind;
    const bool canStop = m_capture->canStop();
    switch (kind) {
    case CameraCaptureController::RecordingKind::idle:
        m_record->setText(QStringLiteral("Start Recording"));
        break;
    case CameraCaptureController::RecordingKind::starting:
        m_record->setText(QStringLiteral("Cancel Recording"));
        break;
    case CameraCaptureController::RecordingKind::recording:
        m_record->setText(QStringLiteral("Stop Recording"));
        break;
    case CameraCaptureController::RecordingKind::saving:
        m_record->setText(QStringLiteral("Saving Recording…"));
        break;
    }
    const QColor tint = canStop ? Appearance::shared().systemRed() : LibraryPalette::accent();
    m_record->setIcon(SymbolIcon::icon(canStop ? QStringLiteral("stop.circle.fill") : QStringLiteral("record.circle"), tint));
    // A recording under way can always be stopped.
    setEnabledKeepingFocus(*m_record, kind != CameraCaptureController::RecordingKind::saving
                                          && (canStop || (m_isStreaming && !m_unavailable)));
    m_record->setToolTip(canStop ? QString() : m_unavailable.value_or(QString()));
    m_record->setAccessibleDescription(canStop ? QString() : m_unavailable.value_or(QString()));
    const auto message = m_capture->message();
    m_message->setVisible(message.has_value());
    m_message->setText(message.value_or(QString()));
    m_savedActions->setVisible(message.has_value() && m_capture->savedFile().has_value());
}

} // namespace orlentis
