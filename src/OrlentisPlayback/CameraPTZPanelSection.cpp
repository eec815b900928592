#include "OrlentisPlayback/CameraPTZPanelSection.h"

#include "Models/ManagedFeatureGate.h"
#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/SymbolIcon.h"
#include "OrlentisDesign/ToggleSwitch.h"
#include "OrlentisPlayback/CameraPTZController.h"
#include "OrlentisPlayback/TrustCertificateDialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace orlentis {

namespace {

// The sliders count in steps of 0.05 over 0.1...1.0.
constexpr int kSliderMinimum = 2;
constexpr int kSliderMaximum = 20;
constexpr double kSliderStep = 0.05;

struct SpeedRow {
    const char* title;
    const char* symbol;
    double PTZSpeeds::*component;
};
constexpr SpeedRow kRows[3]{{"Pan", "arrow.left.and.right", &PTZSpeeds::pan},
                            {"Tilt", "arrow.up.and.down", &PTZSpeeds::tilt},
                            {"Zoom", "plus.magnifyingglass", &PTZSpeeds::zoom}};

QLabel* symbolLabel(const QString& symbol, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(SymbolIcon::pixmap(symbol, 14, QColor(255, 255, 255, 230), parent->devicePixelRatioF()));
    return label;
}

} // namespace

CameraPTZPanelSection::CameraPTZPanelSection(CameraPTZController& ptz, std::function<void(PTZSpeeds)> onSpeedsChange,
                                             QWidget* parent)
    : QWidget(parent)
    , m_ptz(&ptz)
    , m_onSpeedsChange(std::move(onSpeedsChange))
    , m_allowed(ManagedFeatureGate::shared().permits(ManagedFeature::ptz))
    , m_switch(new ToggleSwitch(this))
    , m_status(new QLabel(this))
    , m_trust(new QPushButton(TrustCertificateDialog::actionTitle(), this))
    , m_speeds(new QWidget(this))
{
    setObjectName(QStringLiteral("ptzPanelSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* header = new QHBoxLayout;
    header->addWidget(symbolLabel(QStringLiteral("dpad"), this));
    auto* title = new QLabel(QStringLiteral("Pan, Tilt and Zoom"), this);
    title->setFont(Appearance::font(TextStyle::subheadline, font(), QFont::DemiBold));
    header->addWidget(title);
    header->addStretch();
    m_switch->setObjectName(QStringLiteral("ptzSwitch"));
    m_switch->setAccessibleName(QStringLiteral("Pan, Tilt and Zoom"));
    header->addWidget(m_switch);
    column->addLayout(header);
    m_status->setObjectName(QStringLiteral("ptzStatus"));
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    m_status->setFont(Appearance::font(TextStyle::caption, font()));
    m_status->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 150);"));
    // The status line and the speeds keep their room while the switch is off: the panel stands on
    // the bottom edge of the picture, so rows appearing below the switch would lift it from under
    // the pointer.
    QSizePolicy keepsPlace = m_status->sizePolicy();
    keepsPlace.setRetainSizeWhenHidden(true);
    m_status->setSizePolicy(keepsPlace);
    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(8);
    statusRow->addWidget(m_status, 1);
    // Offered only while a changed certificate keeps PTZ from the camera: the person decides,
    // never the app. Once trusted, the controller checks the camera again by itself.
    m_trust->setObjectName(QStringLiteral("ptzTrustCertificateButton"));
    m_trust->setAccessibleName(TrustCertificateDialog::actionTitle());
    m_trust->setFont(Appearance::font(TextStyle::caption, font()));
    m_trust->hide();
    connect(m_trust, &QPushButton::clicked, this, [this] {
        if (const auto sentence = m_ptz ? m_ptz->certificateMessage() : std::nullopt)
            TrustCertificateDialog::offer(*sentence, this, {});
    });
    statusRow->addWidget(m_trust, 0, Qt::AlignTop);
    column->addLayout(statusRow);

    auto* grid = new QGridLayout(m_speeds);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    for (int index = 0; index < 3; ++index) {
        const auto& row = kRows[index];
        auto* label = new QWidget(m_speeds);
        auto* labelLayout = new QHBoxLayout(label);
        labelLayout->setContentsMargins(0, 0, 0, 0);
        labelLayout->setSpacing(4);
        labelLayout->addWidget(symbolLabel(QString::fromLatin1(row.symbol), label));
        labelLayout->addWidget(new QLabel(QString::fromLatin1(row.title), label));
        labelLayout->addStretch();
        label->setFixedWidth(76);
        auto* slider = new QSlider(Qt::Horizontal, m_speeds);
        slider->setRange(kSliderMinimum, kSliderMaximum);
        slider->setAccessibleName(QString::fromLatin1(row.title) + QStringLiteral(" Speed"));
        slider->setObjectName(QString::fromLatin1(row.title).toLower() + QStringLiteral("SpeedSlider"));
        auto* percent = new QLabel(m_speeds);
        percent->setFixedWidth(40);
        percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        QFont digits = Appearance::font(TextStyle::caption, font());
        percent->setFont(digits);
        percent->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 150);"));
        grid->addWidget(label, index, 0);
        grid->addWidget(slider, index, 1);
        grid->addWidget(percent, index, 2);
        m_sliders[index] = slider;
        m_percents[index] = percent;
        connect(slider, &QSlider::valueChanged, this, [this, component = row.component](int value) {
            if (!m_ptz)
                return;
            PTZSpeeds speeds = m_ptz->speeds();
            speeds.*component = value * kSliderStep;
            m_ptz->setSpeeds(speeds);
            refresh();
            if (m_onSpeedsChange)
                m_onSpeedsChange(speeds);
        });
    }
    column->addWidget(m_speeds);
    connect(m_switch, &QAbstractButton::toggled, this, [this](bool on) {
        if (m_ptz)
            m_ptz->setEnabled(on);
        refresh();
    });
    connect(&ptz, &CameraPTZController::changed, this, &CameraPTZPanelSection::refresh);
    connect(&ManagedFeatureGate::shared(), &ManagedFeatureGate::policyDidChange, this, [this] {
        m_allowed = ManagedFeatureGate::shared().permits(ManagedFeature::ptz);
        refresh();
    });
    refresh();
}

