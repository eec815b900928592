#include "Orlentis/LaunchRequest.h"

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
        QStringLiteral("Usage: orlentis [--camera UUID | --group UUID | %1:…]").arg(kCallbackScheme));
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
