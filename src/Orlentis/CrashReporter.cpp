#include "Orlentis/CrashReporter.h"

#include "NimbraCore/BundleInfo.h"
#include "NimbraCore/ProcessWide.h"
#include "OrlentisAccounts/SupportArchive.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardPaths>

#include <csignal>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <iterator>
#include <link.h>
#include <memory>
#include <unistd.h>

namespace orlentis {
namespace {

constexpr qint64 kLargestReport = 256 * 1024;
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};

// Everything the handler needs, prepared before any crash: it may not allocate or lock.
struct HandlerState {
    char folder[1024] = {};
    char header[1024] = {};
    // What handled each of kSignals before: once the report is written, the crash goes on to it.
    struct sigaction previous[std::size(kSignals)] = {};
};
HandlerState g_state;

// The handlers' installation, once a process. Forgotten (as the test main does between cases), it
// gives each signal back to what handled it before, and the next install prepares it all again.
struct Installation {
    bool installed = false;

    ~Installation()
    {
        if (!installed)
            return;
        for (size_t index = 0; index < std::size(kSignals); ++index)
            sigaction(kSignals[index], &g_state.previous[index], nullptr);
        g_state = HandlerState{};
    }
};

std::shared_ptr<Installation> installation()
{
    // Never destroyed: the handlers stay while the process ends.
    static auto* made = new nimbra::ProcessWide<Installation>([] { return std::make_shared<Installation>(); },
                                                              nimbra::ProcessWide<Installation>::Forgotten::releaseOld);
    return made->get();
}

// Async-signal-safe text output.
void put(int fd, const char* text)
{
    const size_t length = std::strlen(text);
    size_t written = 0;
    while (written < length) {
        const ssize_t count = ::write(fd, text + written, length - written);
        if (count <= 0)
            return;
        written += size_t(count);
    }
}

void putNumber(int fd, unsigned long long value, int base)
{
    char buffer[32];
    int at = int(sizeof buffer) - 1;
    buffer[at] = 0;
    do {
        const int digit = int(value % unsigned(base));
        buffer[--at] = char(digit < 10 ? '0' + digit : 'a' + digit - 10);
        value /= unsigned(base);
    } while (value && at > 0);
    put(fd, buffer + at);
}

// Copies the executable mappings of /proc/self/maps, keeping only each file's own name.
void putModules(int fd)
{
    const int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps < 0)
        return;
    char line[512];
    size_t used = 0;
    char chunk[1024];
    ssize_t count;
    while ((count = ::read(maps, chunk, sizeof chunk)) > 0) {
        for (ssize_t index = 0; index < count; ++index) {
            if (chunk[index] != '\n') {
                if (used < sizeof line - 1)
                    line[used++] = chunk[index];
                continue;
            }
            line[used] = 0;
            used = 0;
            // "start-end perms offset dev inode path"
            char* fields[6] = {};
            int field = 0;
            char* cursor = line;
            while (*cursor && field < 6) {
                while (*cursor == ' ')
                    ++cursor;
                if (!*cursor)
                    break;
                fields[field++] = cursor;
                if (field == 6)
                    break;
                while (*cursor && *cursor != ' ')
                    ++cursor;
                if (*cursor)
                    *cursor++ = 0;
            }
            if (field < 6 || !std::strchr(fields[1], 'x') || fields[5][0] != '/')
                continue;
            const char* name = std::strrchr(fields[5], '/') + 1;
            put(fd, "module: ");
            put(fd, fields[0]);
            put(fd, " ");
            put(fd, fields[2]);
            put(fd, " ");
            put(fd, name);
            put(fd, "\n");
        }
    }
    ::close(maps);
}

void handleCrash(int signal, siginfo_t*, void*)
{
    char path[1200];
    char temporary[1200];
    // "<folder>/crash-<seconds>-<pid>.report"
    {
        int fd = -1;
        std::strcpy(path, g_state.folder);
        char number[32];
        auto append = [&](const char* text) { std::strncat(path, text, sizeof path - std::strlen(path) - 1); };
        auto format = [&](unsigned long long value) {
            int at = int(sizeof number) - 1;
            number[at] = 0;
            do {
                number[--at] = char('0' + value % 10);
                value /= 10;
            } while (value && at > 0);
            return number + at;
        };
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        append("/crash-");
        append(format(static_cast<unsigned long long>(now.tv_sec)));
        append("-");
        append(format(static_cast<unsigned long long>(::getpid())));
        append(".report");
        std::strcpy(temporary, path);
        std::strncat(temporary, ".part", sizeof temporary - std::strlen(temporary) - 1);
        fd = ::open(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0) {
            put(fd, g_state.header);
            put(fd, "signal: ");
            putNumber(fd, static_cast<unsigned long long>(signal), 10);
            put(fd, "\n");
            void* frames[64];
            const int depth = backtrace(frames, 64);
            for (int index = 0; index < depth; ++index) {
                put(fd, "pc: 0x");
                putNumber(fd, reinterpret_cast<unsigned long long>(frames[index]), 16);
                put(fd, "\n");
            }
            putModules(fd);
            ::fsync(fd);
            ::close(fd);
            ::rename(temporary, path);
        }
    }
    // What handled the signal before runs next, once this handler returns: the default action (a
    // core dump for the system's handler) unless the process had a handler of its own.
    bool restored = false;
    for (size_t index = 0; index < std::size(kSignals); ++index) {
        if (kSignals[index] == signal && g_state.previous[index].sa_handler != SIG_IGN)
            restored = sigaction(signal, &g_state.previous[index], nullptr) == 0;
    }
    if (!restored)
        ::signal(signal, SIG_DFL);
    ::raise(signal);
}

