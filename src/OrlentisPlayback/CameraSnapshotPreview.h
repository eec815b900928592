#pragma once

#include <QImage>
#include <QUuid>
#include <QWidget>

#include <cstdint>
#include <optional>

namespace orlentis {

class CameraSnapshotStore;

// A thumbnail of a camera's latest stored last-frame picture, kept current while it is on
// screen; a gradient with the "video" symbol stands in where none can be shown. It fills the
// size its host gives it, cropping the picture to fill.
class CameraSnapshotPreview : public QWidget {
    Q_OBJECT

public:
    // Stored pictures are files other local programs can write: decoding is bounded.
    static constexpr int kMaximumDecodedSide = 1920;

    explicit CameraSnapshotPreview(QUuid cameraID, CameraSnapshotStore* store = nullptr, QWidget* parent = nullptr);

    void setCameraID(QUuid cameraID);
    // Rounds the top corners, for a picture that heads a card with corners of that radius.
    void setTopCornerRadius(qreal radius);
    const QUuid& cameraID() const { return m_cameraID; }
    bool hasSnapshot() const { return !m_image.isNull(); }
    static int placeholderSymbolSize(int height);
    static QImage decode(const QByteArray& jpeg);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void load();
    void adopt(std::optional<QByteArray> jpeg);

    QUuid m_cameraID;
    CameraSnapshotStore* m_store;
    QImage m_image;
    std::uint64_t m_generation = 0;
    qreal m_topCornerRadius = 0;
};

} // namespace orlentis
