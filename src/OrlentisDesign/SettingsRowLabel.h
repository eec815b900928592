#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

namespace orlentis {

class DesignLabel;
class SettingsRowIcon;

// Only the destructive role changes how a row looks.
enum class SettingsRowRole { none, destructive, cancel };

// The label of a settings row: an optional icon tile, 14 before a title (body, medium) with an
// optional detail line (subheadline, secondary) 3 under it. Both wrap; nothing is cut vertically.
// A destructive row shows a red title and a red tile.
class SettingsRowLabel : public QWidget {
    Q_OBJECT
public:
    SettingsRowLabel(const QString& title, std::optional<QString> detail, std::optional<QString> symbol,
                     const QColor& tint, SettingsRowRole role = SettingsRowRole::none, QWidget* parent = nullptr);

    DesignLabel* titleLabel() const { return m_title; }
    DesignLabel* detailLabel() const { return m_detail; }
    SettingsRowIcon* icon() const { return m_icon; }
    QString accessibleSummary() const;
    // The width with title and detail each on one line.
    int idealWidth() const;

private:
    void applyRole();

    SettingsRowRole m_role;
    QColor m_tint;
    SettingsRowIcon* m_icon = nullptr;
    DesignLabel* m_title = nullptr;
    DesignLabel* m_detail = nullptr;
};

} // namespace orlentis
