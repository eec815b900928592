#pragma once

#include "CameraEvents/CameraActionRunner.h"
#include "CameraPersistence/CatalogTestSupport.h"
#include "Models/CameraEventRule.h"

#include <QTimer>

#include <coroutine>
#include <memory>
#include <stop_token>
#include <vector>

namespace orlentis::test {

// An execute operation whose runs the test ends by hand (or at once with `autoSucceed`); a stop
// ends a waiting run with a cancellation, as the executor does.
struct ScriptedExecute {
    using Outcome = CameraActionRunner::Outcome;
    struct Call {
        CameraActionDefinition action;
        CameraEvent event;
        CameraRecord camera;
        QUuid executionID;
        std::optional<Outcome> result{};
        std::coroutine_handle<> waiter{};
        void complete(Outcome outcome)
        {
            if (result)
                return;
            result = std::move(outcome);
            if (auto handle = std::exchange(waiter, nullptr))
                QTimer::singleShot(0, [handle] { handle.resume(); });
        }
    };
    struct Wait {
        std::shared_ptr<Call> call;
        bool await_ready() const noexcept { return call->result.has_value(); }
        void await_suspend(std::coroutine_handle<> handle) { call->waiter = handle; }
        void await_resume() const noexcept {}
    };

    bool autoSucceed = false;
    std::vector<std::shared_ptr<Call>> calls;

    CameraActionRunner::Execute function()
    {
        return [this](CameraActionDefinition action, CameraEvent event, CameraRecord camera, QUuid id,
                      std::stop_token stop) -> QCoro::Task<Outcome> {
            auto call = std::make_shared<Call>(Call{std::move(action), std::move(event), std::move(camera), id});
            calls.push_back(call);
            if (autoSucceed)
                call->complete(CameraActionResult{QStringLiteral("Done."), {}});
            std::stop_callback onStop(stop, [call] {
                QTimer::singleShot(0, [call] { call->complete(std::unexpected(CameraActionFailure::cancelled())); });
            });
            Wait wait{call};
            co_await wait;
            // A named copy: GCC 12 moves from the operand of `co_return *call->result`.
            Outcome outcome = *call->result;
            co_return outcome;
        };
    }
    void succeed(size_t index, QStringList urls = {})
    {
        calls.at(index)->complete(CameraActionResult{QStringLiteral("Done."), std::move(urls)});
    }
};

inline CameraRecord onvifCamera(const QUuid& id, const QString& name = QStringLiteral("Porch"))
{
    CameraRecord camera;
    camera.id = id;
    camera.name = name;
    camera.kind = CameraConnectionKind::onvif;
    camera.endpoint = QStringLiteral("http://127.0.0.1:8080/onvif/device_service");
    camera.username = QStringLiteral("admin");
    camera.password = QStringLiteral("secret");
    return camera;
}

inline CameraEvent motionEvent(const QUuid& cameraID, CameraEventPhase phase = CameraEventPhase::started,
                               bool active = true)
{
    CameraEvent event;
    event.id = QUuid::createUuid();
    event.cameraID = cameraID;
    event.provider = CameraEventProvider::onvif;
    event.connectionID = QStringLiteral("connection");
    event.typeID = QStringLiteral("motion");
    event.typeName = QStringLiteral("Motion");
    event.sourceID = QStringLiteral("VS1");
    event.propertyID = QStringLiteral("IsMotion");
    event.phase = phase;
    event.receivedAt = nimbra::Date::now();
    event.payload = EventValue(EventValue::Object{{QStringLiteral("active"), EventValue(active)}});
    event.routingValid = true;
    return event;
}

} // namespace orlentis::test
