#include "NimbraUI/SupportSection.h"

#include "NimbraAccount/AccountModel.h"
#include "NimbraCore/UnicodeText.h"
#include "NimbraUI/AccountPaneText.h"
#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/WorkspaceButton.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QVBoxLayout>

#include <cmath>

namespace nimbra {

using orlentis::DesignLabel;
using orlentis::Foreground;
using orlentis::TextStyle;

namespace {

// A field that grows with its text from three lines to six, then scrolls.
class GrowingTextField : public QPlainTextEdit {
public:
    explicit GrowingTextField(QWidget* parent = nullptr) : QPlainTextEdit(parent)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setTabChangesFocus(true);
        connect(this, &QPlainTextEdit::textChanged, this, [this] { fit(); });
        fit();
    }

    void fit()
    {
        const int lines = std::clamp(int(document()->size().height()), 3, 6);
        const int margins = int(std::ceil(2 * document()->documentMargin())) + 2 * frameWidth();
        setFixedHeight(fontMetrics().lineSpacing() * lines + margins);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QPlainTextEdit::resizeEvent(event);
        fit();
    }
};

} // namespace

SupportSection::SupportSection(AccountModel& model, QString explanation, std::function<void()> send, QWidget* parent)
    : orlentis::WorkspacePanel(QStringLiteral("Support"), std::nullopt, parent), m_model(&model),
      m_sendAction(std::move(send))
{
    setObjectName(QStringLiteral("supportSection"));
    m_form = new QWidget(this);
    auto* form = new QVBoxLayout(m_form);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(10);
    m_description = new GrowingTextField(m_form);
    m_description->setObjectName(QStringLiteral("supportDescription"));
    m_description->setPlaceholderText(QStringLiteral("What happened?"));
    m_description->setAccessibleName(QStringLiteral("What happened?"));
    m_email = new QLineEdit(m_form);
    m_email->setObjectName(QStringLiteral("supportEmail"));
    m_email->setPlaceholderText(QStringLiteral("Reply email (optional)"));
    m_email->setAccessibleName(QStringLiteral("Reply email (optional)"));
    auto* explanationLabel = new DesignLabel(explanation, TextStyle::footnote, m_form);
    explanationLabel->setObjectName(QStringLiteral("supportExplanation"));
    explanationLabel->setWrapping(true);
    m_send = new orlentis::WorkspaceButton(QStringLiteral("Send to Support"), orlentis::WorkspaceButtonRole::standard,
                                           m_form);
    m_send->setObjectName(QStringLiteral("sendToSupport"));
    m_message = new DesignLabel(QString(), TextStyle::footnote, m_form);
    m_message->setObjectName(QStringLiteral("supportMessage"));
    m_message->setWrapping(true);
    m_message->hide();
    form->addWidget(m_description);
    form->addWidget(m_email);
    form->addWidget(explanationLabel);
    form->addWidget(m_send, 0, Qt::AlignLeading);
    form->addWidget(m_message);

    m_unavailable = new DesignLabel(AccountPaneText::diagnosticsUnavailable, TextStyle::body, this);
    m_unavailable->setObjectName(QStringLiteral("supportUnavailable"));
    m_unavailable->setWrapping(true);
    m_device = new DesignLabel(QStringLiteral("Device: ") + model.device().shortID(), TextStyle::footnote, this);
    m_device->setObjectName(QStringLiteral("supportDevice"));
    m_device->setForeground(Foreground::secondary);
    m_device->setTextInteractionFlags(Qt::TextSelectableByMouse);
    addWidget(m_form);
    addWidget(m_unavailable);
    addWidget(m_device);

    connect(m_description, &QPlainTextEdit::textChanged, this, [this] { descriptionEdited(); });
    connect(m_email, &QLineEdit::textChanged, this, &SupportSection::emailChanged);
    connect(m_send, &QPushButton::clicked, this, [this] {
        if (m_sendAction)
            m_sendAction();
    });
    connect(&model, &AccountModel::changed, this, [this] { refresh(); });
    refresh();
}

QString SupportSection::description() const
{
    return m_description->toPlainText();
}

void SupportSection::setDescription(const QString& description)
{
    const QString cut = truncatedToUTF16(description, kDescriptionLimit);
    if (cut == m_description->toPlainText())
        return;
    {
        const QSignalBlocker blocker(m_description);
        m_description->setPlainText(cut);
    }
    static_cast<GrowingTextField*>(m_description)->fit();
    refresh();
}

QString SupportSection::email() const
{
    return m_email->text();
}

void SupportSection::setEmail(const QString& email)
{
    const QSignalBlocker blocker(m_email);
    m_email->setText(email);
}

void SupportSection::setSending(bool sending)
{
    m_sending = sending;
    refresh();
}

void SupportSection::setBlocked(bool blocked)
{
    m_blocked = blocked;
    refresh();
}

void SupportSection::setMessage(std::optional<QString> message)
{
    m_message->setText(message.value_or(QString()));
    m_message->setVisible(message.has_value());
}

// A pasted text past the service's limit is cut at once, keeping whole characters, so what the
// person sees is what will be sent.
void SupportSection::descriptionEdited()
{
    const QString text = m_description->toPlainText();
    const QString cut = truncatedToUTF16(text, kDescriptionLimit);
    if (cut != text) {
        const QSignalBlocker blocker(m_description);
        m_description->setPlainText(cut);
        m_description->moveCursor(QTextCursor::End);
    }
    refresh();
    Q_EMIT descriptionChanged(cut);
}

void SupportSection::refresh()
{
    if (!m_model)
        return;
    const bool accepts = m_model->acceptsDiagnostics();
    m_form->setVisible(accepts);
    m_unavailable->setVisible(!accepts);
    m_send->setTitle(m_sending ? QStringLiteral("Sending…") : QStringLiteral("Send to Support"));
    m_send->setEnabled(!m_sending && m_model->isOnline() && !m_blocked
                       && !m_description->toPlainText().trimmed().isEmpty());
    m_device->setText(QStringLiteral("Device: ") + m_model->device().shortID());
}

} // namespace nimbra
