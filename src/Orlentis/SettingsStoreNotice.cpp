#include "Orlentis/SettingsStoreNotice.h"

#include "CameraPersistence/OfflineDefaultsStore.h"
#include "OrlentisDesign/DesignAlert.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

#include <algorithm>
#include <iterator>

namespace orlentis {

namespace {

// The stored lists a person knows by name, by the end of their key (in any Space).
struct KnownSetting {
    const char* keyEnd;
    const char* words;
};
constexpr KnownSetting kKnownSettings[] = {
    {".camera.records.v1", "the camera list"},
    {".camera.groups.v1", "the camera groups"},
    {".library.folders.v1", "the library folders"},
    {".unifi.protect.systems.v1", "the UniFi Protect systems"},
    {".rhombus.organizations.v1", "the Rhombus organizations"},
    {".automation.config.v1", "the automations"},
    {"Orlentis.spaces.v1", "the list of Spaces"},
};

QString joined(const QStringList& parts)
{
    if (parts.size() < 2)
        return parts.join(QString());
    return parts.mid(0, parts.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + parts.last();
}

} // namespace

QString SettingsStoreNotice::unreadableSentence(const DefaultsDatabase::Unreadable& unreadable)
{
    QStringList named;
    qsizetype others = 0;
    for (const QString& key : unreadable.keys) {
        const auto known = std::find_if(std::begin(kKnownSettings), std::end(kKnownSettings),
                                        [&](const KnownSetting& setting) { return key.endsWith(QLatin1String(setting.keyEnd)); });
        if (known == std::end(kKnownSettings))
            ++others;
        else if (const QString words = QString::fromLatin1(known->words); !named.contains(words))
            named.append(words);
    }
    if (others == 1)
        named.append(QStringLiteral("1 other setting"));
    else if (others > 1)
        named.append(QStringLiteral("%1 other settings").arg(others));
    if (unreadable.unnamedRows)
        named.append(named.isEmpty() ? QStringLiteral("some settings, whose names could not be read either")
                                     : QStringLiteral("some more settings, whose names could not be read either"));
    if (named.isEmpty())
        return {};
    return QStringLiteral("What could not be read is left out: ") + joined(named) + u'.';
}

std::optional<SettingsStoreNotice> SettingsStoreNotice::forStore(const OfflineDefaultsStore& store)
{
    if (const auto& failure = store.openFailure()) {
        // Where the file is, or where it would be made: a first launch has none yet.
        const QString where = QFileInfo::exists(failure->path)
            ? QStringLiteral("The settings file is left as it is, at ") + QDir::toNativeSeparators(failure->path) + u'.'
            : QStringLiteral("The settings file belongs in ")
                + QDir::toNativeSeparators(QFileInfo(failure->path).absolutePath()) + u'.';
        return SettingsStoreNotice{
            QStringLiteral("Your Settings Could Not Be Opened"),
            failure->sentence
                + QStringLiteral(" Orlentis starts without your cameras and settings, and nothing you change will be "
                                 "saved until this is fixed and Orlentis is opened again. ")
                + where,
        };
    }
    if (const auto readOnly = store.readOnly()) {
        // What the file holds is shown: only changes are lost, and the person is told before making any.
        return SettingsStoreNotice{
            QStringLiteral("Your Settings Cannot Be Saved"),
            readOnly->sentence
                + QStringLiteral(" Orlentis shows your cameras and settings as they are stored, and nothing you change "
                                 "will be saved until this is fixed and Orlentis is opened again. The settings file is at ")
                + QDir::toNativeSeparators(readOnly->path) + u'.',
        };
    }
    if (const auto copy = store.damagedCopy()) {
        const QString kept = QStringLiteral(" A copy of it as it was is kept at ") + QDir::toNativeSeparators(*copy) + u'.';
        const DefaultsDatabase::Unreadable unreadable = store.unreadable();
        QString message;
        if (unreadable.noneRead) {
            message = QStringLiteral("The settings file could not be read.") + kept
                + QStringLiteral(" None of the settings in it could be read: Orlentis starts with new settings, and what you "
                                 "change is saved.");
        } else if (const QString lost = unreadableSentence(unreadable); !lost.isEmpty()) {
            message = QStringLiteral("Part of the settings file could not be read.") + kept + u' ' + lost
                + QStringLiteral(" Everything else is kept; check your cameras and settings.");
        } else {
            message = QStringLiteral("Part of the settings file was damaged.") + kept
                + QStringLiteral(" Every setting could still be read and is kept.");
        }
        return SettingsStoreNotice{QStringLiteral("Your Settings File Is Damaged"), message};
    }
    return std::nullopt;
}

QMessageBox* SettingsStoreNotice::open(QWidget& parent) const
{
    QMessageBox* box = DesignAlert::create(parent, QStringLiteral("settings-store-alert"), title, message);
    box->setDefaultButton(box->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole));
    DesignAlert::style(*box);
    box->open();
    return box;
}

} // namespace orlentis
