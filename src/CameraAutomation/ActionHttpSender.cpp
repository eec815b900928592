#include "CameraAutomation/ActionHttpSender.h"

#include <QNetworkReply>
#include <QNetworkRequest>

#include <cmath>

namespace orlentis {

struct ActionHttpSender::Run {
    quint64 number = 0;
    ActionHttpRequest request;
    int retryCount = 0;
    int attempt = 0;
    std::function<void(Outcome)> done;
    QPointer<QNetworkReply> reply;
    std::function<void()> cancelWait;
    qint64 bytesRead = 0;
    bool finished = false;
};

ActionHttpSender::ActionHttpSender(Schedule schedule, QObject* parent)
    : QObject(parent)
    , m_schedule(std::move(schedule))
    , m_network(std::make_unique<QNetworkAccessManager>())
{
    if (!m_schedule)
        m_schedule = ActionSchedule::timers(this);
}

ActionHttpSender::~ActionHttpSender()
{
    for (const auto& run : m_runs) {
        run->finished = true;
        if (run->cancelWait)
            run->cancelWait();
        if (run->reply)
            run->reply->abort();
    }
}

QString ActionHttpSender::failureMessage(const Failure& failure)
{
    return failure.message();
}

quint64 ActionHttpSender::send(ActionHttpRequest request, int retryCount, std::function<void(Outcome)> done)
{
    auto run = std::make_shared<Run>();
    run->number = ++m_nextRun;
    run->request = std::move(request);
    run->retryCount = std::max(0, retryCount);
    run->done = std::move(done);
    m_runs.append(run);
    attempt(run);
    return run->number;
}

void ActionHttpSender::cancel(quint64 number)
{
    const auto found = std::find_if(m_runs.cbegin(), m_runs.cend(), [number](const auto& run) { return run->number == number; });
    if (found == m_runs.cend())
        return;
    const std::shared_ptr<Run> run = *found;
    if (run->cancelWait)
        run->cancelWait();
    if (run->reply) {
        run->reply->disconnect(this);
        run->reply->abort();
    }
    finish(run, std::unexpected(CameraActionFailure::cancelled()));
}

void ActionHttpSender::cancelAll()
{
    const auto runs = m_runs;
    for (const auto& run : runs) {
        if (run->cancelWait)
            run->cancelWait();
        if (run->reply) {
            run->reply->disconnect(this);
            run->reply->abort();
        }
        finish(run, std::unexpected(ActionTransportError{ActionTransportError::Kind::cancelled, run->request.url}));
    }
    m_network = std::make_unique<QNetworkAccessManager>();
}

void ActionHttpSender::finish(const std::shared_ptr<Run>& run, Outcome outcome)
{
    if (run->finished)
        return;
    run->finished = true;
    m_runs.removeOne(run);
    if (run->reply)
        run->reply->deleteLater();
    run->done(std::move(outcome));
}

void ActionHttpSender::retryOr(const std::shared_ptr<Run>& run, Outcome finalOutcome)
{
    if (run->attempt >= run->retryCount) {
        finish(run, std::move(finalOutcome));
        return;
    }
    const auto delay = std::chrono::seconds(1LL << run->attempt);
    ++run->attempt;
    if (run->reply)
        run->reply->deleteLater();
    run->cancelWait = m_schedule(delay, [this, weak = std::weak_ptr<Run>(run)] {
        if (auto run = weak.lock(); run && !run->finished) {
            run->cancelWait = nullptr;
            attempt(run);
        }
    });
}

void ActionHttpSender::attempt(const std::shared_ptr<Run>& run)
{
    const ActionHttpRequest& request = run->request;
    QNetworkRequest networkRequest(request.url);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    networkRequest.setTransferTimeout(int(std::chrono::milliseconds(request.timeout).count()));
    for (const auto& [name, value] : request.headers)
        networkRequest.setRawHeader(name, value);
    run->bytesRead = 0;
    QNetworkReply* reply = nullptr;
    if (request.method == "HEAD")
        reply = m_network->head(networkRequest);
    else if (request.method == "GET" && !request.body)
        reply = m_network->get(networkRequest);
    else
        reply = m_network->sendCustomRequest(networkRequest, request.method, request.body.value_or(QByteArray()));
    run->reply = reply;

    const auto statusOutcome = [this, run](int status) {
        if (status >= 200 && status <= 299) {
            finish(run, CameraActionResult{QStringLiteral("HTTP %1.").arg(status), {}});
            return;
        }
        Outcome failed = std::unexpected(CameraAutomationError(QStringLiteral("The URL returned HTTP %1.").arg(status)));
        if (status == 429 || status >= 500)
            retryOr(run, std::move(failed));
        else
            finish(run, std::move(failed));
    };

    // The answer is discarded as it arrives; past 64 KiB the rest is not read.
    connect(reply, &QNetworkReply::readyRead, this, [run, reply, statusOutcome] {
        if (run->finished || run->reply != reply)
            return;
        while (reply->bytesAvailable() > 0 && run->bytesRead < kResponseReadLimit)
            run->bytesRead += reply->read(std::min<qint64>(reply->bytesAvailable(), kResponseReadLimit - run->bytesRead)).size();
        if (run->bytesRead >= kResponseReadLimit) {
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            QObject::disconnect(reply, nullptr, nullptr, nullptr);
            reply->abort();
            statusOutcome(status);
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, run, reply, statusOutcome] {
        if (run->finished || run->reply != reply)
            return;
        // 4xx and 5xx carry an error code too: a status decides first.
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid() && status.toInt() > 0) {
            statusOutcome(status.toInt());
            return;
        }
        const bool timedOut = reply->error() == QNetworkReply::OperationCanceledError;
        const ActionTransportError error = ActionTransportError::from(reply->error(), run->request.url, timedOut);
        retryOr(run, std::unexpected(error));
    });
}

} // namespace orlentis
