#include "OrlentisAutomationUI/CameraActionHistoryRows.h"

#include "OrlentisAutomation/AutomationSummaries.h"
#include "OrlentisAutomation/ExecutionStatusPresentation.h"
#include "OrlentisAutomationUI/AutomationWidgets.h"

#include "CameraSupport/TypedName.h"
#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/ElidedLabel.h"
#include "OrlentisDesign/SymbolView.h"
#include "OrlentisDesign/WidgetRetirement.h"

#include <QHBoxLayout>
#include <QSet>
#include <QVBoxLayout>

namespace orlentis {

namespace {

constexpr int kStatusColumnWidth = 22;

// Cuts a long message to two lines of the label's width, with an ellipsis.
class TwoLineLabel : public DesignLabel {
public:
    explicit TwoLineLabel(TextStyle style)
        : DesignLabel(QString(), style)
    {
        setWrapping(true);
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
        setMaximumHeight(2 * fontMetrics().lineSpacing() + 6);
    }
    void setFullText(const QString& text)
    {
        if (text == m_full)
            return;
        m_full = text;
        setPlainToolTip(*this, m_full);
        setText(m_full);
        if (width() > 0)
            fit();
    }
    int heightForWidth(int width) const override
    {
        return std::min(DesignLabel::heightForWidth(width), twoLinesHeight(fontMetrics()));
    }
    QSize sizeHint() const override
    {
        return {DesignLabel::sizeHint().width(), std::min(DesignLabel::sizeHint().height(), twoLinesHeight(fontMetrics()))};
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        DesignLabel::resizeEvent(event);
        fit();
    }

private:
    // Measured as the wrapped text is: laid-out lines can be a pixel taller than the line
    // spacing, so twice the spacing would hold one line only.
    static int twoLinesHeight(const QFontMetrics& metrics)
    {
        return metrics.boundingRect(QRect(0, 0, 1 << 20, 1 << 20), 0, QStringLiteral("X\nX")).height();
    }

    // Two lines of this width hold about twice its length, less what the word breaks waste:
    // shorten until the wrapped text fits two lines, so no line is cut in half.
    void fit()
    {
        const QFontMetrics metrics(font());
        const int limit = twoLinesHeight(metrics);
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

    QString m_full;
};

} // namespace

// One run's row; `update` shows the run's current state in the widgets it has.
class CameraActionHistoryRow final : public AutomationCardButton {
public:
    CameraActionHistoryRow()
        : AutomationCardButton(AutomationCardButton::Style::row)
    {
        setObjectName(QStringLiteral("automation.historyRow"));
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(8, 10, 8, 10);
        layout->setSpacing(10);

        m_icon = new SymbolView(QString(), TextStyle::body);
        m_icon->setFrameWidth(kStatusColumnWidth);
        layout->addWidget(m_icon, 0, Qt::AlignTop);

        auto* text = new QVBoxLayout;
        text->setSpacing(3);
        // Names take one line each: a long one is shortened and shown whole in the tooltip.
        m_name = new ElidedLabel(QString(), TextStyle::body);
        m_name->setTextStyle(TextStyle::body, QFont::DemiBold);
        m_name->setElideMode(Qt::ElideRight);
        text->addWidget(m_name);
        m_camera = new ElidedLabel(QString(), TextStyle::footnote);
        m_camera->setElideMode(Qt::ElideRight);
        m_camera->setForeground(Foreground::secondary);
        text->addWidget(m_camera);
        auto* statusLine = new QHBoxLayout;
        statusLine->setSpacing(5);
        m_status = new DesignLabel(QString(), TextStyle::footnote);
        m_status->setForeground(Foreground::secondary);
        statusLine->addWidget(m_status);
        auto* dot = new DesignLabel(QStringLiteral("\u00B7"), TextStyle::footnote);
        dot->setForeground(Foreground::secondary);
        statusLine->addWidget(dot);
        m_time = new DesignLabel(QString(), TextStyle::footnote);
        m_time->setObjectName(QStringLiteral("automation.historyRow.time"));
        m_time->setForeground(Foreground::secondary);
        statusLine->addWidget(m_time);
        statusLine->addStretch(1);
        text->addLayout(statusLine);
        m_message = new TwoLineLabel(TextStyle::footnote);
        m_message->setObjectName(QStringLiteral("automation.historyRow.message"));
        m_message->setForeground(Foreground::secondary);
        text->addWidget(m_message);
        layout->addLayout(text, 1);

        auto* chevron = new SymbolView(QStringLiteral("chevron.right"), TextStyle::footnote);
        chevron->setForeground(Foreground::tertiary);
        layout->addWidget(chevron, 0, Qt::AlignVCenter);
        finish();
    }

