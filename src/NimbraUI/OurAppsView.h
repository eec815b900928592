#pragma once

#include "NimbraCore/AppPlatform.h"
#include "NimbraCore/OurAppAction.h"
#include "NimbraCore/PromotedApp.h"
#include "NimbraUI/QRCodeSheet.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QScrollArea;
class QStackedLayout;

namespace orlentis {
class WorkspaceEmptyState;
}

namespace nimbra {

class AppIconCache;
class OurAppRow;
class PromoModel;
class UrlOpener;

// The "Our Apps" pane: the maker's other applications as cards with the offers of this platform,
// the four pulsing placeholder cards until the first load ends, "No Apps to Show", and "Our Apps
// Unavailable" with "Try Again". Loads when shown, on F5 and on "Try Again"; a list on screen stays
// while a reload runs or fails. Addresses go to the system through the opener; a code to scan
// shows in a sheet.
class OurAppsView : public QWidget {
    Q_OBJECT
public:
    enum class Content { placeholder, empty, unavailable, list };

    OurAppsView(PromoModel* model, std::optional<QString> thisBundleID, AppPlatform platform,
                std::shared_ptr<UrlOpener> opener, AppIconCache* icons = nullptr, QWidget* parent = nullptr);
    ~OurAppsView() override;

    static QString title() { return QStringLiteral("Our Apps"); }
    Content content() const { return m_content; }
    QList<OurAppRow*> rows() const;
    const std::optional<ShownCode>& shownCode() const { return m_shownCode; }
    QRCodeSheet* sheet() const { return m_sheet; }
    orlentis::WorkspaceEmptyState* emptyState() const { return m_emptyState; }

    // What a pressed button does.
    void perform(const OurAppAction& action, const PromotedApp& app);
    // Asks the model for the list again.
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    void showCode(ShownCode code);
    QWidget* makeGrid(const QList<QWidget*>& cards);
    QWidget* makePlaceholder();

    PromoModel* m_model;
    std::optional<QString> m_thisBundleID;
    AppPlatform m_platform;
    std::shared_ptr<UrlOpener> m_opener;
    AppIconCache* m_icons;
    std::optional<ShownCode> m_shownCode;
    QPointer<QRCodeSheet> m_sheet;

    Content m_content = Content::placeholder;
    QList<PromotedApp> m_shownApps;
    QStackedLayout* m_stack = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_placeholder = nullptr;
    orlentis::WorkspaceEmptyState* m_emptyState = nullptr;
};

} // namespace nimbra

namespace nimbra {

// The pane for the running application: its own identifier marks its card, and the offers are
// the desktop's (the Mac's rules, whose store links fall back to their web pages here).
class OtherAppsView : public OurAppsView {
    Q_OBJECT
public:
    explicit OtherAppsView(PromoModel* model, QWidget* parent = nullptr);
};

} // namespace nimbra
