#include "OrlentisEditorUI/CameraSetupSection.h"

#include "OrlentisDesign/DesignLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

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

CameraSetupSection::CameraSetupSection(const QString& header, QWidget* parent)
    : LibraryCardSurface(parent)
    , m_header(new DesignLabel(header, TextStyle::headline))
    , m_rows(new QVBoxLayout)
    , m_footer(new DesignLabel({}, TextStyle::caption))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kCardInset, kCardInset, kCardInset, kCardInset);
    layout->setSpacing(kSpacing);
    m_header->setHeading(true);
    m_header->setWrapping(true);
    m_footer->setForeground(Foreground::secondary);
    m_footer->setWrapping(true);
    m_footer->hide();
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(kRowSpacing);
    layout->addWidget(m_header);
    layout->addLayout(m_rows);
    layout->addWidget(m_footer);
}

void CameraSetupSection::setHeader(const QString& header)
{
    m_header->setText(header);
}

QString CameraSetupSection::header() const
{
    return m_header->text();
}

void CameraSetupSection::setFooter(const QString& footer)
{
    m_footer->setText(footer);
    m_footer->setVisible(!footer.isEmpty());
}

QString CameraSetupSection::footer() const
{
    return m_footer->text();
}

void CameraSetupSection::addRow(QWidget* row)
{
    m_rows->addWidget(row);
}

QWidget* CameraSetupSection::addDivider()
{
    auto* divider = new Divider;
    m_rows->addWidget(divider);
    return divider;
}

QWidget* CameraSetupSection::labeledRow(const QString& label, QWidget* content)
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

void CameraSetupSection::alignRowLabels()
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

DesignLabel* CameraSetupSection::note(const QString& text, bool footnote)
{
    auto* label = new DesignLabel(text, footnote ? TextStyle::footnote : TextStyle::subheadline);
    label->setForeground(Foreground::secondary);
    label->setWrapping(true);
    return label;
}

} // namespace orlentis
