#pragma once

#include "Platform/DefaultsDatabase.h"

#include <QString>
#include <QStringList>

#include <optional>

class QMessageBox;
class QWidget;

namespace orlentis {

class OfflineDefaultsStore;

// What a person is told at launch when the settings database cannot be used as it is: it could
// not be opened (nothing will be saved, the file is left as it is), or it was damaged and a copy of
// it was kept before it was used.
struct SettingsStoreNotice {
    QString title;
    QString message;

    // The Spaces as the launch has them: where the list of Spaces was lost and more than one is
    // made again from its settings, which of them is shown is said.
    struct Spaces {
        QStringList names;
        QString shown;
    };
    static std::optional<SettingsStoreNotice> forStore(const OfflineDefaultsStore& store, const Spaces& spaces = {});
    // "What could not be read is left out: the camera list and 2 other settings."; empty when
    // nothing was lost. `lostLists` are keys of lists the file shows went with unnamed rows;
    // lists in `countedElsewhere` are said with their counts, so not here.
    static QString unreadableSentence(const DefaultsDatabase::Unreadable& unreadable, const QStringList& lostLists = {},
                                      const QStringList& countedElsewhere = {});

    // Opens the notice window-modal over `parent` ("settings-store-alert", one OK button).
    QMessageBox* open(QWidget& parent) const;
};

} // namespace orlentis
