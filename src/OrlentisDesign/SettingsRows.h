#pragma once

#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace orlentis {

// Rows stacked without spacing, a divider before every row but the first, inset from the leading
// edge by `dividerInset` (42 when absent: where the titles of rows with an icon begin).
class SettingsRows : public QWidget {
    Q_OBJECT
public:
    explicit SettingsRows(std::optional<int> dividerInset = std::nullopt, QWidget* parent = nullptr);

    void addRow(QWidget* row);
    int rowCount() const { return m_rowCount; }
    int dividerCount() const;
    int dividerInset() const { return m_dividerInset; }

private:
    QVBoxLayout* m_layout;
    int m_dividerInset;
    int m_rowCount = 0;
};

// Gives a custom row the standard row metrics: 9 above and below, at least 40 high, the full
// width with the content at the leading edge, and the row gutters of the kit's rows.
QWidget* settingsRowPadding(QWidget* content);

} // namespace orlentis
