#include "OrlentisAutomationUI/ActionTemplateEditor.h"

#include "OrlentisAutomation/ActionTemplateFields.h"

#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/ElidedLabel.h"
#include "OrlentisDesign/LibraryPalette.h"
#include "OrlentisDesign/SymbolIcon.h"
#include "OrlentisDesign/WidgetRetirement.h"
#include "OrlentisDesign/WorkspaceButton.h"

#include <QEvent>
#include <QGridLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace orlentis {

namespace {

QColor tinted(qreal alpha)
{
    QColor color = LibraryPalette::accent();
    color.setAlphaF(float(alpha));
    return color;
}

constexpr int kChipPadding = 10;
constexpr int kChipGlyphGap = 8;
constexpr int kChipLineGap = 2;
constexpr int kChipMinimumWidth = 150;
constexpr int kChipColumnWidth = 230;

} // namespace

ActionFieldChip::ActionFieldChip(const QString& label, const QString& path, QWidget* parent)
    : QAbstractButton(parent)
    , m_label(label)
    , m_path(path)
{
    setObjectName(QStringLiteral("templateEditor.chip"));
    setAccessibleName(QStringLiteral("Insert ") + label);
    setAccessibleDescription(path);
    setPlainToolTip(*this, path);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(&Appearance::shared(), &Appearance::changed, this, [this] {
        updateGeometry();
        update();
    });
}

QFont ActionFieldChip::labelFont() const
{
    return Appearance::font(TextStyle::subheadline, font(), QFont::DemiBold);
}

QFont ActionFieldChip::pathFont() const
{
    return Appearance::monospaced(Appearance::font(TextStyle::caption, font()));
}

int ActionFieldChip::textWidth() const
{
    const int glyph = int(SymbolIcon::sizeForFont(labelFont()));
    return std::max(0, width() - 2 * kChipPadding - glyph - kChipGlyphGap);
}

QString ActionFieldChip::shownLabel() const
{
    return Appearance::elided(labelFont(), m_label, Qt::ElideRight, textWidth());
}

QString ActionFieldChip::shownPath() const
{
    return Appearance::elided(pathFont(), m_path, Qt::ElideMiddle, textWidth());
}

QSize ActionFieldChip::sizeHint() const
{
    const int glyph = int(SymbolIcon::sizeForFont(labelFont()));
    const int text = std::max(Appearance::textWidth(labelFont(), m_label), Appearance::textWidth(pathFont(), m_path));
    return {2 * kChipPadding + glyph + kChipGlyphGap + text, minimumSizeHint().height()};
}

QSize ActionFieldChip::minimumSizeHint() const
{
    const int lines = QFontMetrics(labelFont()).height() + kChipLineGap + QFontMetrics(pathFont()).height();
    return {kChipMinimumWidth, 2 * kChipPadding + lines};
}

void ActionFieldChip::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ActionFieldChip::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void ActionFieldChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, 10, 10);
    painter.fillPath(shape, tinted(isDown() ? 0.18 : m_hovered ? 0.13 : 0.08));
    if (hasFocus()) {
        painter.setPen(QPen(LibraryPalette::accent(), 2));
        painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), 9, 9);
    }
    const auto& look = Appearance::shared();
    const QFont labelFace = labelFont();
    const QFont pathFace = pathFont();
    const int labelHeight = QFontMetrics(labelFace).height();
    const int pathHeight = QFontMetrics(pathFace).height();
    const int top = (height() - labelHeight - kChipLineGap - pathHeight) / 2;
    const qreal glyph = SymbolIcon::sizeForFont(labelFace);
    SymbolIcon::paint(painter, QRectF(kChipPadding, top + (labelHeight - glyph) / 2, glyph, glyph),
                      QStringLiteral("plus.circle.fill"), LibraryPalette::accent(), QFont::Medium);
    const int x = kChipPadding + int(glyph) + kChipGlyphGap;
    const int room = textWidth();
    painter.setFont(labelFace);
    painter.setPen(look.foreground(isEnabled() ? Foreground::primary : Foreground::tertiary));
    painter.drawText(QRect(x, top, room, labelHeight), Qt::AlignLeft | Qt::AlignVCenter, shownLabel());
    painter.setFont(pathFace);
    painter.setPen(look.foreground(Foreground::secondary));
    painter.drawText(QRect(x, top + labelHeight + kChipLineGap, room, pathHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     shownPath());
}

