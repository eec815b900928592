#include "OrlentisPlayback/CameraPTZOverlay.h"

#include "Models/ManagedFeatureGate.h"
#include "OrlentisPlayback/CameraPTZControlPad.h"
#include "OrlentisPlayback/CameraPTZController.h"

#include <QHBoxLayout>

namespace orlentis {

CameraPTZOverlay::CameraPTZOverlay(CameraPTZController& ptz, bool compact, QWidget* parent)
    : QWidget(parent)
    , m_ptz(&ptz)
    , m_pad(new CameraPTZControlPad(ptz, compact, this))
    , m_allowed(ManagedFeatureGate::shared().permits(ManagedFeature::ptz))
{
    setObjectName(QStringLiteral("ptzOverlay"));
    setAttribute(Qt::WA_TranslucentBackground);
    // Clicks between the pad's buttons reach the picture.
    setAttribute(Qt::WA_NoSystemBackground);
    const int inset = CameraPTZControlPad::metrics(compact).inset;
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(inset, inset, inset, inset);
    layout->addStretch();
    layout->addWidget(m_pad, 0, Qt::AlignVCenter);
    connect(&ptz, &CameraPTZController::changed, this, &CameraPTZOverlay::refresh);
    connect(&ManagedFeatureGate::shared(), &ManagedFeatureGate::policyDidChange, this, [this] {
        m_allowed = ManagedFeatureGate::shared().permits(ManagedFeature::ptz);
        refresh();
    });
    refresh();
}

bool CameraPTZOverlay::isPadShown() const
{
    return !m_pad->isHidden();
}

void CameraPTZOverlay::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_allowed = ManagedFeatureGate::shared().permits(ManagedFeature::ptz);
    refresh();
}

void CameraPTZOverlay::refresh()
{
    const bool shows = m_allowed && m_ptz && m_ptz->showsControls();
    m_pad->setVisible(shows);
    setAttribute(Qt::WA_TransparentForMouseEvents, !shows);
}

} // namespace orlentis
