#include "OrlentisAutomationUI/CameraActionHistoryRows.h"

#include "OrlentisAutomation/AutomationSummaries.h"
#include "OrlentisAutomation/ExecutionStatusPresentation.h"
#include "OrlentisAutomationUI/AutomationWidgets.h"

#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/ElidedLabel.h"
#include "OrlentisDesign/SymbolView.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace orlentis {

namespace {

constexpr int kStatusColumnWidth = 22;

// Cuts a long message to two lines of the label's width, with an ellipsis.
class TwoLineLabel : public DesignLabel {
public:
    TwoLineLabel(const QString& text, TextStyle style)
        : DesignLabel(text, style)
        , m_full(text)
    {
        setWrapping(true);
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
        setToolTip(plainToolTip(m_full));
        setMaximumHeight(2 * fontMetrics().lineSpacing() + 6);
    }
    int heightForWidth(int width) const override
    {
        return std::min(DesignLabel::heightForWidth(width), 2 * fontMetrics().lineSpacing());
    }
    QSize sizeHint() const override
    {
        return {DesignLabel::sizeHint().width(), std::min(DesignLabel::sizeHint().height(), 2 * fontMetrics().lineSpacing())};
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        DesignLabel::resizeEvent(event);
        // Two lines of this width hold about twice its length, less what the word breaks waste:
        // shorten until the wrapped text fits two lines, so no line is cut in half.
        const QFontMetrics metrics(font());
        const int limit = 2 * metrics.lineSpacing();
        const int step = 4 * std::max(1, metrics.averageCharWidth());
        QString shown = m_full;
        for (int room = 2 * width(); room > 0; room -= step) {
            shown = metrics.elidedText(m_full, Qt::ElideRight, room);
            if (metrics.boundingRect(QRect(0, 0, std::max(1, width()), 1 << 20), Qt::TextWordWrap, shown).height() <= limit)
                break;
        }
        if (shown != text())
            setText(shown);
    }

private:
    QString m_full;
};

} // namespace

CameraActionHistoryRows::CameraActionHistoryRows(QList<CameraActionExecution> history, QList<CameraRecord> cameras,
                                                 QList<CameraActionDevice> devices,
                                                 std::function<void(const CameraActionExecution&)> onSelect,
                                                 QWidget* parent)
    : QWidget(parent)
    , m_history(automation::historyRowOrder(std::move(history)))
{
    Q_UNUSED(devices); // the rows name no device
    setObjectName(QStringLiteral("automation.historyRows"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    for (const CameraActionExecution& execution : std::as_const(m_history)) {
        const auto status = ExecutionStatusPresentation::of(execution.status);
        auto* row = new AutomationCardButton(AutomationCardButton::Style::row);
        row->setObjectName(QStringLiteral("automation.historyRow"));
        row->setAccessibleName(execution.actionName);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(8, 10, 8, 10);
        layout->setSpacing(10);

        auto* icon = new SymbolView(status.symbol, TextStyle::body);
        icon->setColor(statusColor(status.tint));
        icon->setFrameWidth(kStatusColumnWidth);
        layout->addWidget(icon, 0, Qt::AlignTop);

        auto* text = new QVBoxLayout;
        text->setSpacing(3);
        // Names take one line each: a long one is shortened and shown whole in the tooltip.
        auto* name = new ElidedLabel(execution.actionName, TextStyle::body);
        name->setTextStyle(TextStyle::body, QFont::DemiBold);
        name->setElideMode(Qt::ElideRight);
        text->addWidget(name);
        auto* camera = new ElidedLabel(automation::cameraName(cameras, execution.cameraID), TextStyle::footnote);
        camera->setElideMode(Qt::ElideRight);
        camera->setForeground(Foreground::secondary);
        text->addWidget(camera);
        auto* statusLine = new QHBoxLayout;
        statusLine->setSpacing(5);
        for (const QString& part : {status.title, QStringLiteral("\u00B7")}) {
            auto* label = new DesignLabel(part, TextStyle::footnote);
            label->setForeground(Foreground::secondary);
            statusLine->addWidget(label);
        }
        auto* time = new DesignLabel(QString(), TextStyle::footnote);
        time->setObjectName(QStringLiteral("automation.historyRow.time"));
        time->setForeground(Foreground::secondary);
        statusLine->addWidget(time);
        statusLine->addStretch(1);
        m_timeLabels.append(time);
        text->addLayout(statusLine);
        if (automation::rowShowsMessage(execution)) {
            auto* message = new TwoLineLabel(execution.message, TextStyle::footnote);
            message->setObjectName(QStringLiteral("automation.historyRow.message"));
            message->setForeground(Foreground::secondary);
            text->addWidget(message);
        }
        layout->addLayout(text, 1);

        auto* chevron = new SymbolView(QStringLiteral("chevron.right"), TextStyle::footnote);
        chevron->setForeground(Foreground::tertiary);
        layout->addWidget(chevron, 0, Qt::AlignVCenter);
        row->finish();
        connect(row, &QAbstractButton::clicked, this, [onSelect, execution] {
            if (onSelect)
                onSelect(execution);
        });
        column->addWidget(row);
        m_rows.append(row);
    }
    updateTimes();
    connect(&RelativeTimeTicker::shared(), &RelativeTimeTicker::tick, this, &CameraActionHistoryRows::updateTimes);
}

void CameraActionHistoryRows::setNow(std::function<nimbra::Date()> now)
{
    m_now = std::move(now);
    updateTimes();
}

void CameraActionHistoryRows::updateTimes()
{
    const nimbra::Date now = m_now();
    for (qsizetype i = 0; i < m_timeLabels.size(); ++i) {
        const QString text = automation::relativeTimeText(m_history.at(i).createdAt, now);
        if (m_timeLabels.at(i)->text() != text)
            m_timeLabels.at(i)->setText(text);
    }
}

} // namespace orlentis
