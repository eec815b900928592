#include "Orlentis/LaunchRequest.h"

#include <cstring>

namespace orlentis {
namespace {

constexpr qsizetype kMaximumCallbackLength = 4096;

} // namespace

std::expected<LaunchRequest, QString> LaunchRequest::parse(const QStringList& arguments)
{
    if (arguments.isEmpty())
        return LaunchRequest{};
    const QString& first = arguments.first();
    if (first == u"--camera" || first == u"--group") {
        if (arguments.size() != 2)
            return std::unexpected(QStringLiteral("%1 takes one camera or group identifier.").arg(first));
        const QUuid id = QUuid::fromString(arguments[1]);
        if (id.isNull())
            return std::unexpected(QStringLiteral("\"%1\" is not an identifier.").arg(arguments[1].left(64)));
        return LaunchRequest{first == u"--camera" ? Kind::camera : Kind::group, id, {}};
    }
    if (arguments.size() == 1 && first.startsWith(kCallbackScheme + u':') && first.size() <= kMaximumCallbackLength)
        return LaunchRequest{Kind::signInCallback, {}, first};
    return std::unexpected(
        QStringLiteral("Usage: orlentis [--camera UUID | --group UUID | %1:…]; orlentis --help lists the options.")
            .arg(kCallbackScheme));
}

bool LaunchRequest::asksForHelp(int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return true;
    }
    return false;
}

QString LaunchRequest::usage()
{
    return QStringLiteral(
               "Usage: orlentis [--camera UUID | --group UUID | %1:…]\n"
               "\n"
               "Shows the camera library, or hands the request over to the Orlentis already running in this session.\n"
               "\n"
               "  --camera UUID   open the playback window of the camera with this identifier\n"
               "  --group UUID    open the playback window of the camera group with this identifier\n"
               "  %1:…\n"
               "                  finish a sign-in; the browser passes this address\n"
               "  -h, --help      print this text and exit\n"
               "\n"
               "ORLENTIS_LOG_LEVEL (debug, info, notice, warning, error or none) sets which messages reach standard\n"
               "error when there is no system journal. Qt's own options, such as -platform and -display, are taken too.\n")
        .arg(kCallbackScheme);
}

QStringList LaunchRequest::arguments() const
{
    switch (kind) {
    case Kind::reopen:
        return {};
    case Kind::camera:
        return {QStringLiteral("--camera"), id.toString(QUuid::WithoutBraces).toUpper()};
    case Kind::group:
        return {QStringLiteral("--group"), id.toString(QUuid::WithoutBraces).toUpper()};
    case Kind::signInCallback:
        return {callbackURL};
    }
    return {};
}

} // namespace orlentis
