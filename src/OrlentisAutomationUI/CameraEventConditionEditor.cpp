#include "OrlentisAutomationUI/CameraEventConditionEditor.h"

#include "OrlentisAutomation/RuleEditorTexts.h"
#include "OrlentisAutomationUI/ChoiceItems.h"

#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/ContinuousShape.h"
#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/LibraryPalette.h"
#include "OrlentisDesign/SymbolView.h"
#include "OrlentisDesign/ToggleSwitch.h"
#include "OrlentisDesign/WorkspaceButton.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace orlentis {

using namespace RuleEditorTexts;

namespace {

DesignLabel* caption(const QString& text)
{
    auto* label = new DesignLabel(text, TextStyle::caption);
    label->setTextStyle(TextStyle::caption, QFont::DemiBold);
    label->setForeground(Foreground::secondary);
    return label;
}

QWidget* captioned(const QString& title, QWidget* control)
{
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(caption(title));
    layout->addWidget(control);
    return box;
}

QString numberText(double number)
{
    return QLocale().toString(number, 'g', 15);
}

} // namespace

CameraEventConditionEditor::CameraEventConditionEditor(const CameraEventCondition& condition,
                                                       const QStringList& fieldPaths, bool showPath,
                                                       Callbacks callbacks, QWidget* parent)
    : QWidget(parent)
    , m_condition(condition)
    , m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("rule.condition"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(14);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* glyph = new SymbolView(QStringLiteral("line.3.horizontal.decrease"), TextStyle::subheadline);
    header->addWidget(glyph);
    auto* title = new DesignLabel(QStringLiteral("Field filter"), TextStyle::subheadline);
    title->setTextStyle(TextStyle::subheadline, QFont::DemiBold);
    header->addWidget(title, 1);
    auto* remove = new WorkspaceButton(QString(), WorkspaceButtonRole::row);
    remove->setSymbol(QStringLiteral("minus.circle"));
    remove->setObjectName(QStringLiteral("rule.condition.remove"));
    remove->setAccessibleName(QStringLiteral("Remove field filter"));
    remove->setToolTip(QStringLiteral("Remove field filter"));
    connect(remove, &QAbstractButton::clicked, this, [this] { m_callbacks.onRemove(); });
    header->addWidget(remove);
    column->addLayout(header);

    m_pathPicker = new QComboBox;
    m_pathPicker->setObjectName(QStringLiteral("rule.condition.pathPicker"));
    m_pathPicker->setAccessibleName(QStringLiteral("Event value"));
    connect(m_pathPicker, &QComboBox::activated, this, [this](int index) {
        const QString path = m_pathPicker->itemData(index).toString();
        edit([&](CameraEventCondition& c) { c.fieldPath = path; });
    });
    m_pathPickerBox = captioned(QStringLiteral("Event value"), m_pathPicker);
    column->addWidget(m_pathPickerBox);
    m_pathField = new QLineEdit;
    m_pathField->setObjectName(QStringLiteral("rule.condition.path"));
    m_pathField->setAccessibleName(QStringLiteral("Field path"));
    m_pathField->setPlaceholderText(QStringLiteral("event.payload.plate.text"));
    m_pathField->setFont(Appearance::monospaced(m_pathField->font()));
    connect(m_pathField, &QLineEdit::textEdited, this,
            [this](const QString& text) { edit([&](CameraEventCondition& c) { c.fieldPath = text; }); });
    m_pathFieldBox = captioned(QStringLiteral("Field path"), m_pathField);
    column->addWidget(m_pathFieldBox);
    auto* enter = new WorkspaceButton(QStringLiteral("Enter a field path"), WorkspaceButtonRole::link);
    enter->setObjectName(QStringLiteral("rule.condition.enterPath"));
    enter->setControlSize(ControlSize::small);
    connect(enter, &QAbstractButton::clicked, this, [this] { m_callbacks.onShowPath(); });
    m_enterPath = enter;
    column->addWidget(enter, 0, Qt::AlignLeft);

    m_comparison = new QComboBox;
    m_comparison->setObjectName(QStringLiteral("rule.condition.comparison"));
    m_comparison->setAccessibleName(QStringLiteral("Match"));
    for (const CameraEventComparison comparison : kAllCameraEventComparisons)
        m_comparison->addItem(comparisonLabel(comparison), int(comparison));
    connect(m_comparison, &QComboBox::activated, this, [this](int index) {
        const auto comparison = CameraEventComparison(m_comparison->itemData(index).toInt());
        edit([&](CameraEventCondition& c) { c.comparison = comparison; });
    });
    column->addWidget(captioned(QStringLiteral("Match"), m_comparison));

    m_valueType = new QComboBox;
    m_valueType->setObjectName(QStringLiteral("rule.condition.valueType"));
    m_valueType->setAccessibleName(QStringLiteral("Value type"));
    for (const ConditionValueType type : kAllConditionValueTypes)
        m_valueType->addItem(rawValue(type), int(type));
    connect(m_valueType, &QComboBox::activated, this, [this](int index) {
        const auto type = ConditionValueType(m_valueType->itemData(index).toInt());
        edit([&](CameraEventCondition& c) { c.value = convertedValue(c.value, type); });
    });
    m_valueTypeBox = captioned(QStringLiteral("Value type"), m_valueType);
    column->addWidget(m_valueTypeBox);

    // One control per value type; the condition's type decides which one shows.
    m_toggleRow = new QWidget;
    auto* row = new QHBoxLayout(m_toggleRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new DesignLabel(QStringLiteral("Value is true"), TextStyle::body), 1);
    m_toggle = new ToggleSwitch;
    m_toggle->setObjectName(QStringLiteral("rule.condition.toggle"));
    m_toggle->setAccessibleName(QStringLiteral("Value is true"));
    connect(m_toggle, &QAbstractButton::toggled, this,
            [this](bool on) { edit([&](CameraEventCondition& c) { c.value = EventValue(on); }); });
    row->addWidget(m_toggle);
    column->addWidget(m_toggleRow);

    m_number = new QLineEdit;
    m_number->setObjectName(QStringLiteral("rule.condition.number"));
    m_number->setAccessibleName(QStringLiteral("Filter number"));
    m_number->setPlaceholderText(QStringLiteral("Number"));
    // Only finite numbers are stored; other input leaves the stored number as it was.
    connect(m_number, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (const auto number = finiteNumber(text))
            edit([&](CameraEventCondition& c) { c.value = EventValue(*number); });
    });
    m_numberBox = captioned(QStringLiteral("Number"), m_number);
    column->addWidget(m_numberBox);

    auto* note = new DesignLabel(QStringLiteral("Matches an empty value (null)."), TextStyle::subheadline);
    note->setForeground(Foreground::secondary);
    m_nullNote = note;
    column->addWidget(note);

    m_text = new QLineEdit;
    m_text->setObjectName(QStringLiteral("rule.condition.text"));
    m_text->setAccessibleName(QStringLiteral("Filter text"));
    m_text->setPlaceholderText(QStringLiteral("Text to match"));
    connect(m_text, &QLineEdit::textEdited, this,
            [this](const QString& text) { edit([&](CameraEventCondition& c) { c.value = EventValue(text); }); });
    m_textBox = captioned(QStringLiteral("Text to match"), m_text);
    column->addWidget(m_textBox);
    update(condition, fieldPaths, showPath);
}