int buildIdOf(dl_phdr_info* info, size_t, void* data)
{
    auto* out = static_cast<QString*>(data);
    if (info->dlpi_name && info->dlpi_name[0])
        return 0; // only the executable itself, the first entry
    for (int index = 0; index < info->dlpi_phnum; ++index) {
        const auto& header = info->dlpi_phdr[index];
        if (header.p_type != PT_NOTE)
            continue;
        const auto* note = reinterpret_cast<const unsigned char*>(info->dlpi_addr + header.p_vaddr);
        size_t offset = 0;
        while (offset + sizeof(ElfW(Nhdr)) <= header.p_memsz) {
            const auto* entry = reinterpret_cast<const ElfW(Nhdr)*>(note + offset);
            const size_t nameSize = (entry->n_namesz + 3) & ~size_t(3);
            const size_t descSize = (entry->n_descsz + 3) & ~size_t(3);
            const unsigned char* desc = note + offset + sizeof(ElfW(Nhdr)) + nameSize;
            if (entry->n_type == NT_GNU_BUILD_ID) {
                *out = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(desc), int(entry->n_descsz)).toHex());
                return 1;
            }
            offset += sizeof(ElfW(Nhdr)) + nameSize + descSize;
        }
    }
    return 1;
}

} // namespace

std::optional<QUrl> CrashReporter::endpoint(bool allowed, const QVariantMap& info)
{
    if (!allowed)
        return std::nullopt;
    const QVariant value = info.value(QString::fromUtf16(kEndpointInfoKey));
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    const QUrl url(value.toString(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QStringLiteral("https") || url.host().isEmpty())
        return std::nullopt;
    return url;
}

QString CrashReporter::defaultFolder()
{
    return SupportArchive::crashReportFolder();
}

bool CrashReporter::install(const QString& folder, const QString& version, const QString& channel)
{
    const auto installed = installation();
    if (installed->installed)
        return true;
    if (!QDir().mkpath(folder) || !QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return false;
    const QByteArray folderBytes = QFile::encodeName(folder);
    QString buildID;
    dl_iterate_phdr(&buildIdOf, &buildID);
    const QByteArray header = QStringLiteral("format: 1\nversion: %1\nchannel: %2\nbuild-id: %3\n")
                                  .arg(version, channel, buildID)
                                  .toUtf8();
    if (size_t(folderBytes.size()) >= sizeof g_state.folder || size_t(header.size()) >= sizeof g_state.header)
        return false;
    std::memcpy(g_state.folder, folderBytes.constData(), size_t(folderBytes.size()));
    std::memcpy(g_state.header, header.constData(), size_t(header.size()));
    // backtrace() loads its unwinder on first use: do that now, not inside the handler.
    void* warm[2];
    backtrace(warm, 2);
    static char alternateStack[64 * 1024];
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    if (sigaltstack(&stack, nullptr) != 0)
        return false;
    struct sigaction action {};
    action.sa_sigaction = &handleCrash;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (size_t index = 0; index < std::size(kSignals); ++index)
        sigaction(kSignals[index], &action, &g_state.previous[index]);
    installed->installed = true;
    return true;
}

QStringList CrashReporter::pendingReports(const QString& folder)
{
    QDir directory(folder);
    QStringList names = directory.entryList({QStringLiteral("crash-*.report")}, QDir::Files, QDir::Time | QDir::Reversed);
    while (names.size() > kKeptReports)
        directory.remove(names.takeFirst());
    QStringList paths;
    for (const QString& name : std::as_const(names))
        paths.append(directory.filePath(name));
    return paths;
}

void CrashReporter::upload(const QString& folder, const QUrl& endpoint, const QSslConfiguration& tls,
                           std::function<void()> finished)
{
    const QStringList reports = pendingReports(folder);
    if (endpoint.scheme() != QStringLiteral("https") || reports.isEmpty()) {
        if (finished)
            finished();
        return;
    }
    auto* manager = new QNetworkAccessManager;
    auto remaining = std::make_shared<int>(int(reports.size()));
    for (const QString& path : reports) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || file.size() > kLargestReport) {
            file.remove();
            if (--*remaining == 0) {
                manager->deleteLater();
                if (finished)
                    finished();
            }
            continue;
        }
        QNetworkRequest request(endpoint);
        request.setSslConfiguration(tls);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/plain; charset=utf-8"));
        QNetworkReply* reply = manager->post(request, file.readAll());
        QObject::connect(reply, &QNetworkReply::finished, manager, [reply, path, remaining, manager, finished] {
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // Taken: gone. Refused or unreachable: kept for the next start (within the five kept).
            if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300)
                QFile::remove(path);
            reply->deleteLater();
            if (--*remaining == 0) {
                manager->deleteLater();
                if (finished)
                    finished();
            }
        });
    }
}

void CrashReporterStart::start(bool allowed)
{
    if (!allowed)
        return;
    const auto& bundle = nimbra::BundleInfo::mainBundle();
    const QString folder = CrashReporter::defaultFolder();
    // Reports are kept (the newest five) whether or not there is an address to send them to, so a
    // person can attach them to a support request.
    CrashReporter::install(folder, bundle.stringValue(QString::fromUtf16(nimbra::BundleInfo::kShortVersionKey)).value_or(QString()),
                           bundle.stringValue(QString::fromUtf16(nimbra::BundleInfo::kOrlentisChannelKey)).value_or(QString()));
    CrashReporter::pendingReports(folder);
    if (const auto url = CrashReporter::endpoint(allowed, bundle.infoDictionary))
        CrashReporter::upload(folder, *url, QSslConfiguration::defaultConfiguration());
}

} // namespace orlentis
