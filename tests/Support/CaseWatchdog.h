#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace orlentis::test {

// Gives every test case, and the set-up and tear-down around it, a time limit of its own: past it,
// the watchdog names what was running, prints where every thread of the process stands (through
// gdb where it is installed, else each thread's own backtrace) and ends the process. A crash is
// named the same way: the handler it installs prints the case and the crashing thread's stack
// before the signal takes its usual course. After the last case it stays armed through the
// program's exit (the test environments' tear-down, the application object's post routines, the
// static destructors): a routine that joins a thread that never ends is named like a hung case.
class CaseWatchdog : public ::testing::EmptyTestEventListener {
public:
    // The longest case took 57 s beside other builds on 8 cores (a view crawl); a 2-core machine under
    // load may need three times that. ORLENTIS_TEST_CASE_SECONDS overrides it (0: no limit, for a run
    // under a debugger).
    static constexpr std::chrono::seconds kDefaultLimit{180};
    static constexpr const char* kLimitVariable = "ORLENTIS_TEST_CASE_SECONDS";
    // The program's exit after the last case takes a second here (the media threads and test
    // helpers ending): this limit, stretched as the case limit is, or the case limit where that is
    // shorter.
    static constexpr std::chrono::seconds kExitLimit{30};
    // Set for the test processes a case starts (the test binary run again, in a namespace, for a
    // phase): the moment, on the steady clock, by which their own case must have ended, a margin
    // before this case's limit. A child that hangs then names its case and its threads itself.
    static constexpr const char* kDeadlineVariable = "ORLENTIS_TEST_CASE_DEADLINE";

    explicit CaseWatchdog(std::chrono::seconds limit);
    ~CaseWatchdog() override;
    CaseWatchdog(const CaseWatchdog&) = delete;
    CaseWatchdog& operator=(const CaseWatchdog&) = delete;

    // The default limit, or the environment's, stretched under a sanitizer that slows the code.
    static std::chrono::seconds limitFromEnvironment();

    void OnTestSuiteStart(const ::testing::TestSuite& suite) override;
    void OnTestStart(const ::testing::TestInfo& test) override;
    void OnTestEnd(const ::testing::TestInfo& test) override;
    void OnTestSuiteEnd(const ::testing::TestSuite& suite) override;
    void OnEnvironmentsTearDownStart(const ::testing::UnitTest& unit) override;
    void OnTestProgramEnd(const ::testing::UnitTest& unit) override;

private:
    // What the watching thread reads. It outlives the listener, which GoogleTest deletes among the
    // static destructors, so that what runs after them is watched too: the thread is detached and
    // ends with the process.
    struct Watch {
        Watch(std::chrono::seconds limit, std::optional<std::chrono::steady_clock::time_point> inherited,
              std::string debugger)
            : limit(limit), inherited(inherited), debugger(std::move(debugger))
        {
        }

        std::chrono::seconds limit;
        // The deadline of the case of the process that started this one, if one did.
        std::optional<std::chrono::steady_clock::time_point> inherited;
        // Found before any hang: a hung thread may hold what looking it up would need.
        std::string debugger;
        std::mutex lock;
        std::condition_variable changed;
        std::chrono::steady_clock::time_point armedAt;
        std::chrono::steady_clock::time_point deadline;
        bool armed = false;
    };

    void arm(const std::string& name, std::chrono::seconds limit);
    void disarm();
    static void watch(Watch& watch);
    [[noreturn]] static void expire(Watch& watch);

    Watch& m_watch;
};

} // namespace orlentis::test
