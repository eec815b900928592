#pragma once

#include "OrlentisSetupUI/CameraSetupSection.h"

#include <optional>

namespace orlentis {

class DesignLabel;

// A setup card of the camera editor: a header and footer text that follow the editor (the footer
// hidden while empty) and rows of labelled fields whose titles share one width.
class EditorSection : public CameraSetupSection {
    Q_OBJECT

public:
    explicit EditorSection(const QString& header, QWidget* parent = nullptr);

    void setHeaderTextIfChanged(const QString& header);
    QString headerText() const { return m_headerText; }
    void setFooter(const QString& footer);
    QString footerText() const;

    void addRow(QWidget* row) { addWidget(row); }
    // A hairline between rows; returned so a caller can hide it with the row above.
    QWidget* addDivider();
    // Gives the row titles one width, so their fields start in one column.
    void alignRowLabels();

    // A labelled row: the title at the leading side, the content filling the rest.
    static QWidget* labeledRow(const QString& label, QWidget* content);
    // A secondary note that wraps; it is plain text, so peer text is safe in it.
    static DesignLabel* note(const QString& text, bool footnote = true);
    // Why the field above it cannot be used, in red; hidden while there is nothing to say.
    static DesignLabel* problemNote(const QString& objectName);
    // Shows or hides a problem note, and tells assistive technology about it through `field`.
    static void showProblem(DesignLabel* note, QWidget* field, const std::optional<QString>& problem);

private:
    QString m_headerText;
};

} // namespace orlentis
