#pragma once

#include <QPointer>
#include <QWidget>

namespace orlentis {

class CameraPTZController;
class CameraPTZControlPad;

// Lays the PTZ pad over the picture, at the trailing edge and centred vertically, while PTZ mode
// is on, the camera offers PTZ and the managed policy permits it (read again on every show and
// policy change). It takes no input where the pad is not.
class CameraPTZOverlay : public QWidget {
    Q_OBJECT

public:
    CameraPTZOverlay(CameraPTZController& ptz, bool compact, QWidget* parent = nullptr);

    bool isPadShown() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    QPointer<CameraPTZController> m_ptz;
    CameraPTZControlPad* m_pad;
    bool m_allowed;
};

} // namespace orlentis
