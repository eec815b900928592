#include "Support/CaseWatchdog.h"
#include "Support/TestEnvironment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>

#ifdef ORLENTIS_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

#if defined(__SANITIZE_THREAD__)
#include <dlfcn.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdarg>

// Under ThreadSanitizer (make tsan) only. QProcess starts its child with clone(CLONE_VM |
// CLONE_VFORK): the child runs in the parent's memory, through ThreadSanitizer's hooks, without
// ThreadSanitizer knowing of it, and that corrupts the parent's race detection (after the first
// QProcess, races are reported inside plain mutexes). Such a clone becomes a fork() that
// ThreadSanitizer handles, with the child's pidfd opened for the caller as CLONE_PIDFD would.
extern "C" int clone(int (*entry)(void*), void* stack, int flags, void* argument, ...)
{
    va_list rest;
    va_start(rest, argument);
    auto* parentTid = va_arg(rest, pid_t*);
    void* tls = va_arg(rest, void*);
    auto* childTid = va_arg(rest, pid_t*);
    va_end(rest);
    if ((flags & CLONE_VM) && (flags & CLONE_VFORK)) {
        const pid_t pid = fork();
        if (pid == 0)
            _exit(entry(argument));
        if (pid > 0 && (flags & CLONE_PIDFD))
            *reinterpret_cast<int*>(parentTid) = int(syscall(SYS_pidfd_open, pid, 0));
        return pid;
    }
    using Clone = int (*)(int (*)(void*), void*, int, void*, ...);
    static const auto real = reinterpret_cast<Clone>(dlsym(RTLD_NEXT, "clone"));
    return real(entry, stack, flags, argument, parentTid, tls, childTid);
}
#endif

namespace {

// ctest runs a test suite per process and reads this line to report a suite that had nothing to
// run here as skipped; one test skipped among others that passed leaves the suite passed.
class AllSkippedListener : public ::testing::EmptyTestEventListener {
    void OnTestProgramEnd(const ::testing::UnitTest& unit) override
    {
        if (unit.skipped_test_count() > 0 && unit.successful_test_count() == 0 && !unit.Failed())
            std::printf("[ ALL SKIPPED ]\n");
    }
};

// A shard's entry runs its share of the cases; a case that runs itself again in a process of its own
// (a network namespace, a child measured alone) names itself in its filter, and a shard variable
// inherited there would filter that one case out, so the child would run nothing and pass. The
// parent has chosen its cases when the program starts: its children run theirs unsharded.
class ShardVariablesListener : public ::testing::EmptyTestEventListener {
    void OnTestProgramStart(const ::testing::UnitTest&) override
    {
        qunsetenv("GTEST_TOTAL_SHARDS");
        qunsetenv("GTEST_SHARD_INDEX");
    }
};

} // namespace

int main(int argc, char** argv)
{
#ifdef ORLENTIS_TEST_GUI
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    TestApplication app(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    auto& listeners = ::testing::UnitTest::GetInstance()->listeners();
    // First, so its limit also covers what the other listeners do at each case's start and end.
    listeners.Append(new orlentis::test::CaseWatchdog(orlentis::test::CaseWatchdog::limitFromEnvironment()));
    listeners.Append(new orlentis::test::TemporaryHomeListener);
    listeners.Append(new AllSkippedListener);
    listeners.Append(new ShardVariablesListener);
    return RUN_ALL_TESTS();
}
