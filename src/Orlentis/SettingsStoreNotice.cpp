#include "Orlentis/SettingsStoreNotice.h"

#include "CameraPersistence/OfflineDefaultsStore.h"
#include "OrlentisDesign/DesignAlert.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

namespace orlentis {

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
    if (const auto copy = store.damagedCopy()) {
        return SettingsStoreNotice{
            QStringLiteral("Your Settings File Is Damaged"),
            QStringLiteral("Part of the settings file could not be read. A copy of it as it was is kept at ")
                + QDir::toNativeSeparators(*copy)
                + QStringLiteral(". Settings that could not be read are left out; check your cameras and settings."),
        };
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
