#pragma once

#include "Models/CameraActionAssignment.h"
#include "Models/CameraActionDefinition.h"
#include "Models/CameraActionDevice.h"
#include "Models/CameraEvent.h"
#include "Models/CameraEventRule.h"
#include "Models/EventValue.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// The rule editor's pure helpers: the phase table, the condition editor's conversions and titles,
// and the assignment card's texts. Any thread; nothing here fails.
namespace orlentis::RuleEditorTexts {

// " · " (U+00B7 between blanks) joins the parts of a summary.
inline const QString kSeparator = QStringLiteral(" \u00B7 ");

// "Initial state", "Event starts", … in the phases' declaration order.
QString phaseTitle(CameraEventPhase phase);
QString phaseSymbol(CameraEventPhase phase);

// Ascending by code point of the NFC form, duplicates removed: the order lists built from texts
// take (QString's own order differs above U+FFFF).
QStringList sortedUnique(QStringList texts);

// "Equals", "Does not equal", "Is present", "Greater than", "Less than", "Contains".
QString comparisonLabel(CameraEventComparison comparison);

// The kind of value a condition's value entry edits; the raw value is also the label.
enum class ConditionValueType { text, boolean, number, null };
inline constexpr std::array kAllConditionValueTypes{ConditionValueType::text, ConditionValueType::boolean,
                                                    ConditionValueType::number, ConditionValueType::null};
QString rawValue(ConditionValueType type);
// An exact, case-sensitive match of one of the four labels.
std::optional<ConditionValueType> conditionValueTypeFromRawValue(QStringView text);

// The type shown for a value: arrays and objects edit as text.
ConditionValueType valueType(const EventValue& value);
// The value after the user picks `type`, made from the current value's text form: a number must be
// the whole text in the C locale and finite ("nan", "inf" and "1e999" give 0, which a stored
// configuration can hold).
EventValue convertedValue(const EventValue& value, ConditionValueType type);
// What a number field holds after the user typed `text` in `locale`: a finite number, else nothing
// (the field then keeps the stored number).
std::optional<double> finiteNumber(const QString& text, const QLocale& locale = QLocale());
// The text of the "Text to match" field: the value's text form, else its JSON.
QString valueText(const EventValue& value);

// The title of a path in the field path picker ("License plate", or the path below the payload).
QString fieldPathTitle(const QString& path);
// The suggestions with the current path, once each, sorted.
QStringList fieldPathOptions(const QStringList& fieldPaths, const QString& currentPath);

// The filter every "Add filter" appends: "event.payload.active" equals true, with a fresh identifier.
CameraEventCondition newCondition();

// A card's header symbol and subtitle; an absent action gets the warning and the replacement hint.
QString cardSymbol(const std::optional<CameraActionDefinition>& action);
QString cardSubtitle(const std::optional<CameraActionDefinition>& action);
QString cardTitle(const std::optional<CameraActionDefinition>& action);

// Identifiers of `deviceIDs` that name no offered device, in stored order.
QStringList unavailableDeviceIDs(const CameraActionAssignment& assignment, const QList<CameraActionDevice>& devices);
// "Any running device", the one device's name, "One saved device" or "N selected devices".
QString deviceSummary(const CameraActionAssignment& assignment, const QList<CameraActionDevice>& devices);
// The override, else the action's timeout, else 0.
std::int64_t effectiveTimeout(const CameraActionAssignment& assignment,
                              const std::optional<CameraActionDefinition>& action);
// "Paused for this automation", "Runs for each matching event" or "Wait … before repeating".
QString timeoutSummary(const CameraActionAssignment& assignment, const std::optional<CameraActionDefinition>& action);
// Removes every occurrence of the identifier, or appends it when absent.
CameraActionAssignment togglingDevice(CameraActionAssignment assignment, const QString& deviceID);
// "Use a custom timeout": on starts from the action's own timeout, off drops the override.
CameraActionAssignment withCustomTimeout(CameraActionAssignment assignment, bool on,
                                         const std::optional<CameraActionDefinition>& action);
// A device chip's title: the name, with " · this device" for the current device.
QString deviceChipTitle(const CameraActionDevice& device);

} // namespace orlentis::RuleEditorTexts
