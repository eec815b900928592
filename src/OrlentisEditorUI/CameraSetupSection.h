#pragma once

#include "OrlentisDesign/LibraryCardSurface.h"

class QVBoxLayout;

namespace orlentis {

class DesignLabel;

// One card of a camera setup form: the header, the rows and the footer (hidden while empty),
// 16 apart and inset 20 inside the card. Rows stack 12 apart; a divider is a row of its own.
class CameraSetupSection : public LibraryCardSurface {
    Q_OBJECT

public:
    static constexpr int kCardInset = 20;
    static constexpr int kSpacing = 16;
    static constexpr int kRowSpacing = 12;

    explicit CameraSetupSection(const QString& header, QWidget* parent = nullptr);

    void setHeader(const QString& header);
    QString header() const;
    // An empty footer hides it.
    void setFooter(const QString& footer);
    QString footer() const;

    void addRow(QWidget* row);
    // A hairline between rows; returned so a caller can hide it with the row above.
    QWidget* addDivider();
    QVBoxLayout* rowLayout() const { return m_rows; }
    DesignLabel* headerLabel() const { return m_header; }
    DesignLabel* footerLabel() const { return m_footer; }

    // A labelled row: the label at the leading side, the content filling the rest.
    static QWidget* labeledRow(const QString& label, QWidget* content);
    // A secondary note that wraps; peer text is welcome, it is always plain text.
    static DesignLabel* note(const QString& text, bool footnote = true);
    // Gives the row titles of this section one width, so their fields start in one column.
    void alignRowLabels();

private:
    DesignLabel* m_header;
    QVBoxLayout* m_rows;
    DesignLabel* m_footer;
};

} // namespace orlentis
