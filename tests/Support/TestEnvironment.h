#pragma once

#include <QString>

#include <functional>
#include <gtest/gtest.h>

namespace orlentis::test {

// Points HOME and the XDG folders at a fresh temporary folder for every test, so no test
// reads or writes the real user's configuration, caches or data.
class TemporaryHomeListener : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override;
    void OnTestEnd(const ::testing::TestInfo&) override;
};

// The temporary home folder of the running test.
QString temporaryHome();

// Runs the Qt event loop until `done` returns true or `timeoutMs` passes; returns `done()`.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 5000);

} // namespace orlentis::test
