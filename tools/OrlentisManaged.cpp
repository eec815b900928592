// Diagnostics of the managed deployment: checks a configuration document as a managed device
// would, and writes the deployment export of a Space of the settings store.
//   orlentis-managed validate DOC        (DOC "-": standard input)
//   orlentis-managed export --url URL --token TOKEN --out DIR [--space ID] [--plist-unchanged]
//   orlentis-managed --help
// The token is a bearer secret: it goes into the managed file only and is never printed.
#include "CameraPersistence/EnterpriseDeploymentExport.h"
#include "CameraPersistence/ManagedAppSettings.h"
#include "CameraPersistence/ManagedRoomResolver.h"
#include "CameraPersistence/ManagedSnapshotValidation.h"
#include "CameraPersistence/SpaceRegistry.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

using namespace orlentis;

namespace {

void print(const QJsonObject& object)
{
    QTextStream(stdout) << QJsonDocument(object).toJson(QJsonDocument::Compact) << '\n';
}

const char kUsage[] = "Usage: orlentis-managed validate DOC\n"
                      "       orlentis-managed export --url URL --token TOKEN --out DIR [--space ID] "
                      "[--plist-unchanged]\n"
                      "       orlentis-managed --help\n";

// A refusal is one JSON object too, so a script reads every outcome the same way; the sentence
// also goes to standard error for the person at the terminal.
int refuse(QJsonObject report, const QString& sentence, int exitCode)
{
    QTextStream(stderr) << sentence << '\n';
    report.insert(QStringLiteral("ok"), false);
    report.insert(QStringLiteral("error"), sentence);
    print(report);
    return exitCode;
}

int usage()
{
    QTextStream(stderr) << kUsage;
    print({{QStringLiteral("ok"), false},
           {QStringLiteral("error"), QStringLiteral("The arguments were not understood; see orlentis-managed --help.")}});
    return 2;
}

QJsonObject keyRules()
{
    QJsonObject keys;
    for (const auto& rule : ManagedSettingsInterpreter::keyRules())
        keys.insert(rule.key, rule.holds);
    return keys;
}

int help()
{
    QTextStream out(stdout);
    out << kUsage << '\n'
        << "validate  checks a configuration document (DOC, or \"-\" for standard input) as a managed computer\n"
        << "          would and prints one JSON object.\n"
        << "export    writes " << EnterpriseDeploymentExport::configurationFileName
        << " (host it at URL) and " << EnterpriseDeploymentExport::managedFileName << " into DIR from a Space\n"
        << "          of this profile (the active one unless --space names one). --plist-unchanged says the\n"
        << "          computers already have the managed file, which changes only the message.\n\n"
        << "Each managed computer reads " << EnterpriseDeploymentExport::managedFilePath
        << ": one JSON object, owned by root and writable by root\n"
        << "only. Text values go in double quotes. Nothing on Linux replaces a device-management variable such\n"
        << "as $ROOM or $SERIALNUMBER, so a file that holds one is refused: write the value itself. Keys:\n";
    for (const auto& rule : ManagedSettingsInterpreter::keyRules())
        out << "  " << rule.key << ": " << rule.holds << '\n';
    out << "A computer that refuses the file says which key and which rule on its screen and in its log.\n"
        << "Every run prints one JSON object; a refused one holds \"ok\": false and the sentence as \"error\".\n";
    return 0;
}

int validate(const QString& path)
{
    const QJsonObject unread{{QStringLiteral("wireSHA256"), QJsonValue::Null},
                             {QStringLiteral("semanticFingerprint"), QJsonValue::Null},
                             {QStringLiteral("groups"), QJsonArray()}};
    // "-" is standard input, as for other command-line tools.
    const bool standardInput = path == u"-";
    const QString name = standardInput ? QStringLiteral("standard input") : path;
    QFile file;
    const bool opened = standardInput ? file.open(stdin, QIODevice::ReadOnly)
                                      : (file.setFileName(path), file.open(QIODevice::ReadOnly));
    if (!opened)
        return refuse(unread, QStringLiteral("Cannot read ") + name + QStringLiteral(": ") + file.errorString(), 2);
    // One pass over the bytes, since a pipe or /dev/stdin gives them only once: the digest covers the
    // whole input, and no more than the download limit is kept, as a device reads no more.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray document;
    qint64 total = 0;
    for (;;) {
        const QByteArray chunk = file.read(1 << 16);
        if (chunk.isEmpty())
            break;
        hash.addData(chunk);
        total += chunk.size();
        const qint64 room = ManagedConfigurationLimits::maximumWireBytes + 1 - document.size();
        if (room > 0)
            document += chunk.left(room);
    }
    if (file.error() != QFileDevice::NoError)
        return refuse(unread, QStringLiteral("Cannot read ") + name + QStringLiteral(": ") + file.errorString(), 2);
    QJsonObject report{{QStringLiteral("wireSHA256"), QString::fromLatin1(hash.result().toHex())},
                       {QStringLiteral("semanticFingerprint"), QJsonValue::Null},
                       {QStringLiteral("groups"), QJsonArray()}};
    ManagedSnapshotValidation::Result<SpaceConfigurationSnapshot> snapshot = std::unexpected(
        ManagedConfigurationError::make(ManagedConfigurationError::Kind::wireTooLarge));
    if (!ManagedConfigurationLimits::exceedsWireByteCount(total))
        snapshot = ManagedSnapshotValidation::snapshot(document);
    report.insert(QStringLiteral("ok"), snapshot.has_value());
    if (!snapshot) {
        report.insert(QStringLiteral("error"), snapshot.error().errorDescription());
        print(report);
        return 1;
    }
    report.insert(QStringLiteral("error"), QJsonValue::Null);
    report.insert(QStringLiteral("semanticFingerprint"), ManagedSnapshotValidation::semanticFingerprint(*snapshot));
    QJsonArray groups;
    for (const auto& group : ManagedRoomResolver::groups(*snapshot))
        groups.append(group.name);
    report.insert(QStringLiteral("groups"), groups);
    print(report);
    return 0;
}

int exportSpace(const QStringList& arguments)
{
    QString url, token, folder, spaceText;
    bool tokenGiven = false, plistUnchanged = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == u"--plist-unchanged") {
            plistUnchanged = true;
        } else if (i + 1 < arguments.size() && argument == u"--url") {
            url = arguments[++i];
        } else if (i + 1 < arguments.size() && argument == u"--token") {
            token = arguments[++i];
            tokenGiven = true;
        } else if (i + 1 < arguments.size() && argument == u"--out") {
            folder = arguments[++i];
        } else if (i + 1 < arguments.size() && argument == u"--space") {
            spaceText = arguments[++i];
        } else {
            return usage();
        }
    }
    if (url.isEmpty() || !tokenGiven || folder.isEmpty())
        return usage();
    // Checked before the profile is opened: a refused run leaves no profile store behind.
    if (!EnterpriseDeploymentExport::acceptedConfigurationURL(url))
        return refuse({}, EnterpriseDeploymentExport::errorDescription(EnterpriseExportError::invalidConfigurationURL), 1);
    // A token the managed computers would refuse is refused here, for the reason they would give:
    // their own reading of the key decides.
    const ManagedSettingsRead tokenRead = ManagedSettingsInterpreter::read(QJsonObject{{QStringLiteral("EnrollmentToken"), token}});
    if (tokenRead.kind == ManagedSettingsRead::Kind::invalid)
        return refuse({}, QStringLiteral("The enrollment token was refused, as a managed computer would refuse it: ")
                              + (tokenRead.refusal ? tokenRead.refusal->rule : QString()), 1);
    const QFileInfo out(folder);
    if (out.exists() && !out.isDir())
        return refuse({}, QStringLiteral("The deployment files could not be written: %1 is a file, and --out takes the "
                                         "folder to write them into, such as %2.")
                              .arg(folder, out.absolutePath()), 1);
    if (!out.isDir())
        return refuse({}, QStringLiteral("The deployment files could not be written: there is no folder ") + folder
                              + QStringLiteral("."), 1);
    auto store = OfflineDefaultsStore::shared();
    SpaceRegistry registry(store, std::nullopt, std::nullopt);
    const SpaceID spaceID = spaceText.isEmpty() ? registry.activeSpaceID() : SpaceID(spaceText);
    const auto entry = registry.space(spaceID);
    if (!entry)
        return refuse({}, QStringLiteral("There is no Space ") + spaceID.rawValue + QStringLiteral("."), 1);
    auto snapshot = SpaceConfigurationSnapshot::capture(registry.store(spaceID), entry->displayName);
    if (!snapshot)
        return refuse({{QStringLiteral("space"), spaceID.rawValue}}, snapshot.error().errorInfo().localizedDescription, 1);
    QTextStream(stderr) << EnterpriseDeploymentExport::secretWarning << '\n';
    const auto outcome = EnterpriseDeploymentExport::write(*snapshot, token, url, folder, plistUnchanged);
    if (!outcome) {
        const auto* failure = std::get_if<EnterpriseExportError>(&outcome.error());
        const QString sentence = failure && *failure == EnterpriseExportError::writeFailed
                                     ? QStringLiteral("The deployment files could not be written to ") + folder + u'.'
                                     : EnterpriseDeploymentExport::errorDescription(outcome.error());
        return refuse({{QStringLiteral("space"), spaceID.rawValue}}, sentence, 1);
    }
    EnterpriseDeploymentExport::rememberConfigurationURL(url, *store);
    print({{QStringLiteral("ok"), true},
           {QStringLiteral("error"), QJsonValue::Null},
           {QStringLiteral("configurationFile"), folder + u'/' + EnterpriseDeploymentExport::configurationFileName},
           {QStringLiteral("managedFile"), folder + u'/' + EnterpriseDeploymentExport::managedFileName},
           {QStringLiteral("keys"), keyRules()},
           {QStringLiteral("message"), outcome->message},
           {QStringLiteral("space"), spaceID.rawValue},
           {QStringLiteral("semanticFingerprint"), ManagedSnapshotValidation::semanticFingerprint(*snapshot)}});
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments().mid(1);
    if (arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h")))
        return help();
    if (arguments.size() == 2 && arguments[0] == u"validate")
        return validate(arguments[1]);
    if (!arguments.isEmpty() && arguments[0] == u"export")
        return exportSpace(arguments.mid(1));
    return usage();
}
