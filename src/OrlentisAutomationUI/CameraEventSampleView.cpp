#include "OrlentisAutomationUI/CameraEventSampleView.h"

#include "OrlentisAutomation/AutomationWorkspaceModel.h"
#include "OrlentisAutomationUI/AutomationWidgets.h"

#include "CameraSupport/TypedName.h"
#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/DialogKeys.h"
#include "OrlentisDesign/LibraryPalette.h"
#include "OrlentisDesign/WorkspaceButton.h"
#include "OrlentisDesign/WorkspacePage.h"
#include "OrlentisDesign/WorkspacePageHeader.h"
#include "OrlentisDesign/WorkspacePanel.h"
#include "OrlentisDesign/WorkspacePill.h"

#include <QLineEdit>
#include <QAbstractTextDocumentLayout>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace orlentis {

namespace {

constexpr int kValueLineLimit = 6;

DesignLabel* label(const QString& text, TextStyle style, Foreground level, const QString& name)
{
    auto* label = new DesignLabel(text, style);
    label->setForeground(level);
    label->setWrapping(true);
    label->setObjectName(name);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// A value of at most six lines: a long one is cut at the sixth, the page stays readable.
class FieldValueLabel final : public DesignLabel {
public:
    FieldValueLabel(const QString& text)
        : DesignLabel(text, TextStyle::callout)
    {
        setWrapping(true);
        setObjectName(QStringLiteral("automation.sample.fieldValue"));
        setTextInteractionFlags(Qt::TextSelectableByMouse);
        // Compact JSON has few break opportunities: let it be cut rather than widen the page.
        QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    int heightForWidth(int width) const override
    {
        return std::min(DesignLabel::heightForWidth(width), fontMetrics().lineSpacing() * kValueLineLimit);
    }
};

// The message as received, read-only: as tall as its wrapped lines up to a bound, then it
// scrolls on its own, so a long message never lays out all at once.
class RawMessageView final : public QPlainTextEdit {
public:
    static constexpr int kMaximumHeight = 480;

    RawMessageView()
    {
        setReadOnly(true);
        setFrameShape(QFrame::NoFrame);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
                [this] { setFixedHeight(idealHeight()); });
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QPlainTextEdit::resizeEvent(event);
        setFixedHeight(idealHeight());
    }

private:
    int idealHeight() const
    {
        // The plain text layout measures its document in wrapped lines.
        const qreal lines = std::max<qreal>(1, document()->documentLayout()->documentSize().height());
        const int margins = int(2 * document()->documentMargin()) + contentsMargins().top() + contentsMargins().bottom();
        return std::min(kMaximumHeight, int(lines * fontMetrics().lineSpacing()) + margins + 2);
    }
};

} // namespace

CameraEventSampleView::CameraEventSampleView(CameraEvent event, QString cameraName, std::function<void()> onBack,
                                             QWidget* parent)
    : HostedPage(parent)
    , m_event(std::move(event))
    , m_cameraName(std::move(cameraName))
    , m_fields(automation::sampleFields(m_event, m_cameraName))
{
    setObjectName(QStringLiteral("automation.sample"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* page = new WorkspacePage(AutomationWorkspaceModel::kPageMaxWidth);
    outer->addWidget(page);

    auto* header = new WorkspacePageHeader(QStringLiteral("Event details"),
                                           TypedName::display(m_cameraName) + QStringLiteral(" \u00B7 ") +
                                               automation::abbreviatedDateText(m_event.receivedAt),
                                           QStringLiteral("waveform.path"), std::move(onBack), QStringLiteral("Back"));
    header->setObjectName(QStringLiteral("automation.sample.header"));
    page->addWidget(header);
    // Escape goes Back, as on every page whose way out is Back.
    DialogKeys::install(*this, nullptr, header->backButton());

    auto* summary = new WorkspacePanel(QString());
    summary->setObjectName(QStringLiteral("automation.sample.summary"));
    auto* pill = new WorkspacePill(automation::phaseTitle(m_event.phase), QString(), LibraryPalette::accent());
    pill->setObjectName(QStringLiteral("automation.sample.phase"));
    summary->addWidget(pill, Qt::AlignLeft);
    auto* routing = label(m_event.routingValid
                              ? QStringLiteral("This event belongs to the selected camera.")
                              : QStringLiteral("This event has an ambiguous camera source. It cannot run actions."),
                          TextStyle::subheadline, Foreground::secondary, QStringLiteral("automation.sample.routing"));
    if (!m_event.routingValid)
        routing->setColor(Appearance::shared().systemOrange());
    summary->addWidget(routing);
    if (m_event.occurredAt) {
        summary->addWidget(label(QStringLiteral("Camera time: ") + automation::numericDateText(*m_event.occurredAt),
                                 TextStyle::caption, Foreground::secondary, QStringLiteral("automation.sample.cameraTime")));
    }
    page->addWidget(summary);

    auto* fields = new WorkspacePanel(QStringLiteral("Event fields"),
                                      QStringLiteral("Use these values in conditions, announcements, or URL actions."));
    fields->setObjectName(QStringLiteral("automation.sample.fields"));
    auto* search = new AutomationSearchField(QStringLiteral("Find a field"), QString(),
                                             [this](const QString& text) { setSearch(text); });
    search->setObjectName(QStringLiteral("automation.sample.search"));
    m_search = search->field();
    fields->addWidget(search);
    for (const auto& field : std::as_const(m_fields)) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("automation.sample.field"));
        row->setAccessibleName(field.path);
        auto* layout = new QVBoxLayout(row);
        layout->setContentsMargins(0, 6, 0, 6);
        layout->setSpacing(6);
        auto* path = label(field.path, TextStyle::caption, Foreground::secondary, QStringLiteral("automation.sample.fieldPath"));
        path->setMonospaced(true);
        layout->addWidget(path);
        layout->addWidget(new FieldValueLabel(field.value));
        fields->addWidget(row);
        m_rows.append(row);
    }
    page->addWidget(fields);

    m_rawButton = new WorkspaceButton(QStringLiteral("Original message"), WorkspaceButtonRole::link);
    m_rawButton->setObjectName(QStringLiteral("automation.sample.original"));
    m_rawButton->setSecondary(true);
    m_rawButton->setSymbol(QStringLiteral("chevron.down"));
    page->addWidget(m_rawButton, Qt::AlignLeft);
    m_rawPanel = new WorkspacePanel(QString());
    m_rawPanel->setObjectName(QStringLiteral("automation.sample.rawPanel"));
    // Read-only and scrolling on its own: a message from a device is not bounded by anything we
    // chose, and a label would lay all of it out at once.
    m_raw = new RawMessageView;
    m_raw->setObjectName(QStringLiteral("automation.sample.raw"));
    m_raw->setAccessibleName(QStringLiteral("Original message"));
    m_raw->setFont(Appearance::monospaced(Appearance::font(TextStyle::caption, m_raw->font())));
    m_raw->setPlainText(m_event.rawPayload);
    m_rawPanel->addWidget(m_raw);
    m_rawPanel->setVisible(false);
    page->addWidget(m_rawPanel);
    connect(m_rawButton, &QAbstractButton::clicked, this, [this] {
        const bool show = !m_rawPanel->isVisible();
        m_rawButton->setSymbol(show ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"));
        m_rawPanel->setVisible(show);
    });
    page->contentLayout()->addStretch(1);
}

void CameraEventSampleView::setSearch(const QString& search)
{
    if (m_search->text() != search)
        m_search->setText(search);
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        m_rows[i]->setVisible(automation::sampleFieldMatches(m_fields[i], search));
}

QList<QWidget*> CameraEventSampleView::shownRows() const
{
    QList<QWidget*> shown;
    for (QWidget* row : m_rows) {
        if (!row->isHidden())
            shown.append(row);
    }
    return shown;
}

} // namespace orlentis