    const CameraActionExecution& execution() const { return m_execution; }

    void update(const CameraActionExecution& execution, const QString& cameraName)
    {
        // Most publishes (events) change no run: their rows are left alone.
        if (m_filled && execution == m_execution && cameraName == m_camera->text())
            return;
        m_filled = true;
        m_execution = execution;
        const auto status = ExecutionStatusPresentation::of(execution.status);
        const QString name = TypedName::display(execution.actionName);
        setAccessibleName(name);
        m_icon->setSymbol(status.symbol);
        m_icon->setColor(statusColor(status.tint));
        m_name->setText(name);
        m_camera->setText(cameraName);
        setLabelText(m_status, status.title);
        const bool showsMessage = automation::rowShowsMessage(execution);
        m_message->setFullText(showsMessage ? execution.message : QString());
        m_message->setVisible(showsMessage);
    }

    void setTime(const QString& text) { setLabelText(m_time, text); }

private:
    bool m_filled = false;
    CameraActionExecution m_execution;
    SymbolView* m_icon = nullptr;
    ElidedLabel* m_name = nullptr;
    ElidedLabel* m_camera = nullptr;
    DesignLabel* m_status = nullptr;
    DesignLabel* m_time = nullptr;
    TwoLineLabel* m_message = nullptr;
};

CameraActionHistoryRows::CameraActionHistoryRows(std::function<void(const CameraActionExecution&)> onSelect,
                                                 QWidget* parent)
    : QWidget(parent)
    , m_onSelect(std::move(onSelect))
{
    setObjectName(QStringLiteral("automation.historyRows"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(2);
    connect(&RelativeTimeTicker::shared(), &RelativeTimeTicker::tick, this, &CameraActionHistoryRows::updateTimes);
}

void CameraActionHistoryRows::setHistory(QList<CameraActionExecution> history, const QList<CameraRecord>& cameras)
{
    m_history = automation::historyRowOrder(std::move(history));
    QSet<QUuid> kept;
    for (const CameraActionExecution& execution : std::as_const(m_history))
        kept.insert(execution.id);
    // A row may be the one whose click asked for this: it goes from the event loop.
    retireWidgetsNotIn(m_rowsByID, kept, m_column);
    m_rows.clear();
    for (const CameraActionExecution& execution : std::as_const(m_history)) {
        CameraActionHistoryRow* row = m_rowsByID.value(execution.id);
        if (!row) {
            row = new CameraActionHistoryRow;
            connect(row, &QAbstractButton::clicked, this, [this, row] {
                if (m_onSelect)
                    m_onSelect(row->execution());
            });
            m_rowsByID.insert(execution.id, row);
        }
        row->update(execution, automation::cameraName(cameras, execution.cameraID));
        m_rows.append(row);
    }
    placeRows(m_column, rows());
    updateTimes();
}

QList<QWidget*> CameraActionHistoryRows::rows() const
{
    return QList<QWidget*>(m_rows.cbegin(), m_rows.cend());
}

void CameraActionHistoryRows::setNow(std::function<nimbra::Date()> now)
{
    m_now = std::move(now);
    updateTimes();
}

void CameraActionHistoryRows::updateTimes()
{
    const nimbra::Date now = m_now();
    for (CameraActionHistoryRow* row : std::as_const(m_rows))
        row->setTime(automation::relativeTimeText(row->execution().createdAt, now));
}

} // namespace orlentis
