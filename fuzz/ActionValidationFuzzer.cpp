#include "OrlentisAutomation/ActionHeaderEntry.h"
#include "OrlentisAutomation/ActionTemplateFields.h"
#include "OrlentisAutomation/ActionValidation.h"
#include "OrlentisAutomation/DurationLadder.h"
#include "OrlentisAutomation/SpeechVoiceOptions.h"
#include "Models/CameraActionDefinition.h"
#include "NimbraCore/Json.h"

#include <QLocale>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace orlentis;

// What the action editor reads from a stored (possibly synced) action and from what a person
// types. The input is "<typed text>\n<action JSON>". Validation must answer, an exact duration
// must land in range whatever number is typed, and the volume text must read for any stored volume.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype split = input.indexOf('\n');
    const QString typed = QString::fromUtf8(split < 0 ? input : input.left(split));

    for (const DurationLadder ladder : {DurationLadder{true, 31'536'000}, DurationLadder{false, 120}}) {
        for (const DurationUnit unit : kAllDurationUnits) {
            for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::German)}) {
                const auto seconds = ladder.committed(typed, unit, locale);
                if (seconds && (*seconds < (ladder.allowsZero ? 0 : 1) || *seconds > ladder.maximum))
                    std::abort();
            }
        }
    }
    (void)ActionTemplateFields::fieldLabel(typed);
    (void)ActionTemplateFields::visibleFields({typed}, typed.left(4));

    if (split < 0)
        return 0;
    const auto object = nimbra::json::parseObject(input.mid(split + 1));
    if (!object)
        return 0;
    auto action = CameraActionDefinition::fromJson(*object);
    if (!action)
        return 0;
    (void)SpeechVoiceOptions::volumeText(action->speechVolume);
    QList<ActionHeaderEntry> rows = headerRows(action->requestHeaders);
    rows.append(ActionHeaderEntry{QUuid(), typed, typed});
    for (CameraActionKind kind : kAllCameraActionKinds) {
        action->kind = kind;
        (void)actionValidationMessage(*action, rows);
    }
    (void)actionURLWarning(action->requestURL, EventValue::Object{{QStringLiteral("camera"), QStringLiteral("Porch")}});
    return 0;
}
