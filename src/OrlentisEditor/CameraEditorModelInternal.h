// What the CameraEditorModel*.cpp files share: the update scope and a few small helpers.
#pragma once

#include "CameraSupport/TypedName.h"
#include "OrlentisEditor/CameraEditorModel.h"

#include <QList>
#include <QString>

#include <optional>

namespace orlentis {

// One update of the model (see CameraEditorModel): the outermost scope runs the reactions and
// emits `changed()` once when it closes.
class CameraEditorModel::Update {
public:
    explicit Update(CameraEditorModel* model) : m_model(model) { m_model->beginUpdate(); }
    ~Update() { m_model->endUpdate(); }
    Update(const Update&) = delete;
    Update& operator=(const Update&) = delete;

private:
    CameraEditorModel* m_model;
};

namespace cameraEditor {

inline const QString kRhombusNoRawStreamText = QStringLiteral(
    "This camera has no raw stream. Create one in the Rhombus Console under the camera's settings, then reload the "
    "camera list.");

inline QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

inline bool isBlank(const QString& text)
{
    return text.trimmed().isEmpty();
}

// A name a device or camera system suggests, made readable by the typed-name rule (breaks become
// spaces, control characters go, cut to the limit), so a peer's name never blocks Save by itself.
// Empty when nothing readable is left: the field then keeps what it holds.
inline QString suggestedName(const QString& name)
{
    return TypedName::fromNetwork(name);
}

// The first option whose channel plays over RTSP; none when no channel does.
inline std::optional<UniFiProtectStreamOption> firstUsableStream(const QList<UniFiProtectStreamOption>& streams)
{
    for (const auto& option : streams)
        if (option.channel.isUsableRTSPStream())
            return option;
    return std::nullopt;
}

} // namespace cameraEditor

} // namespace orlentis
