#include "CameraLANSync/LANSyncScheduler.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>

namespace orlentis {

namespace {

class QtScheduler final : public LANSyncScheduler {
public:
    Token schedule(std::chrono::milliseconds delay, std::function<void()> work) override
    {
        const Token token = m_next++;
        auto* timer = new QTimer(QCoreApplication::instance());
        timer->setSingleShot(true);
        timer->setTimerType(Qt::CoarseTimer); // monotonic underneath
        QObject::connect(timer, &QTimer::timeout, timer, [this, token, timer, work = std::move(work)] {
            m_timers.erase(token);
            timer->deleteLater();
            work();
        });
        m_timers[token] = timer;
        timer->start(delay);
        return token;
    }

    void cancel(Token token) override
    {
        if (const auto found = m_timers.find(token); found != m_timers.end()) {
            found->second->stop();
            found->second->deleteLater();
            m_timers.erase(found);
        }
    }

private:
    Token m_next = 1;
    std::map<Token, QTimer*> m_timers;
};

} // namespace

std::shared_ptr<LANSyncScheduler> LANSyncScheduler::system()
{
    static const auto instance = std::make_shared<QtScheduler>();
    return instance;
}

LANSyncScheduler::Token ManualLANSyncScheduler::schedule(std::chrono::milliseconds delay, std::function<void()> work)
{
    const Token token = m_next++;
    m_work[token] = {m_now + delay, std::move(work)};
    return token;
}

void ManualLANSyncScheduler::cancel(Token token)
{
    m_work.erase(token);
}

void ManualLANSyncScheduler::advance(std::chrono::milliseconds by)
{
    const auto target = m_now + by;
    for (;;) {
        auto next = std::min_element(m_work.begin(), m_work.end(),
                                     [](const auto& a, const auto& b) { return a.second.due < b.second.due; });
        if (next == m_work.end() || next->second.due > target)
            break;
        m_now = next->second.due;
        auto work = std::move(next->second.work);
        m_work.erase(next);
        work();
    }
    m_now = target;
}

} // namespace orlentis
