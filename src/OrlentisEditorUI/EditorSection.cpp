#include "OrlentisEditorUI/EditorSection.h"

#include "OrlentisDesign/DesignLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace orlentis {

namespace {

class Divider final : public QWidget {
public:
    Divider()
    {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Appearance::shared().foreground(Foreground::quaternary));
    }
};

} // namespace

EditorSection::EditorSection(const QString& header, QWidget* parent)
    : CameraSetupSection(parent)
{
    setHeaderTextIfChanged(header);
    setFooterText({});
    footer()->hide();
}

void EditorSection::setHeaderTextIfChanged(const QString& header)
{
    if (header == m_headerText && CameraSetupSection::header())
        return;
    m_headerText = header;
    setHeaderText(header);
}

void EditorSection::setFooter(const QString& footer)
{
    if (CameraSetupSection::footer()->text() != footer)
        setFooterText(footer);
    CameraSetupSection::footer()->setVisible(!footer.isEmpty());
}

QString EditorSection::footerText() const
{
    return CameraSetupSection::footer()->isHidden() ? QString() : CameraSetupSection::footer()->text();
}

QWidget* EditorSection::addDivider()
{
    auto* divider = new Divider;
    addWidget(divider);
    return divider;
}

void EditorSection::alignRowLabels()
{
    // Row titles: the labelled rows' own and the buddy labels of the text and password fields.
    QList<QLabel*> labels;
    for (QLabel* label : findChildren<QLabel*>())
        if (label->objectName() == u"rowLabel" || label->buddy())
            labels.append(label);
    int width = 0;
    for (QLabel* label : labels) {
        label->setMinimumWidth(0);
        if (!label->isHidden() && label->parentWidget() && !label->parentWidget()->isHidden())
            width = std::max(width, label->sizeHint().width());
    }
    for (QLabel* label : labels)
        label->setMinimumWidth(width);
}

QWidget* EditorSection::labeledRow(const QString& label, QWidget* content)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* title = new DesignLabel(label, TextStyle::body);
    title->setObjectName(QStringLiteral("rowLabel"));
    layout->addWidget(title);
    layout->addWidget(content, 1);
    return row;
}

DesignLabel* EditorSection::note(const QString& text, bool footnote)
{
    auto* label = new DesignLabel(text, footnote ? TextStyle::footnote : TextStyle::subheadline);
    label->setForeground(Foreground::secondary);
    label->setWrapping(true);
    return label;
}

DesignLabel* EditorSection::problemNote(const QString& objectName)
{
    auto* label = new DesignLabel({}, TextStyle::footnote);
    label->setObjectName(objectName);
    label->setWrapping(true);
    label->hide();
    return label;
}

void EditorSection::showProblem(DesignLabel* note, QWidget* field, const std::optional<QString>& problem)
{
    const QString text = problem.value_or(QString());
    if (note->text() != text)
        note->setText(text);
    // The scheme may have changed since the last problem: the red is the current scheme's.
    note->setColor(Appearance::shared().systemRed());
    note->setVisible(problem.has_value());
    if (field && field->accessibleDescription() != text)
        field->setAccessibleDescription(text);
}

} // namespace orlentis
