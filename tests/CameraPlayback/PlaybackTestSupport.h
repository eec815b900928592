#pragma once

#include "NimbraCore/NimbraLogger.h"

#include <QStringList>

#include <coroutine>
#include <mutex>
#include <optional>
#include <vector>

namespace orlentis::test {

// Collects the log lines of one category while it lives.
class PlaybackLogCapture {
public:
    explicit PlaybackLogCapture(QString category)
        : m_category(QStringLiteral("nimbra.") + std::move(category))
    {
        nimbra::NimbraLogger::setSink([this](nimbra::NimbraLogger::Level, const QString& category, const QString& message) {
            if (category != m_category)
                return;
            std::lock_guard lock(m_mutex);
            m_lines.append(message);
        });
    }
    ~PlaybackLogCapture() { nimbra::NimbraLogger::setSink({}); }

    QStringList containing(const QString& text) const
    {
        std::lock_guard lock(m_mutex);
        return m_lines.filter(text);
    }

private:
    QString m_category;
    mutable std::mutex m_mutex;
    QStringList m_lines;
};

// A value that coroutines wait for until the test provides it.
template <typename T>
class ManualGate {
public:
    void open(T value)
    {
        m_value = std::move(value);
        auto waiters = std::move(m_waiters);
        for (auto waiter : waiters)
            waiter.resume();
    }
    bool hasWaiters() const { return !m_waiters.empty(); }

    struct Awaiter {
        ManualGate& gate;
        bool await_ready() const { return gate.m_value.has_value(); }
        void await_suspend(std::coroutine_handle<> handle) { gate.m_waiters.push_back(handle); }
        T await_resume() const { return *gate.m_value; }
    };
    Awaiter operator co_await() { return Awaiter{*this}; }

private:
    std::optional<T> m_value;
    std::vector<std::coroutine_handle<>> m_waiters;
};

} // namespace orlentis::test