ActionTemplatePreview::ActionTemplatePreview(bool isJSON, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("templatePreview"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(8);
    auto* header = new DesignLabel(isJSON ? QStringLiteral("REQUEST PREVIEW") : QStringLiteral("THIS DEVICE WILL SAY"),
                                   TextStyle::caption2);
    header->setTextStyle(TextStyle::caption2, QFont::Bold);
    header->setColor(LibraryPalette::accent());
    column->addWidget(header);
    m_body = new DesignLabel(QString(), isJSON ? TextStyle::caption : TextStyle::title3);
    m_body->setObjectName(QStringLiteral("templatePreview.text"));
    m_body->setWrapping(true);
    m_body->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    if (isJSON) {
        m_body->setMonospaced(true);
    } else {
        m_body->setTextStyle(TextStyle::title3, QFont::Medium);
    }
    column->addWidget(m_body);
    auto* footnote = new DesignLabel(QStringLiteral("Preview only. No action runs."), TextStyle::caption2);
    footnote->setForeground(Foreground::secondary);
    column->addWidget(footnote);
}

void ActionTemplatePreview::setText(const QString& text)
{
    m_body->setText(text.isEmpty() ? QStringLiteral("Enter text to see a preview.") : text);
}

QString ActionTemplatePreview::text() const
{
    return m_body->text();
}

void ActionTemplatePreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 12, 12);
    painter.fillPath(path, tinted(0.08));
}

ActionTemplateEditor::ActionTemplateEditor(const QString& title, bool isJSON, QWidget* parent)
    : QWidget(parent)
    , m_isJSON(isJSON)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* titleLabel = new DesignLabel(title, TextStyle::subheadline);
    titleLabel->setTextStyle(TextStyle::subheadline, QFont::Medium);
    column->addWidget(titleLabel);

    m_editor = new QPlainTextEdit;
    m_editor->setObjectName(QStringLiteral("templateEditor.text"));
    m_editor->setAccessibleName(title);
    m_editor->setTabChangesFocus(true);
    if (isJSON)
        m_editor->setFont(Appearance::monospaced(m_editor->font()));
    m_editor->setMinimumHeight(isJSON ? 136 : 108);
    m_editor->setMaximumHeight(isJSON ? 240 : 160);
    m_editor->installEventFilter(this);
    m_editor->viewport()->installEventFilter(this);
    column->addWidget(m_editor);
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] { Q_EMIT textEdited(m_editor->toPlainText()); });

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(16);
    m_fieldsToggle = new WorkspaceButton(QStringLiteral("Insert event field"), WorkspaceButtonRole::link);
    m_fieldsToggle->setObjectName(QStringLiteral("templateEditor.fields"));
    m_fieldsToggle->setSymbol(QStringLiteral("plus.circle"));
    m_fieldsToggle->setControlSize(ControlSize::small);
    auto* helpToggle = new WorkspaceButton(QStringLiteral("Formatting help"), WorkspaceButtonRole::link);
    helpToggle->setObjectName(QStringLiteral("templateEditor.help"));
    helpToggle->setSymbol(QStringLiteral("questionmark.circle"));
    helpToggle->setControlSize(ControlSize::small);
    buttons->addWidget(m_fieldsToggle);
    buttons->addWidget(helpToggle);
    buttons->addStretch(1);
    column->addLayout(buttons);

    m_help = new QWidget;
    auto* help = new QVBoxLayout(m_help);
    help->setContentsMargins(12, 10, 12, 10);
    QStringList lines{QStringLiteral("Insert a field where its value should appear. Optional fields can have a fallback.")};
    for (const QString& line : lines) {
        auto* label = new DesignLabel(line, TextStyle::caption);
        label->setForeground(Foreground::secondary);
        label->setWrapping(true);
        help->addWidget(label);
    }
    auto* example = new DesignLabel(QStringLiteral("{{event.payload.plate.text ?? \"unknown\"}}"), TextStyle::caption);
    example->setMonospaced(true);
    example->setForeground(Foreground::secondary);
    help->addWidget(example);
    if (isJSON) {
        auto* json = new DesignLabel(
            QStringLiteral("Put templates inside JSON string values. Escape quotation marks used in fallbacks."),
            TextStyle::caption);
        json->setForeground(Foreground::secondary);
        json->setWrapping(true);
        help->addWidget(json);
    }
    m_help->hide();
    column->addWidget(m_help);
    connect(helpToggle, &QAbstractButton::clicked, this, [this] { m_help->setVisible(!m_help->isVisibleTo(this)); });

    m_picker = new QWidget;
    auto* picker = new QVBoxLayout(m_picker);
    picker->setContentsMargins(0, 0, 0, 0);
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("templateEditor.search"));
    m_search->setPlaceholderText(QStringLiteral("Find an event field"));
    m_search->setAccessibleName(QStringLiteral("Find an event field"));
    m_search->setClearButtonEnabled(true);
    picker->addWidget(m_search);
    m_chipHost = new QWidget;
    m_chipGrid = new QGridLayout(m_chipHost);
    m_chipGrid->setContentsMargins(0, 0, 0, 0);
    m_chipGrid->setSpacing(8);
    picker->addWidget(m_chipHost);
    m_noMatch = new DesignLabel(QStringLiteral("No fields match your search."), TextStyle::subheadline);
    m_noMatch->setForeground(Foreground::secondary);
    picker->addWidget(m_noMatch);
    m_picker->hide();
    column->addWidget(m_picker);
    connect(m_fieldsToggle, &QAbstractButton::clicked, this, [this] { setShowingFields(!m_picker->isVisibleTo(this)); });
    connect(m_search, &QLineEdit::textChanged, this, &ActionTemplateEditor::rebuildChips);

    m_preview = new ActionTemplatePreview(isJSON);
    m_preview->hide();
    column->addWidget(m_preview);
    m_error = new DesignLabel(QString(), TextStyle::callout);
    m_error->setObjectName(QStringLiteral("templateEditor.error"));
    m_error->setColor(Appearance::shared().systemOrange());
    m_error->setWrapping(true);
    m_error->hide();
    column->addWidget(m_error);
}

