#pragma once

#include "OrlentisShellSeams/AutoStartOption.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

namespace orlentis {

class AutoStartPreferences;
class CameraCatalog;
class CameraGroupCatalog;

// The Auto Start picker without its widgets: the search text and kind the sheet holds, the lists
// it shows over the live catalogs, and the choice it stores. Main thread only; `changed()` follows
// the catalogs, the stored target, the search and the kind.
class AutoStartPickerModel : public QObject {
    Q_OBJECT

public:
    enum class Filter { all, cameras, groups };
    struct EmptyState {
        QString title;
        QString message;
        bool operator==(const EmptyState&) const = default;
    };

    static constexpr const char16_t* kOffName = u"Off";
    static constexpr const char16_t* kOffDetail = u"Start streaming manually";

    AutoStartPickerModel(AutoStartPreferences& preferences, CameraCatalog& cameras, CameraGroupCatalog& groups,
                         QObject* parent = nullptr);

    static QString title(Filter filter);

    const QString& search() const { return m_search; }
    void setSearch(const QString& search);
    Filter filter() const { return m_filter; }
    void setFilter(Filter filter);
    // Shown while the search text is not empty, a text of blanks included.
    bool showsClearButton() const { return !m_search.isEmpty(); }

    QList<AutoStartOption> groupOptions() const;
    QList<AutoStartOption> cameraOptions() const;
    // "Groups (2)" and "Cameras (3)"; a section is left out while it has no options.
    static QString groupsHeader(qsizetype count) { return QStringLiteral("Groups (%1)").arg(count); }
    static QString camerasHeader(qsizetype count) { return QStringLiteral("Cameras (%1)").arg(count); }
    // What shows below the Off entry while neither list has options; it speaks of the whole
    // library, not of the search or the kind.
    std::optional<EmptyState> emptyState() const;

    const std::optional<AutoStartTarget>& target() const;
    bool isSelected(const std::optional<AutoStartTarget>& target) const { return target == this->target(); }
    // Stores the choice (the absent target turns Auto Start off), then closes the sheet.
    void choose(const std::optional<AutoStartTarget>& target);

    // Closes the sheet; "Done" runs it without a choice.
    std::function<void()> dismiss;

Q_SIGNALS:
    void changed();

private:
    QPointer<AutoStartPreferences> m_preferences;
    QPointer<CameraCatalog> m_cameras;
    QPointer<CameraGroupCatalog> m_groups;
    QString m_search;
    Filter m_filter = Filter::all;
};

} // namespace orlentis
