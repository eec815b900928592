// Cases that the checks of the test tooling run through the shared test main, one at a time by
// filter: a case that passes, one that skips, one that leaves a hang for the program's exit.
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace {

TEST(WatchdogProbe, Passes)
{
    SUCCEED();
}

TEST(WatchdogProbe, Skips)
{
    GTEST_SKIP() << "skipped on purpose";
}

// A thread that waits for a wake-up nobody sends, joined by a post routine when the application
// object goes: the shape of a media pool whose post routine joins its threads at exit.
std::mutex g_lock;
std::condition_variable g_wake;
std::thread g_stuck;

void joinTheStuckThread()
{
    g_stuck.join();
}

TEST(WatchdogProbe, JoinsAHungThreadAtExit)
{
    g_stuck = std::thread([] {
        pthread_setname_np(pthread_self(), "Probe.NeverEnds");
        std::unique_lock lock(g_lock);
        g_wake.wait(lock, [] { return false; });
    });
    qAddPostRoutine(&joinTheStuckThread);
}

} // namespace
