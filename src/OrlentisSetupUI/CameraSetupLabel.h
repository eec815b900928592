#pragma once

#include "OrlentisDesign/Appearance.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

namespace orlentis {

class DesignLabel;
class SymbolView;

// A symbol before a wrapping plain text, both in one colour: the status and error lines of the
// setup pages ("Loaded 3 cameras", an orange failure).
class CameraSetupLabel : public QWidget {
    Q_OBJECT
public:
    CameraSetupLabel(const QString& symbol, const QString& text, TextStyle style = TextStyle::body,
                     QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const;
    void setSymbol(const QString& symbol);
    QString symbol() const;
    // A fixed colour (orange, green); none gives the foreground level.
    void setColor(std::optional<QColor> color);
    void setForeground(Foreground level);
    void setTextStyle(TextStyle style, std::optional<QFont::Weight> weight = std::nullopt);
    DesignLabel* label() const { return m_label; }

private:
    SymbolView* m_symbol = nullptr;
    DesignLabel* m_label = nullptr;
};

} // namespace orlentis