bool CameraPTZPanelSection::showsSection(const CameraPTZController& ptz, bool allowed)
{
    return allowed
           && (ptz.isEnabled() || ptz.isAvailable() || ptz.isChecking() || ptz.refusalMessage() || ptz.certificateMessage()
               || ptz.setupMessage());
}

std::optional<QString> CameraPTZPanelSection::statusText(const CameraPTZController& ptz, bool* speeds)
{
    if (speeds)
        *speeds = false;
    if (const auto refusal = ptz.refusalMessage())
        return *refusal;
    if (const auto certificate = ptz.certificateMessage())
        return *certificate;
    if (const auto setup = ptz.setupMessage())
        return *setup;
    if (!ptz.isEnabled())
        return ptz.isChecking() ? std::optional<QString>(QStringLiteral("Checking the camera…")) : std::nullopt;
    if (ptz.availability().kind == CameraPTZController::AvailabilityKind::unavailable)
        return ptz.availability().message.value_or(QStringLiteral("This camera does not offer pan, tilt or zoom."));
    if (ptz.isAvailable()) {
        if (speeds)
            *speeds = true;
        return QStringLiteral("Arrow keys pan and tilt; + and \u2212 zoom.");
    }
    return QStringLiteral("Checking the camera…");
}

QString CameraPTZPanelSection::percentText(double factor)
{
    const double percent = factor * 100;
    if (!std::isfinite(percent))
        return QStringLiteral("—");
    // Round in decimal so 0.125 (12.5 %) rounds up as people expect, despite its binary form.
    const double rounded = std::round(std::round(percent * 1e6) / 1e6);
    if (std::fabs(rounded) > 1e9)
        return QStringLiteral("—");
    return QString::number(static_cast<long long>(rounded));
}

void CameraPTZPanelSection::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_allowed = ManagedFeatureGate::shared().permits(ManagedFeature::ptz);
    if (m_ptz)
        m_ptz->prepare();
    refresh();
}

void CameraPTZPanelSection::refresh()
{
    if (!m_ptz)
        return;
    const bool shows = showsSection(*m_ptz, m_allowed);
    if (isHidden() == shows && parentWidget())
        setVisible(shows);
    if (m_present != shows) {
        m_present = shows;
        Q_EMIT presenceChanged(shows);
    }
    {
        QSignalBlocker blocker(m_switch);
        m_switch->setChecked(m_ptz->isEnabled());
    }
    // Nothing to switch on until the person gave the system what PTZ needs.
    m_switch->setEnabled(!m_ptz->setupMessage() || m_ptz->isEnabled());
    bool speeds = false;
    // A change of the switch that could not be saved is said where the switch is, until one is.
    const auto status = m_ptz->saveError() ? m_ptz->saveError() : statusText(*m_ptz, &speeds);
    if (m_ptz->saveError())
        statusText(*m_ptz, &speeds);
    m_status->setVisible(status.has_value());
    m_status->setText(status.value_or(QString()));
    const auto certificate = m_ptz->certificateMessage();
    m_trust->setVisible(certificate && CertificateChanges::shared().forSentence(*certificate).has_value());
    m_speeds->setEnabled(speeds);
    for (int index = 0; index < 3; ++index) {
        const double factor = m_ptz->speeds().*kRows[index].component;
        const QString percent = percentText(factor);
        m_percents[index]->setText(percent == QStringLiteral("—") ? percent : percent + QStringLiteral("%"));
        m_sliders[index]->setAccessibleDescription(percent + QStringLiteral(" percent"));
        QSignalBlocker blocker(m_sliders[index]);
        if (std::isfinite(factor))
            m_sliders[index]->setValue(int(std::lround(std::clamp(factor, 0.1, 1.0) / kSliderStep)));
    }
}

} // namespace orlentis
