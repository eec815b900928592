#pragma once

#include "CameraPlayback/CameraStreamProbeQueue.h"
#include "OrlentisEditor/CameraStreamOption.h"
#include "OrlentisPlayback/LibraryCameraSnapshot.h"

#include <QAbstractButton>

#include <optional>

class QVBoxLayout;

namespace orlentis {

// One stream of a camera in the editor's stream picker: a preview of the stream (the probe's
// picture, decoded off the GUI thread whenever its capture time changes), the advertised or
// measured formats, pills for the default stream, the cameras that use it and why it cannot be
// used, and the progress of its probe. Clicking it chooses the stream; a card with an
// unavailable reason is disabled and drawn at 60 % opacity. Every peer text is plain text.
class CameraStreamCard : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kPadding = 16;
    static constexpr int kSpacing = 16;
    static constexpr QSize kPreviewSize{176, 99};
    static constexpr qreal kRingWidth = 2.5;

    explicit CameraStreamCard(CameraStreamOption option, QWidget* parent = nullptr);
    ~CameraStreamCard() override;

    const CameraStreamOption& option() const { return m_option; }
    void setOption(const CameraStreamOption& option);
    const std::optional<CameraStreamProbeQueue::State>& state() const { return m_state; }
    void setState(const std::optional<CameraStreamProbeQueue::State>& state);
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

    // The decoded preview; none until a finished probe's picture has been decoded.
    const std::optional<LibraryCameraSnapshot>& image() const { return m_image; }
    // The status line as shown ("Waiting to preview", "Opening stream…", the probe's error), if any.
    std::optional<QString> statusText() const;

Q_SIGNALS:
    // The preview image was decoded or dropped.
    void imageChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override {}
    bool hitButton(const QPoint& position) const override { return rect().contains(position); }

private:
    class Preview;
    class PillFlow;

    std::optional<CameraStreamProbeResult> probeResult() const;
    void rebuildDetails();
    void refreshAccessibility();
    void refreshPreviewTask();
    void finishDecode(quint64 generation, std::optional<LibraryCameraSnapshot> decoded);

    CameraStreamOption m_option;
    std::optional<CameraStreamProbeQueue::State> m_state;
    bool m_selected = false;
    std::optional<LibraryCameraSnapshot> m_image;
    // The capture time the preview task runs for; none without a probe picture.
    std::optional<std::optional<nimbra::Date>> m_imageKey;
    quint64 m_decodeGeneration = 0;

    Preview* m_preview = nullptr;
    QWidget* m_details = nullptr;
    QVBoxLayout* m_detailsLayout = nullptr;
};

} // namespace orlentis
