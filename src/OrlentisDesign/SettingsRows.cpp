#include "OrlentisDesign/SettingsRows.h"

#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/OutsetWidgetItem.h"
#include "OrlentisDesign/SettingsMetrics.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace orlentis {

namespace {

constexpr int kGutter = SettingsMetrics::highlightOutset;

class Divider : public QWidget {
public:
    Divider(int inset, QWidget* parent)
        : QWidget(parent)
        , m_inset(inset)
    {
        setObjectName(QStringLiteral("settingsDivider"));
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(&Appearance::shared(), &Appearance::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(QRect(kGutter + m_inset, 0, std::max(0, width() - 2 * kGutter - m_inset), 1),
                   Appearance::shared().separator());
    }

private:
    int m_inset;
};

} // namespace

SettingsRows::SettingsRows(std::optional<int> dividerInset, QWidget* parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
    , m_dividerInset(dividerInset.value_or(SettingsMetrics::dividerInset))
{
    setObjectName(QStringLiteral("settingsRows"));
    // The rows carry the highlight gutters; the list as a whole reaches into its container's inset.
    setProperty("orlentisOutset", kGutter);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

void SettingsRows::addRow(QWidget* row)
{
    if (m_rowCount > 0)
        m_layout->addWidget(new Divider(m_dividerInset, this));
    if (OutsetWidgetItem::outsetOf(row) == kGutter) {
        m_layout->addWidget(row);
    } else {
        // A row without gutters of its own gets them here, so its text lines up with the others.
        auto* holder = new QWidget(this);
        auto* layout = new QHBoxLayout(holder);
        layout->setContentsMargins(kGutter, 0, kGutter, 0);
        layout->addWidget(row);
        m_layout->addWidget(holder);
    }
    ++m_rowCount;
}

int SettingsRows::dividerCount() const
{
    return int(findChildren<QWidget*>(QStringLiteral("settingsDivider"), Qt::FindDirectChildrenOnly).size());
}

QWidget* settingsRowPadding(QWidget* content)
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("settingsPaddedRow"));
    row->setProperty("orlentisOutset", kGutter);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(kGutter, SettingsMetrics::rowVerticalInset, kGutter, SettingsMetrics::rowVerticalInset);
    layout->addWidget(content, 1, Qt::AlignVCenter);
    row->setMinimumHeight(SettingsMetrics::rowMinimumHeight);
    return row;
}

} // namespace orlentis
