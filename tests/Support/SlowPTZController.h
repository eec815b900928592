#pragma once

#include "Models/PTZController.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

namespace orlentis::test {

// A controller whose every request takes `latency`; it records each request with its start and end.
class SlowPTZController : public PTZController {
public:
    struct Request {
        QString name;
        PTZVector velocity;
        qint64 startedMs = 0;
        qint64 endedMs = 0;
    };

    std::chrono::milliseconds latency = std::chrono::milliseconds(200);
    int failingStops = 0;
    int failingMoves = 0;
    int failingPositions = 0;
    // What a failing move, stop or position request answers; a refusal when none.
    std::optional<PTZError> failure;
    std::vector<Request> requests;
    int inFlight = 0;
    int mostInFlight = 0;
    QElapsedTimer clock;

    SlowPTZController() { clock.start(); }

    std::vector<Request> named(const QString& name) const
    {
        std::vector<Request> found;
        for (const auto& request : requests)
            if (request.name == name)
                found.push_back(request);
        return found;
    }

    QCoro::Task<PTZResult<PTZCapabilities>> capabilities() override
    {
        if (capabilityError)
            co_return std::unexpected(*capabilityError);
        co_return offered;
    }
    QCoro::Task<PTZResult<void>> move(PTZVector velocity) override
    {
        const bool fail = failingMoves > 0 && failingMoves--;
        co_return co_await perform(QStringLiteral("move"), velocity, fail);
    }
    QCoro::Task<PTZResult<void>> stop() override
    {
        const bool fail = failingStops > 0 && failingStops--;
        co_return co_await perform(QStringLiteral("stop"), PTZVector::zero(), fail);
    }
    QCoro::Task<PTZResult<QList<PTZPreset>>> presets() override
    {
        if (failingPresetLoads > 0 && failingPresetLoads--)
            co_return std::unexpected(PTZError::permissionDenied(QStringLiteral("The camera refused the request.")));
        co_return PTZResult<QList<PTZPreset>>(storedPresets); // a copy: the list stays for the next call
    }
    QCoro::Task<PTZResult<void>> goToPreset(PTZPreset) override
    {
        const bool fail = failingPositions > 0 && failingPositions--;
        co_return co_await perform(QStringLiteral("preset"), {}, fail);
    }
    QCoro::Task<PTZResult<void>> goHome() override
    {
        const bool fail = failingPositions > 0 && failingPositions--;
        co_return co_await perform(QStringLiteral("home"), {}, fail);
    }
    QCoro::Task<PTZResult<PTZPreset>> savePreset(QString name) override { co_return PTZPreset{name, name}; }
    QCoro::Task<PTZResult<void>> removePreset(PTZPreset) override { co_return {}; }
    double moveTimeout = 10.0;
    PTZCapabilities offered{true, true, true, true, true};
    std::optional<PTZError> capabilityError;
    QList<PTZPreset> storedPresets;
    int failingPresetLoads = 0;

    QCoro::Task<double> continuousMoveTimeout() override { co_return moveTimeout; }

private:
    QCoro::Task<PTZResult<void>> perform(QString name, PTZVector velocity, bool fail)
    {
        const auto index = requests.size();
        requests.push_back({name, velocity, clock.elapsed(), -1});
        mostInFlight = std::max(mostInFlight, ++inFlight);
        co_await QCoro::sleepFor(latency);
        --inFlight;
        requests[index].endedMs = clock.elapsed();
        if (fail)
            co_return std::unexpected(failure.value_or(PTZError::permissionDenied(QStringLiteral("The camera refused the request."))));
        co_return PTZResult<void>{};
    }
};

} // namespace orlentis::test
