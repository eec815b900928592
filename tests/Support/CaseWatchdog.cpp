#include "Support/CaseWatchdog.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <execinfo.h>
#include <fcntl.h>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace orlentis::test {
namespace {

#if defined(__SANITIZE_THREAD__)
constexpr int kSanitizerSlowdown = 10;
#elif defined(__SANITIZE_ADDRESS__)
constexpr int kSanitizerSlowdown = 3;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr int kSanitizerSlowdown = 10;
#elif __has_feature(address_sanitizer)
constexpr int kSanitizerSlowdown = 3;
#else
constexpr int kSanitizerSlowdown = 1;
#endif
#else
constexpr int kSanitizerSlowdown = 1;
#endif

// gdb's attach and its backtraces of a large test executable take seconds; a gdb that does not
// finish in this time is given up for the threads' own backtraces.
constexpr int kDebuggerSeconds = 60;
// A test process this process starts ends its hung case this long before this one's limit, so
// that its own report (the case, where each of its threads stands) comes first and is printed: gdb
// took 2 s for it here. Each level of processes takes it off again, so it stays small.
constexpr std::chrono::seconds kChildMargin{20};
// What timeout(1) answers for a command it ended.
constexpr int kTimedOutExitCode = 124;
const int kDumpSignal = SIGRTMIN + 4;
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// What is running, for the crash handler and the watchdog: written by the main thread into the
// buffer not being read, then published, so a handler never reads half a name.
char g_names[2][512] = {"(before the first test)", ""};
std::atomic<int> g_current{0};

void setCurrent(const std::string& name)
{
    const int next = 1 - g_current.load();
    const size_t length = std::min(name.size(), sizeof g_names[next] - 1);
    std::memcpy(g_names[next], name.data(), length);
    g_names[next][length] = 0;
    g_current.store(next);
}

const char* current()
{
    return g_names[g_current.load()];
}

// Async-signal-safe output.
void put(const char* text)
{
    size_t length = std::strlen(text);
    while (length > 0) {
        const ssize_t written = ::write(STDERR_FILENO, text, length);
        if (written <= 0)
            return;
        text += written;
        length -= size_t(written);
    }
}

void putNumber(long value)
{
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer - 1, value).ptr;
    *end = 0;
    put(buffer);
}

// "<tid> (<thread name>)", read from /proc with async-signal-safe calls only.
void putThread(pid_t tid)
{
    putNumber(tid);
    char path[64] = "/proc/self/task/";
    auto* end = std::to_chars(path + std::strlen(path), path + sizeof path - 8, tid).ptr;
    std::strcpy(end, "/comm");
    char name[64] = {};
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    const ssize_t count = ::read(fd, name, sizeof name - 1);
    ::close(fd);
    if (count <= 0)
        return;
    name[count] = 0;
    if (char* newline = std::strchr(name, '\n'))
        *newline = 0;
    put(" (");
    put(name);
    put(")");
}

void putBacktrace()
{
    void* frames[64];
    const int depth = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, depth, STDERR_FILENO);
}

std::atomic<bool> g_dumped{false};

void onDumpRequest(int)
{
    putBacktrace();
    g_dumped.store(true);
}

void onCrash(int signal, siginfo_t*, void*);

void installHandlers()
{
    // A stack of its own for the main thread's handler, so a stack overflow is named too.
    static char alternate[64 * 1024];
    stack_t stack{};
    stack.ss_sp = alternate;
    stack.ss_size = sizeof alternate;
    ::sigaltstack(&stack, nullptr);
    // backtrace() loads its unwinder on first use: do that now, not inside a handler.
    void* warm[2];
    ::backtrace(warm, 2);

    struct sigaction crash {};
    crash.sa_sigaction = &onCrash;
    crash.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&crash.sa_mask);
    for (const int signal : kCrashSignals)
        ::sigaction(signal, &crash, nullptr);

    struct sigaction dump {};
    dump.sa_handler = &onDumpRequest;
    dump.sa_flags = SA_RESTART;
    sigemptyset(&dump.sa_mask);
    ::sigaction(kDumpSignal, &dump, nullptr);
}

