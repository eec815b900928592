#include "OrlentisDesign/SettingsRowLabel.h"

#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/SettingsMetrics.h"
#include "OrlentisDesign/SettingsRowIcon.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace orlentis {

SettingsRowLabel::SettingsRowLabel(const QString& title, std::optional<QString> detail, std::optional<QString> symbol,
                                   const QColor& tint, SettingsRowRole role, QWidget* parent)
    : QWidget(parent)
    , m_role(role)
    , m_tint(tint)
{
    setObjectName(QStringLiteral("settingsRowLabel"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(SettingsMetrics::iconSpacing);
    if (symbol) {
        m_icon = new SettingsRowIcon(*symbol, tint, this);
        row->addWidget(m_icon, 0, Qt::AlignVCenter);
    }
    // Centred by stretches, not by the layout's alignment: an aligned layout gets its size hint's
    // height, one line per label, and wrapped lines would then overlap.
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(0);
    texts->addStretch(1);
    m_title = new DesignLabel(title, TextStyle::body, this);
    m_title->setTextStyle(TextStyle::body, QFont::Medium);
    m_title->setWrapping(true);
    m_title->setObjectName(QStringLiteral("rowTitle"));
    texts->addWidget(m_title);
    if (detail) {
        m_detail = new DesignLabel(*detail, TextStyle::subheadline, this);
        m_detail->setForeground(Foreground::secondary);
        m_detail->setWrapping(true);
        m_detail->setObjectName(QStringLiteral("rowDetail"));
        texts->addSpacing(SettingsMetrics::titleDetailSpacing);
        texts->addWidget(m_detail);
    }
    texts->addStretch(1);
    row->addLayout(texts, 1);

    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    applyRole();
    connect(&Appearance::shared(), &Appearance::changed, this, &SettingsRowLabel::applyRole);
}

void SettingsRowLabel::applyRole()
{
    if (m_role != SettingsRowRole::destructive)
        return;
    const QColor red = Appearance::shared().systemRed();
    m_title->setColor(red);
    if (m_icon)
        m_icon->setTint(red);
}

QString SettingsRowLabel::accessibleSummary() const
{
    return m_detail ? m_title->text() + QStringLiteral(", ") + m_detail->text() : m_title->text();
}

int SettingsRowLabel::idealWidth() const
{
    auto lineWidth = [](const DesignLabel* label) {
        if (!label)
            return 0;
        int widest = 0;
        for (const QString& line : label->text().split(QLatin1Char('\n')))
            widest = std::max(widest, Appearance::textWidth(label->font(), line));
        return widest;
    };
    const int text = std::max(lineWidth(m_title), lineWidth(m_detail));
    return (m_icon ? SettingsMetrics::iconTile + SettingsMetrics::iconSpacing : 0) + text;
}

} // namespace orlentis
