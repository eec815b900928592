#include "OrlentisAutomationUI/ActionDurationControl.h"

#include "Models/CameraActionTimeout.h"
#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/ExpanderAccessible.h"
#include "OrlentisDesign/LibraryPalette.h"
#include "OrlentisDesign/WorkspaceButton.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

namespace orlentis {

ActionDurationControl::ActionDurationControl(const QString& title, bool allowsZero, std::int64_t maximum, QWidget* parent)
    : QWidget(parent)
    , m_title(title)
    , m_ladder{allowsZero, maximum}
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* header = new QHBoxLayout;
    auto* titleLabel = new DesignLabel(title, TextStyle::subheadline);
    titleLabel->setTextStyle(TextStyle::subheadline, QFont::Medium);
    m_value = new DesignLabel(QString(), TextStyle::subheadline);
    m_value->setObjectName(QStringLiteral("durationControl.value"));
    m_value->setColor(LibraryPalette::accent());
    header->addWidget(titleLabel);
    header->addStretch(1);
    header->addWidget(m_value);
    column->addLayout(header);

    m_slider = new QSlider(Qt::Horizontal);
    m_slider->setObjectName(QStringLiteral("durationControl.slider"));
    m_slider->setAccessibleName(title);
    m_slider->setRange(0, std::max<int>(0, int(m_ladder.offeredValues().size()) - 1));
    m_slider->setSingleStep(1);
    m_slider->setPageStep(1);
    column->addWidget(m_slider);
    connect(m_slider, &QSlider::valueChanged, this, [this](int position) {
        const std::int64_t value = m_ladder.valueAt(position);
        m_seconds = value;
        show(value);
        Q_EMIT secondsEdited(value);
    });

    auto* scale = new QHBoxLayout;
    auto* low = new DesignLabel(allowsZero ? QStringLiteral("No timeout") : QStringLiteral("1 second"), TextStyle::caption);
    auto* high = new DesignLabel(CameraActionTimeout::description(maximum), TextStyle::caption);
    low->setForeground(Foreground::tertiary);
    high->setForeground(Foreground::tertiary);
    scale->addWidget(low);
    scale->addStretch(1);
    scale->addWidget(high);
    column->addLayout(scale);

    m_disclosure = new WorkspaceButton(QStringLiteral("Set an exact duration"), WorkspaceButtonRole::link);
    m_disclosure->setObjectName(QStringLiteral("durationControl.exact"));
    m_disclosure->setSymbol(QStringLiteral("chevron.right"));
    ExpanderAccessible::setExpanded(*m_disclosure, false);
    column->addWidget(m_disclosure, 0, Qt::AlignLeft);

    m_exactRow = new QWidget;
    auto* exact = new QHBoxLayout(m_exactRow);
    exact->setContentsMargins(0, 0, 0, 0);
    m_exactField = new QLineEdit;
    m_exactField->setObjectName(QStringLiteral("durationControl.exactField"));
    m_exactField->setPlaceholderText(QStringLiteral("Exact duration"));
    m_exactField->setAccessibleName(QStringLiteral("Exact ") + title.toLower());
    m_unitPicker = new QComboBox;
    m_unitPicker->setObjectName(QStringLiteral("durationControl.unit"));
    m_unitPicker->setAccessibleName(QStringLiteral("Unit"));
    for (const DurationUnit unit : m_ladder.offeredUnits())
        m_unitPicker->addItem(orlentis::title(unit), int(unit));
    exact->addWidget(m_exactField, 1);
    exact->addWidget(m_unitPicker);
    m_exactRow->hide();
    column->addWidget(m_exactRow);

    connect(m_disclosure, &QAbstractButton::clicked, this, [this] {
        const bool open = !m_exactRow->isVisibleTo(this);
        m_exactRow->setVisible(open);
        m_disclosure->setSymbol(open ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"));
        ExpanderAccessible::setExpanded(*m_disclosure, open);
    });
    connect(m_exactField, &QLineEdit::editingFinished, this, &ActionDurationControl::commitExact);
    // A unit changes only how the field shows the value.
    connect(m_unitPicker, &QComboBox::currentIndexChanged, this, [this] { show(m_seconds); });
    show(m_seconds);
}

DurationUnit ActionDurationControl::unit() const
{
    return m_unitPicker->count() ? DurationUnit(m_unitPicker->currentData().toInt()) : DurationUnit::seconds;
}

QString ActionDurationControl::valueText() const
{
    return CameraActionTimeout::description(m_seconds);
}

void ActionDurationControl::setSeconds(std::int64_t seconds)
{
    if (seconds == m_seconds && m_value->text() == valueText())
        return;
    m_seconds = seconds;
    {
        const QSignalBlocker blocker(m_slider);
        m_slider->setValue(m_ladder.position(seconds));
    }
    show(seconds);
}

void ActionDurationControl::show(std::int64_t seconds)
{
    m_value->setText(CameraActionTimeout::description(seconds));
    m_slider->setAccessibleDescription(m_value->text());
    if (!m_exactField->hasFocus())
        m_exactField->setText(DurationLadder::exactText(seconds, unit()));
}

void ActionDurationControl::commitExact()
{
    const auto committed = m_ladder.committed(m_exactField->text(), unit());
    if (!committed) {
        m_exactField->setText(DurationLadder::exactText(m_seconds, unit()));
        return;
    }
    m_seconds = *committed;
    {
        const QSignalBlocker blocker(m_slider);
        m_slider->setValue(m_ladder.position(m_seconds));
    }
    m_value->setText(CameraActionTimeout::description(m_seconds));
    m_exactField->setText(DurationLadder::exactText(m_seconds, unit()));
    Q_EMIT secondsEdited(m_seconds);
}

} // namespace orlentis