void CameraEventConditionEditor::update(const CameraEventCondition& condition, const QStringList& fieldPaths,
                                        bool showPath)
{
    m_condition = condition;
    m_pathFieldShown = m_pathFieldShown || fieldPaths.isEmpty() || showPath;
    m_pathPickerBox->setVisible(!fieldPaths.isEmpty());
    m_pathFieldBox->setVisible(m_pathFieldShown);
    m_enterPath->setVisible(!m_pathFieldShown);
    if (!fieldPaths.isEmpty()) {
        QList<ChoiceItem> items;
        for (const QString& path : fieldPathOptions(fieldPaths, condition.fieldPath))
            items.append({fieldPathTitle(path), path});
        showChoiceItems(*m_pathPicker, items);
        const QSignalBlocker block(m_pathPicker);
        m_pathPicker->setCurrentIndex(m_pathPicker->findData(condition.fieldPath));
    }
    if (m_pathField->text() != condition.fieldPath) {
        const QSignalBlocker block(m_pathField);
        m_pathField->setText(condition.fieldPath);
    }
    {
        const QSignalBlocker block(m_comparison);
        m_comparison->setCurrentIndex(m_comparison->findData(int(condition.comparison)));
    }
    const bool exists = condition.comparison == CameraEventComparison::exists;
    const ConditionValueType type = valueType(condition.value);
    m_valueTypeBox->setVisible(!exists);
    m_toggleRow->setVisible(!exists && type == ConditionValueType::boolean);
    m_numberBox->setVisible(!exists && type == ConditionValueType::number);
    m_nullNote->setVisible(!exists && type == ConditionValueType::null);
    m_textBox->setVisible(!exists && type == ConditionValueType::text);
    {
        const QSignalBlocker block(m_valueType);
        m_valueType->setCurrentIndex(m_valueType->findData(int(type)));
    }
    if (condition.value.boolValue()) {
        const QSignalBlocker block(m_toggle);
        m_toggle->setChecked(*condition.value.boolValue());
    }
    if (condition.value.numberValue()) {
        // The field keeps what the user typed while it reads as the stored number.
        const auto shown = finiteNumber(m_number->text());
        if (!shown || *shown != *condition.value.numberValue()) {
            const QSignalBlocker block(m_number);
            m_number->setText(numberText(*condition.value.numberValue()));
        }
    }
    if (type == ConditionValueType::text) {
        const QString text = valueText(condition.value);
        if (m_text->text() != text) {
            const QSignalBlocker block(m_text);
            m_text->setText(text);
        }
    }
}

void CameraEventConditionEditor::edit(const std::function<void(CameraEventCondition&)>& change)
{
    CameraEventCondition condition = m_condition;
    change(condition);
    m_condition = condition;
    m_callbacks.onChange(condition);
}

void CameraEventConditionEditor::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = LibraryPalette::accent();
    fill.setAlphaF(0.045f);
    painter.fillPath(ContinuousShape::roundedRect(QRectF(rect()), 16), fill);
}

} // namespace orlentis
