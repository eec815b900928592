#include "OrlentisAccountUI/SendSupportView.h"

#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/ContinuousShape.h"
#include "OrlentisDesign/DesignAlert.h"
#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/DialogKeys.h"
#include "OrlentisDesign/LibraryPalette.h"
#include "OrlentisDesign/SettingsNotice.h"
#include "OrlentisDesign/SettingsRowLabel.h"
#include "OrlentisDesign/SettingsRows.h"
#include "OrlentisDesign/SettingsValueRow.h"
#include "OrlentisDesign/SymbolView.h"
#include "OrlentisDesign/WorkspaceButton.h"
#include "OrlentisDesign/WorkspaceIcon.h"
#include "OrlentisDesign/WorkspacePage.h"
#include "OrlentisDesign/WorkspacePageHeader.h"
#include "OrlentisDesign/WorkspacePanel.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QVBoxLayout>

namespace orlentis {

namespace {

constexpr int kPageWidth = 820;

// The description editor's well: a rounded, lightly filled and outlined surface under a
// transparent plain-text editor.
class DescriptionWell : public QWidget {
public:
    explicit DescriptionWell(QPlainTextEdit* editor, QWidget* parent = nullptr) : QWidget(parent)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(editor);
        applyColors();
        connect(&Appearance::shared(), &Appearance::changed, this, [this] {
            applyColors();
            update();
        });
    }

