#pragma once

#include <QMetaObject>
#include <QObject>

#include <functional>
#include <utility>

namespace orlentis {

// Runs an action once on a later turn of the event loop, however often it is asked for before then.
// Views render from it: a render that replaces widgets never runs inside the signal or click of one
// of those widgets. A member of its context object, which it must not outlive: Qt drops the queued
// call with the context.
class CoalescedCall {
public:
    CoalescedCall(QObject* context, std::function<void()> action)
        : m_context(context)
        , m_action(std::move(action))
    {
    }
    CoalescedCall(const CoalescedCall&) = delete;
    CoalescedCall& operator=(const CoalescedCall&) = delete;

    void schedule()
    {
        if (m_scheduled)
            return;
        m_scheduled = true;
        QMetaObject::invokeMethod(
            m_context,
            [this] {
                m_scheduled = false;
                m_action();
            },
            Qt::QueuedConnection);
    }

private:
    QObject* m_context;
    std::function<void()> m_action;
    bool m_scheduled = false;
};

} // namespace orlentis