std::string findDebugger()
{
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size()) {
        const size_t end = std::min(folders.find(':', start), folders.size());
        const std::string candidate = folders.substr(start, end - start) + "/gdb";
        if (end > start && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

// gdb attached to this process, every thread's stack; false where it could not tell.
bool debuggerBacktraces(const std::string& gdb)
{
    if (gdb.empty())
        return false;
    // Yama lets only an ancestor attach unless the process allows it.
    ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    const std::string pid = std::to_string(::getpid());
    std::string args[] = {gdb, "-nx", "-batch", "-q", "-p", pid, "-ex", "set pagination off",
                          "-ex", "thread apply all bt 40"};
    char* argv[std::size(args) + 1] = {};
    for (size_t index = 0; index < std::size(args); ++index)
        argv[index] = args[index].data();
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // gdb's output goes where this process's diagnostics go.
    posix_spawn_file_actions_adddup2(&files, STDERR_FILENO, STDOUT_FILENO);
    pid_t child = -1;
    const int spawned = posix_spawn(&child, gdb.c_str(), &files, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&files);
    if (spawned != 0)
        return false;
    int status = 0;
    for (int waited = 0; waited < kDebuggerSeconds * 10; ++waited) {
        if (::waitpid(child, &status, WNOHANG) == child)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        ::usleep(100 * 1000);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return false;
}

// Each thread but the calling one prints its own backtrace from a signal handler, one after the
// other. Names of the executable's own functions need `addr2line -e <test executable> <offset>`.
// Async-signal-safe (the directory is read with getdents64), so a crash handler may call it too.
void ownBacktraces()
{
    const pid_t self = pid_t(::syscall(SYS_gettid));
    const int tasks = ::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (tasks < 0)
        return;
    alignas(8) char entries[4096];
    long count = 0;
    while ((count = ::syscall(SYS_getdents64, tasks, entries, sizeof entries)) > 0) {
        for (long offset = 0; offset < count;) {
            // struct linux_dirent64: inode, offset, record length, type, name.
            unsigned short length = 0;
            std::memcpy(&length, entries + offset + 16, sizeof length);
            const char* name = entries + offset + 19;
            offset += length;
            pid_t tid = 0;
            const auto [end, error] = std::from_chars(name, name + std::strlen(name), tid);
            if (error != std::errc() || *end != 0 || tid <= 0 || tid == self)
                continue;
            put("\nThread ");
            putThread(tid);
            put(":\n");
            g_dumped.store(false);
            if (::syscall(SYS_tgkill, ::getpid(), tid, kDumpSignal) != 0)
                continue;
            for (int waited = 0; waited < 20 && !g_dumped.load(); ++waited)
                ::usleep(100 * 1000);
            if (!g_dumped.load())
                put("  (did not answer: it blocks signals)\n");
        }
    }
    ::close(tasks);
}

void onCrash(int signal, siginfo_t*, void*)
{
    put("\n[  CRASHED ] ");
    put(current());
    put(": ");
    put(sigabbrev_np(signal) ? sigabbrev_np(signal) : "signal");
    put(" (");
    put(sigdescr_np(signal) ? sigdescr_np(signal) : "?");
    put(") in thread ");
    putThread(pid_t(::syscall(SYS_gettid)));
    put("\n");
    putBacktrace();
    put("Where the other threads stand:\n");
    ownBacktraces();
    // Blocked until this handler returns, then delivered with the default action: the process
    // ends as the crash would have ended it (a core file, the signal as the exit status).
    std::signal(signal, SIG_DFL);
    ::raise(signal);
}

// Helper processes (test cameras, servers) would keep ctest waiting on the output they inherited.
void endChildren()
{
    DIR* processes = ::opendir("/proc");
    if (!processes)
        return;
    const pid_t self = ::getpid();
    while (const dirent* entry = ::readdir(processes)) {
        const pid_t pid = pid_t(std::atoi(entry->d_name));
        if (pid <= 0)
            continue;
        const std::string path = std::string("/proc/") + entry->d_name + "/stat";
        FILE* file = std::fopen(path.c_str(), "r");
        if (!file)
            continue;
        char line[512] = {};
        const bool read = std::fgets(line, sizeof line, file) != nullptr;
        std::fclose(file);
        // "pid (name) state ppid ...": the name may hold spaces and parentheses.
        const char* afterName = read ? std::strrchr(line, ')') : nullptr;
        int parent = 0;
        if (afterName && std::sscanf(afterName + 1, " %*c %d", &parent) == 1 && parent == self)
            ::kill(pid, SIGKILL);
    }
    ::closedir(processes);
}

} // namespace

namespace {

// The steady clock is the system's monotonic clock: its time points mean the same in every process.
std::optional<std::chrono::steady_clock::time_point> inheritedDeadline()
{
    const char* text = std::getenv(CaseWatchdog::kDeadlineVariable);
    long long milliseconds = 0;
    if (!text || std::from_chars(text, text + std::strlen(text), milliseconds).ec != std::errc())
        return std::nullopt;
    return std::chrono::steady_clock::time_point(std::chrono::milliseconds(milliseconds));
}

// The watch, never freed: a root that leak checkers see.
const void* volatile g_watch = nullptr;

} // namespace

CaseWatchdog::CaseWatchdog(std::chrono::seconds limit)
    : m_watch(*new Watch(limit, inheritedDeadline(), findDebugger()))
{
    g_watch = &m_watch;
    installHandlers();
    if (m_watch.limit.count() > 0 || m_watch.inherited)
        std::thread([&watch = m_watch] { CaseWatchdog::watch(watch); }).detach();
}

// The watch stays armed: the static destructors that run after this one are the program's exit too.
CaseWatchdog::~CaseWatchdog() = default;

std::chrono::seconds CaseWatchdog::limitFromEnvironment()
{
    std::chrono::seconds limit = kDefaultLimit;
    if (const char* text = std::getenv(kLimitVariable); text && *text) {
        long seconds = 0;
        const auto [end, error] = std::from_chars(text, text + std::strlen(text), seconds);
        if (error == std::errc() && *end == 0 && seconds >= 0)
            limit = std::chrono::seconds(seconds);
    }
    return limit * kSanitizerSlowdown;
}

void CaseWatchdog::OnTestSuiteStart(const ::testing::TestSuite& suite)
{
    arm(std::string(suite.name()) + " (its set-up)", m_watch.limit);
}

void CaseWatchdog::OnTestStart(const ::testing::TestInfo& test)
{
    arm(std::string(test.test_suite_name()) + "." + test.name(), m_watch.limit);
}

void CaseWatchdog::OnTestEnd(const ::testing::TestInfo& test)
{
    arm(std::string(test.test_suite_name()) + " (after " + test.name() + ")", m_watch.limit);
}

void CaseWatchdog::OnTestSuiteEnd(const ::testing::TestSuite&)
{
    setCurrent("(between test suites)");
    disarm();
}

void CaseWatchdog::OnEnvironmentsTearDownStart(const ::testing::UnitTest&)
{
    arm("(the test environments' tear-down)", m_watch.limit);
}

void CaseWatchdog::OnTestProgramEnd(const ::testing::UnitTest&)
{
    // Disarmed by nothing: the process ends with the watch armed, or the watch ends it.
    arm("(the program's exit, after the last test)",
        m_watch.limit.count() > 0 ? std::min(m_watch.limit, kExitLimit * kSanitizerSlowdown) : m_watch.limit);
}

void CaseWatchdog::arm(const std::string& name, std::chrono::seconds limit)
{
    setCurrent(name);
    const auto now = std::chrono::steady_clock::now();
    auto deadline = limit.count() > 0 ? now + limit : std::chrono::steady_clock::time_point::max();
    if (m_watch.inherited)
        deadline = std::min(deadline, *m_watch.inherited);
    if (deadline != std::chrono::steady_clock::time_point::max()) {
        // Read by the test processes this case starts (their environment is this one's).
        const auto child = std::chrono::duration_cast<std::chrono::milliseconds>((deadline - kChildMargin).time_since_epoch());
        ::setenv(kDeadlineVariable, std::to_string(child.count()).c_str(), 1);
    }
    {
        const std::lock_guard lock(m_watch.lock);
        m_watch.armedAt = now;
        m_watch.deadline = deadline;
        m_watch.armed = deadline != std::chrono::steady_clock::time_point::max();
    }
    m_watch.changed.notify_all();
}

void CaseWatchdog::disarm()
{
    {
        const std::lock_guard lock(m_watch.lock);
        m_watch.armed = false;
    }
    m_watch.changed.notify_all();
}

void CaseWatchdog::watch(Watch& watch)
{
    std::unique_lock lock(watch.lock);
    for (;;) {
        if (!watch.armed) {
            watch.changed.wait(lock);
            continue;
        }
        const auto deadline = watch.deadline;
        if (watch.changed.wait_until(lock, deadline) == std::cv_status::timeout && watch.armed && watch.deadline == deadline)
            expire(watch);
    }
}

void CaseWatchdog::expire(Watch& watch)
{
    const auto ran = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - watch.armedAt);
    const std::string seconds = std::to_string(ran.count());
    put("\n[ TIMEOUT  ] ");
    put(current());
    put(" is still running after ");
    put(seconds.c_str());
    put(" s, its limit (");
    put(kLimitVariable);
    put(" sets another");
    if (watch.inherited)
        put("; the test process that started this one ends its own case soon");
    put("). Where each thread stands:\n");
    if (!debuggerBacktraces(watch.debugger))
        ownBacktraces();
    endChildren();
    put("[  FAILED  ] ");
    put(current());
    put(" (timed out)\n");
    ::_exit(kTimedOutExitCode);
}

} // namespace orlentis::test
