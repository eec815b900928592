#include "CameraPersistence/ManagedConfigurationError.h"

#include "CameraPersistence/LibraryKeys.h"
#include "NimbraCore/UnicodeText.h"

namespace orlentis {

QString ManagedConfigurationError::errorDescription() const
{
    switch (kind) {
    case Kind::unsupportedFormat:
    case Kind::unsupportedSchema:
        return QStringLiteral("The configuration was written by a newer or unsupported version of Orlentis.");
    case Kind::duplicateKey: return QStringLiteral("The configuration contains the key %1 more than once.").arg(text);
    case Kind::unknownKey: return QStringLiteral("The configuration key %1 is not supported.").arg(text);
    case Kind::unreadable: return QStringLiteral("The configuration key %1 could not be read.").arg(text);
    case Kind::duplicateRecordID:
        return QStringLiteral("The configuration contains more than one %1 with the same id.").arg(text);
    case Kind::unresolvedReference:
        return QStringLiteral("The configuration has a %1 reference that does not resolve.").arg(text);
    case Kind::tooManyRecords: return QStringLiteral("The configuration has too many %1 records.").arg(text);
    case Kind::duplicateGroupNames: {
        QStringList quoted;
        for (const QString& name : names)
            quoted.append(QLatin1Char('"') + name + QLatin1Char('"'));
        return QStringLiteral("Group names ") + quoted.join(QStringLiteral(" and "))
            + QStringLiteral(" are the same after normalization.");
    }
    case Kind::envelope: return QStringLiteral("The configuration document is not a space snapshot.");
    case Kind::malformed: return QStringLiteral("The configuration document is malformed.");
    case Kind::emptyKey: return QStringLiteral("The configuration contains an empty key.");
    case Kind::controlCharacterInKey: return QStringLiteral("The configuration contains a key with a control character.");
    case Kind::folderCycle: return QStringLiteral("The configuration has a cycle in its folders.");
    case Kind::jsonTooDeep: return QStringLiteral("The configuration is nested too deeply.");
    case Kind::decodedEntryTooLarge: return QStringLiteral("The configuration is larger than the decoded entry limit.");
    case Kind::wireTooLarge: return QStringLiteral("The configuration is larger than the download limit.");
    case Kind::invalidEndpoint:
        return detail.isEmpty() ? QStringLiteral("The configuration has an invalid endpoint.")
                                : QStringLiteral("The configuration has an invalid endpoint: %1").arg(detail);
    case Kind::invalidCredential:
        return detail.isEmpty() ? QStringLiteral("The configuration has an invalid credential.")
                                : QStringLiteral("The configuration has an invalid credential: %1").arg(detail);
    case Kind::emptyGroupName: return QStringLiteral("The configuration has an empty group name.");
    case Kind::storageFailure: return QStringLiteral("The configuration could not be saved.");
    }
    return QStringLiteral("The configuration document is malformed.");
}

QString ManagedSnapshotRegistry::cameraRecords() { return LibraryKeys::cameraRecords().baseName(); }
QString ManagedSnapshotRegistry::cameraGroups() { return LibraryKeys::cameraGroupRecords().baseName(); }
QString ManagedSnapshotRegistry::uniFiProtectSystems() { return LibraryKeys::uniFiProtectSystems().baseName(); }
QString ManagedSnapshotRegistry::rhombusOrganizations() { return LibraryKeys::rhombusOrganizations().baseName(); }
QString ManagedSnapshotRegistry::libraryFolders() { return LibraryKeys::libraryFolders().baseName(); }
// The automation catalog is not in this build; its key name is fixed by the stored format.
QString ManagedSnapshotRegistry::automation() { return QStringLiteral("automation.config.v1"); }

const QSet<QString>& ManagedSnapshotRegistry::keys()
{
    static const QSet<QString> keys{cameraRecords(), cameraGroups(),   uniFiProtectSystems(),
                                    rhombusOrganizations(), libraryFolders(), automation()};
    return keys;
}

QString ManagedGroupName::canonical(QStringView name)
{
    return nimbra::trimmedText(name.toString().normalized(QString::NormalizationForm_C)).toCaseFolded();
}

} // namespace orlentis
