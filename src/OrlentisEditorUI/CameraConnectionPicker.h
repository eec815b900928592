#pragma once

#include "Models/CameraRecord.h"

#include <QWidget>

class QAbstractButton;
class QButtonGroup;

namespace orlentis {

// The five connection kinds as a row of cards; pressing one chooses it (also when it is already
// chosen, so the choice never becomes empty).
class CameraConnectionPicker : public QWidget {
    Q_OBJECT

public:
    explicit CameraConnectionPicker(QWidget* parent = nullptr);

    void setSelection(CameraConnectionKind kind);
    CameraConnectionKind selection() const { return m_selection; }
    QAbstractButton* card(CameraConnectionKind kind) const;

Q_SIGNALS:
    void picked(CameraConnectionKind kind);

private:
    QButtonGroup* m_cards;
    CameraConnectionKind m_selection = CameraConnectionKind::onvif;
};

} // namespace orlentis
