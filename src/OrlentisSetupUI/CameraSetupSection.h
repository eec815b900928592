#pragma once

#include "OrlentisDesign/LibraryCardSurface.h"

#include <QString>

class QVBoxLayout;

namespace orlentis {

class DesignLabel;

// One card of a setup page: an optional header (headline, primary), the content, and an optional
// footer (caption, secondary, wrapping), stacked at the leading edge across the full width.
class CameraSetupSection : public LibraryCardSurface {
    Q_OBJECT
public:
    static constexpr int kInset = 20;
    static constexpr int kSpacing = 16;
    static constexpr int kContentSpacing = 10;

    explicit CameraSetupSection(QWidget* parent = nullptr);
    CameraSetupSection(const QString& header, const QString& footer, QWidget* parent = nullptr);

    // A header of its own (a row with buttons); the section takes ownership. Replaces any header.
    void setHeader(QWidget* header);
    void setHeaderText(const QString& text);
    void setFooterText(const QString& text);
    QWidget* header() const { return m_header; }
    DesignLabel* footer() const { return m_footer; }

    void addWidget(QWidget* widget, int stretch = 0, Qt::Alignment alignment = {});
    void addLayout(QLayout* layout);
    QVBoxLayout* contentLayout() const { return m_content; }

private:
    QVBoxLayout* m_layout = nullptr;
    QVBoxLayout* m_content = nullptr;
    QWidget* m_header = nullptr;
    DesignLabel* m_footer = nullptr;
};

} // namespace orlentis