    // The editor draws on our well, so its text takes the design's foreground, not Qt's palette.
    void applyColors()
    {
        QPlainTextEdit* editor = findChild<QPlainTextEdit*>();
        QPalette palette = editor->palette();
        for (const auto group : {QPalette::Active, QPalette::Inactive})
            palette.setColor(group, QPalette::Text, Appearance::shared().foreground(Foreground::primary));
        palette.setColor(QPalette::Disabled, QPalette::Text, Appearance::shared().foreground(Foreground::secondary));
        for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            palette.setColor(group, QPalette::PlaceholderText, Appearance::shared().foreground(Foreground::tertiary));
        editor->setPalette(palette);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool dark = Appearance::shared().colorScheme() == ColorScheme::dark;
        const QColor fill = dark ? QColor(255, 255, 255, qRound(0.05 * 255)) : QColor(0, 0, 0, qRound(0.025 * 255));
        QColor stroke = Appearance::shared().foreground(Foreground::primary);
        stroke.setAlphaF(0.12);
        const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QPainterPath path = ContinuousShape::roundedRect(area, 12);
        painter.fillPath(path, fill);
        painter.setPen(QPen(stroke, 1));
        painter.drawPath(path);
    }
};

QWidget* row(QWidget* parent, QBoxLayout::Direction direction, int spacing)
{
    auto* widget = new QWidget(parent);
    auto* layout = new QBoxLayout(direction, widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return widget;
}

} // namespace

SendSupportView::SendSupportView(SupportHost host, std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), m_model(new SendSupportModel(std::move(host), this)), m_onClose(std::move(onClose))
{
    setObjectName(QStringLiteral("sendSupportView"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* page = new WorkspacePage(kPageWidth, this);
    outer->addWidget(page);

    // Header with the Send action.
    m_send = new WorkspaceButton(QStringLiteral("Send"), WorkspaceButtonRole::prominent);
    m_send->setSymbol(QStringLiteral("paperplane.fill"));
    m_send->setControlSize(ControlSize::large);
    m_send->setObjectName(QStringLiteral("sendButton"));
    m_send->setAccessibleName(QStringLiteral("Send"));
    connect(m_send, &QAbstractButton::clicked, m_model, &SendSupportModel::send);
    m_header = new WorkspacePageHeader(
        QStringLiteral("Send Logs to Support"),
        QStringLiteral("Tell support what happened. The saved logs and a short device report go with your message."),
        QStringLiteral("paperplane"), [this] { leave(); }, QStringLiteral("Support"), m_send);
    page->addWidget(m_header);
    // Return in the reply field sends (while Send is on); Escape goes back to Support, as the
    // header's Support button does, except while the logs are on their way.
    DialogKeys::install(*this, m_send, [this] {
        if (!m_model->isSending())
            leave();
    });

    // Receipt.
    m_receipt = new WorkspacePanel(QString());
    m_receipt->setObjectName(QStringLiteral("receiptPanel"));
    auto* sent = row(m_receipt, QBoxLayout::LeftToRight, 16);
    sent->layout()->addWidget(new WorkspaceIcon(QStringLiteral("checkmark"), Appearance::shared().systemGreen(), 48));
    auto* texts = row(sent, QBoxLayout::TopToBottom, 4);
    auto* sentTitle = new DesignLabel(QStringLiteral("Sent to Support"), TextStyle::title3);
    sentTitle->setTextStyle(TextStyle::title3, QFont::DemiBold);
    texts->layout()->addWidget(sentTitle);
    m_referenceText = new DesignLabel(QString(), TextStyle::subheadline);
    m_referenceText->setForeground(Foreground::secondary);
    m_referenceText->setWrapping(true);
    m_referenceText->setTextFormat(Qt::PlainText);
    m_referenceText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_referenceText->setObjectName(QStringLiteral("referenceText"));
    texts->layout()->addWidget(m_referenceText);
    sent->layout()->addWidget(texts);
    sent->setAccessibleName(QStringLiteral("Sent to Support"));
    m_receipt->addWidget(sent);
    auto* buttons = row(m_receipt, QBoxLayout::LeftToRight, 12);
    auto* done = new WorkspaceButton(QStringLiteral("Done"), WorkspaceButtonRole::prominent);
    done->setObjectName(QStringLiteral("doneButton"));
    connect(done, &QAbstractButton::clicked, this, [this] { m_onClose(); });
    auto* copy = new WorkspaceButton(QStringLiteral("Copy Reference"), WorkspaceButtonRole::standard);
    copy->setObjectName(QStringLiteral("copyReferenceButton"));
    connect(copy, &QAbstractButton::clicked, this, &SendSupportView::copyReference);
    buttons->layout()->addWidget(done);
    buttons->layout()->addWidget(copy);
    static_cast<QBoxLayout*>(buttons->layout())->addStretch();
    m_receipt->addWidget(buttons);
    page->addWidget(m_receipt);

    // Sending and failure notices.
    auto* progress = new QProgressBar;
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedWidth(80);
    m_sendingNotice = new SettingsNotice(QStringLiteral("Sending\u2026"),
                                         QStringLiteral("Packing up the logs and sending them to support."),
                                         QStringLiteral("paperplane.fill"), LibraryPalette::accent(), progress);
    m_sendingNotice->setObjectName(QStringLiteral("sendingNotice"));
    page->addWidget(m_sendingNotice);
    m_failureSlot = row(nullptr, QBoxLayout::TopToBottom, 0);
    page->addWidget(m_failureSlot);

    // What happened?
    auto* what = new WorkspacePanel(QStringLiteral("What happened?"));
    m_editor = new QPlainTextEdit;
    m_editor->setObjectName(QStringLiteral("descriptionEditor"));
    m_editor->setAccessibleName(QStringLiteral("What happened?"));
    m_editor->setFrameShape(QFrame::NoFrame);
    m_editor->viewport()->setAutoFillBackground(false);
    m_editor->setAutoFillBackground(false);
    m_editor->viewport()->setAttribute(Qt::WA_TranslucentBackground);
    m_editor->document()->setDocumentMargin(10);
    m_editor->setPlaceholderText(QStringLiteral("Describe the problem, and what you were doing when it happened."));
    m_editor->setMinimumHeight(150);
    // Tab goes on to the next control, as everywhere else: a tab character says nothing to support.
    m_editor->setTabChangesFocus(true);
    m_editor->setFont(Appearance::font(TextStyle::body, font()));
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = m_editor->toPlainText();
        m_model->setDescription(text);
        if (m_model->description() != text) { // cut to the limit: show the cut text
            const QSignalBlocker blocker(m_editor);
            m_editor->setPlainText(m_model->description());
            m_editor->moveCursor(QTextCursor::End);
        }
    });
    what->addWidget(new DescriptionWell(m_editor));
    m_counter = new DesignLabel(QString(), TextStyle::caption);
    m_counter->setForeground(Foreground::secondary);
    m_counter->setAlignment(Qt::AlignRight);
    m_counter->setObjectName(QStringLiteral("lengthCounter"));
    what->addWidget(m_counter);
    page->addWidget(what);

    // Logs.
    m_logs = new WorkspacePanel(QStringLiteral("Logs"), m_model->logsSubtitle());
    m_logs->setObjectName(QStringLiteral("logsPanel"));
    m_timeframeRow = row(m_logs, QBoxLayout::LeftToRight, 12);
    m_timeframeRow->layout()->addWidget(new SettingsRowLabel(QStringLiteral("Timeframe"), std::nullopt,
                                                             QStringLiteral("clock"), LibraryPalette::accent()));
    static_cast<QBoxLayout*>(m_timeframeRow->layout())->addStretch();
    m_timeframe = new QComboBox;
    m_timeframe->setObjectName(QStringLiteral("timeframePicker"));
    m_timeframe->setAccessibleName(QStringLiteral("Timeframe"));
    for (const LogTimeframe timeframe : LogTimeframes::allCases())
        m_timeframe->addItem(LogTimeframes::title(timeframe), static_cast<int>(timeframe));
    m_timeframe->setCurrentIndex(static_cast<int>(m_model->timeframe()));
    connect(m_timeframe, &QComboBox::currentIndexChanged, this,
            [this](int index) { m_model->setTimeframe(static_cast<LogTimeframe>(index)); });
    m_timeframeRow->layout()->addWidget(m_timeframe);
    m_logs->addWidget(m_timeframeRow);
    page->addWidget(m_logs);

    // Reply.
    m_reply = new WorkspacePanel(QStringLiteral("Reply"), m_model->replySubtitle());
    auto* field = row(m_reply, QBoxLayout::TopToBottom, 8);
    auto* fieldTitle = new DesignLabel(QStringLiteral("Reply email (optional)"), TextStyle::subheadline);
    fieldTitle->setTextStyle(TextStyle::subheadline, QFont::Medium);
    field->layout()->addWidget(fieldTitle);
    m_email = new QLineEdit(m_model->email());
    m_email->setObjectName(QStringLiteral("replyEmail"));
    m_email->setAccessibleName(QStringLiteral("Reply email (optional)"));
    m_email->setPlaceholderText(QStringLiteral("name@example.com"));
    connect(m_email, &QLineEdit::textEdited, m_model, &SendSupportModel::setEmail);
    field->layout()->addWidget(m_email);
    m_reply->addWidget(field);
    m_emailWarning = row(m_reply, QBoxLayout::LeftToRight, 6);
    auto* warningIcon = new SymbolView(QStringLiteral("exclamationmark.circle.fill"), TextStyle::footnote);
    warningIcon->setColor(Appearance::shared().systemRed());
    m_emailWarning->layout()->addWidget(warningIcon);
    auto* warningText = new DesignLabel(QStringLiteral("Enter a complete email address, or leave it empty."),
                                        TextStyle::footnote);
    warningText->setColor(Appearance::shared().systemRed());
    m_emailWarning->layout()->addWidget(warningText);
    static_cast<QBoxLayout*>(m_emailWarning->layout())->addStretch();
    m_reply->addWidget(m_emailWarning);
    m_emailSaveNote = new DesignLabel(QString(), TextStyle::footnote);
    m_emailSaveNote->setObjectName(QStringLiteral("replyEmailSaveNote"));
    m_emailSaveNote->setWordWrap(true);
    m_emailSaveNote->hide();
    m_reply->addWidget(m_emailSaveNote);
    auto* rows = new SettingsRows;
    m_accountRow = new SettingsValueRow(QStringLiteral("Account"), std::nullopt, m_model->accountValue(),
                                        QStringLiteral("person.crop.circle"), LibraryPalette::accent());
    m_accountRow->setObjectName(QStringLiteral("accountRow"));
    rows->addRow(m_accountRow);
    m_reply->addWidget(rows);
    page->addWidget(m_reply);

    connect(m_model, &SendSupportModel::changed, this, &SendSupportView::update);
    update();
}

void SendSupportView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_model->prefillEmail();
    if (m_email->text() != m_model->email())
        m_email->setText(m_model->email());
    if (m_model->previewState() == SendSupportModel::PreviewState::checking)
        m_model->refreshPreview();
}

