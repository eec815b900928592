#include "OrlentisEditorUI/PTZSpeedControls.h"

#include "OrlentisDesign/DesignLabel.h"

#include <QGridLayout>
#include <QSlider>

#include <cmath>

namespace orlentis {

namespace {

int percentOf(double factor)
{
    const int percent = std::isfinite(factor) ? static_cast<int>(std::lround(factor * 100)) : 100;
    // Snap to the slider's steps so a stored 0.33 shows where the slider can stand.
    const int stepped = static_cast<int>(std::lround(percent / double(PTZSpeedControls::kStepPercent)))
                        * PTZSpeedControls::kStepPercent;
    return std::clamp(stepped, PTZSpeedControls::kMinimumPercent, PTZSpeedControls::kMaximumPercent);
}

} // namespace

PTZSpeedControls::PTZSpeedControls(QWidget* parent)
    : QWidget(parent)
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    const QString titles[3] = {tr("Pan"), tr("Tilt"), tr("Zoom")};
    const char* names[3] = {"ptz.pan", "ptz.tilt", "ptz.zoom"};
    for (int axis = 0; axis < 3; ++axis) {
        auto* title = new DesignLabel(titles[axis], TextStyle::body);
        auto* slider = new QSlider(Qt::Horizontal);
        slider->setObjectName(QString::fromLatin1(names[axis]));
        slider->setAccessibleName(titles[axis]);
        slider->setRange(kMinimumPercent / kStepPercent, kMaximumPercent / kStepPercent);
        slider->setPageStep(2);
        slider->setValue(kMaximumPercent / kStepPercent);
        auto* percent = new DesignLabel({}, TextStyle::body);
        percent->setForeground(Foreground::secondary);
        percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        percent->setMinimumWidth(percent->fontMetrics().horizontalAdvance(QStringLiteral("100 %")) + 4);
        grid->addWidget(title, axis, 0);
        grid->addWidget(slider, axis, 1);
        grid->addWidget(percent, axis, 2);
        m_sliders[axis] = slider;
        m_percents[axis] = percent;
        connect(slider, &QSlider::valueChanged, this, [this] {
            showPercents();
            if (!m_setting)
                Q_EMIT speedsChanged(speeds());
        });
    }
    grid->setColumnStretch(1, 1);
    showPercents();
}

void PTZSpeedControls::setSpeeds(const PTZSpeeds& speeds)
{
    m_setting = true;
    const double factors[3] = {speeds.pan, speeds.tilt, speeds.zoom};
    for (int axis = 0; axis < 3; ++axis)
        m_sliders[axis]->setValue(percentOf(factors[axis]) / kStepPercent);
    m_setting = false;
    showPercents();
}

PTZSpeeds PTZSpeedControls::speeds() const
{
    auto factor = [this](int axis) { return m_sliders[axis]->value() * kStepPercent / 100.0; };
    return PTZSpeeds::make(factor(0), factor(1), factor(2));
}

void PTZSpeedControls::showPercents()
{
    for (int axis = 0; axis < 3; ++axis)
        m_percents[axis]->setText(QStringLiteral("%1%").arg(m_sliders[axis]->value() * kStepPercent));
}

} // namespace orlentis