bool ActionTemplateEditor::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
    case QEvent::FocusIn:
        m_caretPlaced = true;
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void ActionTemplateEditor::setText(const QString& text)
{
    if (m_editor->toPlainText() == text)
        return;
    const QSignalBlocker blocker(m_editor);
    m_editor->setPlainText(text);
}

QString ActionTemplateEditor::text() const
{
    return m_editor->toPlainText();
}

void ActionTemplateEditor::setFields(const QStringList& fields)
{
    if (fields == m_fields)
        return;
    m_fields = fields;
    if (m_picker->isVisibleTo(this))
        rebuildChips();
}

void ActionTemplateEditor::setPreview(const std::optional<QString>& preview)
{
    m_preview->setVisible(preview.has_value());
    if (preview)
        m_preview->setText(*preview);
}

void ActionTemplateEditor::setPreviewError(const std::optional<QString>& error)
{
    m_error->setVisible(error.has_value());
    m_error->setText(error.value_or(QString()));
}

void ActionTemplateEditor::setShowingFields(bool showing)
{
    m_picker->setVisible(showing);
    m_fieldsToggle->setTitle(showing ? QStringLiteral("Hide event fields") : QStringLiteral("Insert event field"));
    m_fieldsToggle->setSymbol(showing ? QStringLiteral("chevron.up") : QStringLiteral("plus.circle"));
    if (showing)
        rebuildChips();
}

QList<ActionFieldChip*> ActionTemplateEditor::chips() const
{
    QList<ActionFieldChip*> shown;
    for (int i = 0; i < m_chipGrid->count(); ++i) {
        if (auto* chip = qobject_cast<ActionFieldChip*>(m_chipGrid->itemAt(i)->widget()))
            shown.append(chip);
    }
    return shown;
}

int ActionTemplateEditor::chipColumns() const
{
    return std::max(1, width() / kChipColumnWidth);
}

void ActionTemplateEditor::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The chips move to the columns the new width holds; none is made again.
    if (m_picker->isVisibleTo(this) && chipColumns() != m_chipColumnsShown)
        rebuildChips();
}

void ActionTemplateEditor::rebuildChips()
{
    // Chips are kept by path: a search or a new field list moves and hides them, never replaces
    // the one under the pointer.
    const QStringList visible = ActionTemplateFields::visibleFields(m_fields, m_search->text());
    retireWidgetsNotIn(m_chips, m_fields, m_chipGrid);
    for (ActionFieldChip* chip : std::as_const(m_chips)) {
        m_chipGrid->removeWidget(chip);
        chip->hide();
    }
    const int columns = chipColumns();
    m_chipColumnsShown = columns;
    for (int column = 0; column < std::max(columns, m_chipGrid->columnCount()); ++column)
        m_chipGrid->setColumnStretch(column, column < columns ? 1 : 0);
    for (int i = 0; i < visible.size(); ++i) {
        const QString path = visible[i];
        ActionFieldChip* chip = m_chips.value(path);
        if (!chip) {
            chip = new ActionFieldChip(ActionTemplateFields::fieldLabel(path), path, m_chipHost);
            // The chip hides the picker that holds it: insert from the event loop.
            connect(chip, &QAbstractButton::clicked, this,
                    [this, path] { QTimer::singleShot(0, this, [this, path] { insertField(path); }); });
            m_chips.insert(path, chip);
        }
        m_chipGrid->addWidget(chip, i / columns, i % columns);
        chip->show();
    }
    m_noMatch->setVisible(visible.isEmpty());
}

void ActionTemplateEditor::insertField(const QString& path)
{
    std::optional<std::pair<qsizetype, qsizetype>> selection;
    if (m_caretPlaced) {
        const QTextCursor cursor = m_editor->textCursor();
        selection = std::pair<qsizetype, qsizetype>{cursor.selectionStart(), cursor.selectionEnd()};
    }
    const auto inserted = ActionTemplateFields::insert(m_editor->toPlainText(), selection, path);
    if (inserted.caret) {
        QTextCursor cursor = m_editor->textCursor();
        cursor.setPosition(int(selection->first));
        cursor.setPosition(int(selection->second), QTextCursor::KeepAnchor);
        cursor.insertText(QStringLiteral("{{") + path + QStringLiteral("}}"));
        m_editor->setTextCursor(cursor);
    } else {
        QTextCursor cursor(m_editor->document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(QStringLiteral("{{") + path + QStringLiteral("}}"));
    }
    setShowingFields(false);
}

} // namespace orlentis
