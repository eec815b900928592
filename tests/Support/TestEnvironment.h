#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <gtest/gtest.h>

namespace orlentis::test {

// Points HOME and the XDG folders at a fresh temporary folder for every test, so no test
// reads or writes the real user's configuration, caches or data, and forgets every process-wide
// instance (nimbra::ProcessWide), so each case starts from the state of a process of its own.
class TemporaryHomeListener : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override;
    void OnTestEnd(const ::testing::TestInfo&) override;
};

// Names the home folder a test process uses instead of a fresh one (a test run again in a
// process of its own, on the same profile).
inline constexpr const char* kTestHomeVariable = "ORLENTIS_TEST_HOME";

// The temporary home folder of the running test.
QString temporaryHome();

// Runs the Qt event loop until `done` returns true or `timeoutMs` passes; returns `done()`.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 5000);

// Points the D-Bus system bus at nothing while it lives, so no daemon of this machine (Avahi)
// takes part in the test.
class NoSystemBus {
public:
    NoSystemBus();
    ~NoSystemBus();
    NoSystemBus(const NoSystemBus&) = delete;
    NoSystemBus& operator=(const NoSystemBus&) = delete;

private:
    QByteArray m_previous;
};

} // namespace orlentis::test
