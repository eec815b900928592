#include "Orlentis/SettingsStoreNotice.h"

#include "CameraPersistence/OfflineDefaultsStore.h"
#include "OrlentisDesign/DesignAlert.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>

#include <algorithm>
#include <iterator>

namespace orlentis {

namespace {

// The stored lists a person knows by name, by the end of their key (in any Space).
struct KnownSetting {
    const char* keyEnd;
    const char* words;
    const char* records; // what its entries are called in a count
};
constexpr KnownSetting kKnownSettings[] = {
    {".camera.records.v1", "the camera list", "cameras"},
    {".camera.groups.v1", "the camera groups", "groups"},
    {".library.folders.v1", "the library folders", "entries"},
    {".unifi.protect.systems.v1", "the UniFi Protect systems", "systems"},
    {".rhombus.organizations.v1", "the Rhombus organizations", "organizations"},
    {".automation.config.v1", "the automations", "entries"},
    {"Orlentis.spaces.v1", "the list of Spaces", "Spaces"},
};

const KnownSetting* knownFor(const QString& key)
{
    const auto known = std::find_if(std::begin(kKnownSettings), std::end(kKnownSettings),
                                    [&](const KnownSetting& setting) { return key.endsWith(QLatin1String(setting.keyEnd)); });
    return known == std::end(kKnownSettings) ? nullptr : known;
}

QString wordsFor(const QString& key)
{
    const KnownSetting* known = knownFor(key);
    return known ? QString::fromLatin1(known->words) : QString();
}

QString joined(const QStringList& parts)
{
    if (parts.size() < 2)
        return parts.join(QString());
    return parts.mid(0, parts.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + parts.last();
}

// "What the damage touched was restored from the copy of 29 December, 09:40: the camera list and 2
// other settings. Only what changed since then can be lost."
QString restoredSentence(const OfflineDefaultsStore::CopyRestore& restored)
{
    QStringList named;
    qsizetype others = 0;
    for (const QString& key : restored.keys) {
        if (const QString words = wordsFor(key); words.isEmpty())
            ++others;
        else if (!named.contains(words))
            named.append(words);
    }
    if (others == 1)
        named.append(named.isEmpty() ? QStringLiteral("1 setting") : QStringLiteral("1 other setting"));
    else if (others > 1)
        named.append((named.isEmpty() ? QStringLiteral("%1 settings") : QStringLiteral("%1 other settings")).arg(others));
    const QString taken = QLocale(QLocale::English).toString(restored.taken, QStringLiteral("d MMMM, HH:mm"));
    // Where the damage left unknown which settings the file still held, every one the copy holds came
    // back: one removed since may be back too.
    return QStringLiteral("What the damage touched was restored from the copy of %1, kept at the last launch that found the "
                          "file sound: %2. Only what changed since then can be lost%3")
        .arg(taken, joined(named),
             restored.removedMayBeBack ? QStringLiteral(", and what was removed since then may be back.") : QStringLiteral("."));
}

} // namespace

QString SettingsStoreNotice::unreadableSentence(const DefaultsDatabase::Unreadable& unreadable, const QStringList& lostLists,
                                               const QStringList& countedElsewhere)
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
    for (const QString& key : lostLists) {
        if (const QString words = wordsFor(key); !words.isEmpty() && !named.contains(words))
            named.append(words);
    }
    if (others == 1)
        named.append(QStringLiteral("1 other setting"));
    else if (others > 1)
        named.append(QStringLiteral("%1 other settings").arg(others));
    // Lists whose readable beginning was carried: what of each is kept is said where it is read.
    qsizetype partOthers = 0;
    for (const QString& key : unreadable.partial) {
        if (countedElsewhere.contains(key))
            continue;
        if (const QString words = wordsFor(key); words.isEmpty())
            ++partOthers;
        else if (const QString part = QStringLiteral("part of ") + words; !named.contains(part))
            named.append(part);
    }
    if (partOthers == 1)
        named.append(QStringLiteral("part of 1 other setting"));
    else if (partOthers > 1)
        named.append(QStringLiteral("part of %1 other settings").arg(partOthers));
    if (unreadable.unnamedRows)
        named.append(named.isEmpty() ? QStringLiteral("some settings, whose names could not be read either")
                                     : QStringLiteral("some more settings, whose names could not be read either"));
    if (named.isEmpty())
        return {};
    return QStringLiteral("What could not be read is left out: ") + joined(named) + u'.';
}

std::optional<SettingsStoreNotice> SettingsStoreNotice::forStore(const OfflineDefaultsStore& store, const Spaces& spaces)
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
    const auto valueDamage = store.valueDamage();
    // Values whose bytes were damaged inside a page that reads sound: what of each is kept.
    QString valuesSaid;
    const auto restored = store.restoredFromCopy();
    const QString restoredSaid = restored ? u' ' + restoredSentence(*restored) : QString();
    if (valueDamage && !valueDamage->values.isEmpty()) {
        QStringList parts;
        qsizetype others = 0;
        for (const auto& value : valueDamage->values) {
            const KnownSetting* known = knownFor(value.key);
            const QString words = known ? QString::fromLatin1(known->words) : QString();
            if (words.isEmpty()) {
                ++others;
            } else if (value.kept && *value.kept > 0 && value.total) {
                // The total is what the file's other rows name, never a guess.
                parts.append(QStringLiteral("part of %1 (%2 of %3 %4 could still be read and are kept)")
                                 .arg(words)
                                 .arg(*value.kept)
                                 .arg(*value.total)
                                 .arg(QString::fromLatin1(known->records)));
            } else if (value.total && (!value.kept || *value.kept == 0)) {
                parts.append(QStringLiteral("%1 (none of its %2 %3 could be read)")
                                 .arg(words)
                                 .arg(*value.total)
                                 .arg(QString::fromLatin1(known->records)));
            } else if (value.kept && *value.kept == 1) {
                parts.append(QStringLiteral("part of %1 (the 1 entry that could still be read is kept; how many the damaged "
                                            "part held is not known)")
                                 .arg(words));
            } else if (value.kept && *value.kept > 0) {
                parts.append(QStringLiteral("part of %1 (the %2 entries that could still be read are kept; how many the "
                                            "damaged part held is not known)")
                                 .arg(words)
                                 .arg(*value.kept));
            } else {
                parts.append(words);
            }
        }
        if (others == 1)
            parts.append(QStringLiteral("1 other setting"));
        else if (others > 1)
            parts.append(QStringLiteral("%1 other settings").arg(others));
        valuesSaid = QStringLiteral("Damaged bytes inside the settings file are left out: ") + joined(parts) + u'.';
    }
    // A known list of which nothing could be read: the rest is never called "everything else".
    const bool valueListLost = valueDamage && std::any_of(valueDamage->values.cbegin(), valueDamage->values.cend(), [](const auto& value) {
        return knownFor(value.key) && (!value.kept || *value.kept == 0);
    });
    if (const auto readOnly = store.readOnly()) {
        // What the file holds is shown: only changes are lost, and the person is told before making any.
        // What of it could not be read, and another file's log left out, are said as where it can be written.
        QString found;
        if (store.unreadable().logLeftOut)
            found += QStringLiteral(" A log of recent changes beside the settings file belongs to another settings file, so "
                                    "it is left out; changes that only that log held are not shown.");
        if (valueDamage)
            found += QStringLiteral(" Part of the settings file could not be read. A copy of it as it was is kept at ")
                + QDir::toNativeSeparators(valueDamage->copy) + u'.' + restoredSaid
                + (valuesSaid.isEmpty() ? QString() : u' ' + valuesSaid);
        return SettingsStoreNotice{
            QStringLiteral("Your Settings Cannot Be Saved"),
            readOnly->sentence + found
                + (valueDamage ? QStringLiteral(" Orlentis shows your cameras and settings as they could be read")
                               : QStringLiteral(" Orlentis shows your cameras and settings as they are stored"))
                + QStringLiteral(", and nothing you change will be saved until this is fixed and Orlentis is opened again. "
                                 "The settings file is at ")
                + QDir::toNativeSeparators(readOnly->path) + u'.',
        };
    }
    if (!store.damagedCopy() && !valueDamage && restored) {
        return SettingsStoreNotice{
            QStringLiteral("Your Settings File Is Damaged"),
            QStringLiteral("The settings file was empty.") + restoredSaid,
        };
    }
    if (!store.damagedCopy() && store.unreadable().noneRead) {
        return SettingsStoreNotice{
            QStringLiteral("Your Settings File Is Damaged"),
            QStringLiteral("The settings file was empty, so none of your settings could be read: Orlentis starts with new "
                           "settings, and what you change is saved."),
        };
    }
    if (!store.damagedCopy() && valueDamage) {
        const QString copyAt = QStringLiteral("Part of the settings file could not be read. A copy of it as it was is kept at ")
            + QDir::toNativeSeparators(valueDamage->copy) + u'.';
        if (valuesSaid.isEmpty())
            return SettingsStoreNotice{QStringLiteral("Your Settings File Is Damaged"), copyAt + restoredSaid};
        return SettingsStoreNotice{
            QStringLiteral("Your Settings File Is Damaged"),
            copyAt + restoredSaid + u' ' + valuesSaid
                + (valueListLost ? QStringLiteral(" Check your cameras and settings.")
                                 : QStringLiteral(" Everything else is kept; check your cameras and settings.")),
        };
    }
    if (const auto copy = store.damagedCopy()) {
        const QString kept = QStringLiteral(" A copy of it as it was is kept at ") + QDir::toNativeSeparators(*copy) + u'.';
        const DefaultsDatabase::Unreadable unreadable = store.unreadable();
        QStringList counted;
        if (valueDamage) {
            for (const auto& value : valueDamage->values)
                counted.append(value.key);
        }
        if (restored)
            counted.append(restored->keys);
        QString lost = unreadableSentence(unreadable, store.lostLists(), counted);
        // Made again from their settings, the Spaces lost their names and which one was open.
        const QString spaceList = QStringLiteral("Orlentis.spaces.v1");
        if ((store.lostLists().contains(spaceList) || unreadable.keys.contains(spaceList)) && spaces.names.size() > 1
            && !lost.isEmpty())
            lost += QStringLiteral(" The Spaces are made again from their own settings, as %1, and %2 is shown.")
                        .arg(joined(spaces.names), spaces.shown);
        // Only where every row was read by name and no known list went whole is the rest known kept.
        const bool wholeListLost = valueListLost || !store.lostLists().isEmpty()
            || std::any_of(unreadable.keys.cbegin(), unreadable.keys.cend(), [](const QString& key) { return knownFor(key); });
        const QString closing = unreadable.unnamedRows || wholeListLost
            ? QStringLiteral(" Check your cameras and settings.")
            : QStringLiteral(" Everything else is kept; check your cameras and settings.");
        QString message;
        if (unreadable.logLeftOut) {
            // The settings are the file's own, not the ones a person last saw: never "everything is kept".
            message = QStringLiteral("A log of recent changes beside the settings file belongs to another settings file, "
                                     "so it is left out.")
                + QStringLiteral(" A copy of the file and the log as they were is kept at ") + QDir::toNativeSeparators(*copy)
                + u'.' + restoredSaid + QStringLiteral(" Orlentis goes on with the settings the file itself holds")
                + (lost.isEmpty() ? QStringLiteral(".") : QStringLiteral("; ") + lost.left(1).toLower() + lost.mid(1))
                + (valuesSaid.isEmpty() ? QString() : u' ' + valuesSaid)
                + QStringLiteral(" Changes that only that log held are not among them; check your cameras and settings.");
        } else if (unreadable.noneRead) {
            message = QStringLiteral("The settings file could not be read.") + kept
                + QStringLiteral(" None of the settings in it could be read: Orlentis starts with new settings, and what you "
                                 "change is saved.");
        } else if (!lost.isEmpty() || !valuesSaid.isEmpty()) {
            message = QStringLiteral("Part of the settings file could not be read.") + kept + restoredSaid
                + (lost.isEmpty() ? QString() : u' ' + lost) + (valuesSaid.isEmpty() ? QString() : u' ' + valuesSaid) + closing;
        } else if (restored) {
            message = QStringLiteral("Part of the settings file could not be read.") + kept + restoredSaid;
        } else {
            message = QStringLiteral("Part of the settings file was damaged.") + kept
                + QStringLiteral(" Every setting could still be read and is kept.");
        }
        // Another file's log left out beside a file that reads whole: nothing of the file is damaged.
        const bool fileSound = unreadable.logLeftOut && lost.isEmpty() && valuesSaid.isEmpty() && !restored;
        return SettingsStoreNotice{fileSound ? QStringLiteral("A Log of Another Settings File Was Left Out")
                                             : QStringLiteral("Your Settings File Is Damaged"),
                                   message};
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