void SendSupportView::update()
{
    const bool sending = m_model->isSending();
    const bool sent = m_model->receiptReference().has_value();
    m_header->setEnabled(!sending);
    m_send->setVisible(!sent);
    m_send->setEnabled(m_model->canSend());
    m_receipt->setVisible(sent);
    if (sent)
        m_referenceText->setText(QStringLiteral("Reference ") + *m_model->receiptReference()
                                 + QStringLiteral(". Include it if you email support about this problem."));
    m_sendingNotice->setVisible(sending);

    if (m_model->failure() != m_shownFailure) {
        delete m_failureNotice;
        m_failureNotice = nullptr;
        m_shownFailure = m_model->failure();
        if (m_shownFailure) {
            m_failureNotice = new SettingsNotice(QStringLiteral("Couldn't send the logs"), *m_shownFailure,
                                                 QStringLiteral("exclamationmark.triangle.fill"),
                                                 Appearance::shared().systemRed());
            m_failureNotice->setObjectName(QStringLiteral("failureNotice"));
            m_failureSlot->layout()->addWidget(m_failureNotice);
        }
    }
    m_failureSlot->setVisible(m_failureNotice && !sending && !sent);

    const bool inputs = m_model->inputsEnabled();
    m_editor->setReadOnly(!inputs);
    m_editor->setEnabled(inputs);
    const auto counter = m_model->counterText();
    m_counter->setVisible(counter.has_value());
    m_counter->setText(counter.value_or(QString()));
    m_logs->subtitleLabel()->setText(m_model->logsSubtitle());
    m_timeframeRow->setEnabled(inputs);
    m_reply->subtitleLabel()->setText(m_model->replySubtitle());
    m_email->setEnabled(inputs);
    m_emailWarning->setVisible(m_model->showsEmailWarning());
    const auto& notSaved = m_model->emailSaveError();
    m_emailSaveNote->setText(notSaved.value_or(QString()));
    m_emailSaveNote->setVisible(notSaved.has_value());
    m_accountRow->valueLabel()->setText(m_model->accountValue());
}

void SendSupportView::leave()
{
    // A message typed and not sent is asked about, as the editors ask about their edits: the form
    // is built anew each time it opens.
    const bool unsent = !m_model->isSending() && !m_model->receiptReference()
                        && !m_model->description().trimmed().isEmpty();
    if (!unsent) {
        m_onClose();
        return;
    }
    if (m_discardAlert)
        return;
    m_discardAlert = DesignAlert::openDiscardQuestion(
        *this,
        {QStringLiteral("sendSupport.discardAlert"), QStringLiteral("Discard unsaved changes?"),
         QStringLiteral("Your message to support has not been sent."), QStringLiteral("Keep Editing"),
         QStringLiteral("Discard Changes"), QStringLiteral("sendSupport.keepEditing"),
         QStringLiteral("sendSupport.discardChanges")},
        [this](bool discarding) {
            if (discarding)
                m_onClose();
        });
}

void SendSupportView::copyReference()
{
    if (const auto reference = m_model->receiptReference()) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(*reference);
    }
}

} // namespace orlentis
