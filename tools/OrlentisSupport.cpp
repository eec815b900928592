// orlentis-support: packs the support archive from a folder of saved logs, as the send-logs form
// would, and prints one JSON object. Nothing is sent.
//
//   orlentis-support pack --logs DIR [--timeframe last15Minutes|lastHour|last4Hours|last24Hours|allSaved]
//                         [--report TEXT]
//   → {"archive": PATH, "entryCount": N, "byteCount": N, "leftOutOlder": BOOL}

#include "CameraSupport/FileLogWriter.h"
#include "NimbraCore/Date.h"
#include "NimbraCore/Json.h"
#include "OrlentisAccounts/SupportArchive.h"
#include "Platform/DefaultsDatabase.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonObject>
#include <QStringList>

#include <cstdio>

using namespace orlentis;

namespace {

int fail(const QString& message)
{
    const auto text = nimbra::json::write(QJsonObject{{QStringLiteral("error"), message}});
    std::fprintf(stdout, "%s\n", text ? text->constData() : "{}");
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.value(0) != u"pack")
        return fail(QStringLiteral("usage: orlentis-support pack --logs DIR [--timeframe NAME] [--report TEXT]"));
    QString logs;
    QString report = QStringLiteral("Support archive packed by orlentis-support.");
    LogTimeframe timeframe = LogTimeframe::lastHour;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& option = arguments.at(i);
        if (i + 1 >= arguments.size())
            return fail(QStringLiteral("missing value after ") + option);
        const QString value = arguments.at(++i);
        if (option == u"--logs") {
            logs = value;
        } else if (option == u"--report") {
            report = value;
        } else if (option == u"--timeframe") {
            const auto parsed = LogTimeframes::fromRawValue(value);
            if (!parsed)
                return fail(QStringLiteral("unknown timeframe ") + value);
            timeframe = *parsed;
        } else {
            return fail(QStringLiteral("unknown option ") + option);
        }
    }
    if (logs.isEmpty())
        return fail(QStringLiteral("--logs DIR is required"));

    if (!QFileInfo(logs).isDir())
        return fail(QStringLiteral("There is no folder ") + logs + QStringLiteral("; give the folder of the saved logs."));

    const nimbra::Date now = nimbra::Date::now();
    SupportArchive::Logs saved = SupportArchive::Logs::inFolder(logs);
    // Whether diagnostic logging is on is the profile's; a machine without a profile has it off,
    // and reading creates none.
    if (QFileInfo::exists(DefaultsDatabase::standardPath())) {
        if (const auto defaults = DefaultsDatabase::standard())
            saved.enabledAt = FileLogWriter::storedEnabledAt(*defaults, now);
    }
    const auto created = SupportArchive::create(report, timeframe, now, saved);
    if (!created)
        return fail(created.error());
    const QJsonObject result{{QStringLiteral("archive"), created->path},
                             {QStringLiteral("entryCount"), created->summary.entryCount},
                             {QStringLiteral("byteCount"), created->summary.byteCount},
                             {QStringLiteral("leftOutOlder"), created->summary.leftOutOlder}};
    const auto text = nimbra::json::write(result);
    std::fprintf(stdout, "%s\n", text ? text->constData() : "{}");
    return 0;
}
