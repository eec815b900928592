// orlentis-gallery: renders every design-kit component in its states, light and dark, at
// device-pixel ratios 1 and 2, into PNG files in the folder given on the command line. For people
// to look at; no test depends on it.

#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/DesignStyle.h"
#ifdef ORLENTIS_GALLERY_APPLICATION_SCENES
#include "GalleryLibraryScenes.h"
#endif
#include "OrlentisDesign/LibraryCardSurface.h"
#include "OrlentisDesign/LibraryPalette.h"
#include "OrlentisDesign/SectionedWorkspace.h"
#include "OrlentisDesign/SettingsButtonGroup.h"
#include "OrlentisDesign/SettingsButtonRow.h"
#include "OrlentisDesign/SettingsMetrics.h"
#include "OrlentisDesign/SettingsNotice.h"
#include "OrlentisDesign/SettingsRows.h"
#include "OrlentisDesign/SettingsToggleRow.h"
#include "OrlentisDesign/SettingsValueRow.h"
#include "OrlentisDesign/SymbolIcon.h"
#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/WorkspaceButton.h"
#include "OrlentisDesign/WorkspaceEmptyState.h"
#include "OrlentisDesign/WorkspaceGrid.h"
#include "OrlentisDesign/WorkspaceIcon.h"
#include "OrlentisDesign/WorkspacePage.h"
#include "OrlentisDesign/WorkspacePageHeader.h"
#include "OrlentisDesign/WorkspacePanel.h"
#include "OrlentisDesign/WorkspacePill.h"
#include "OrlentisDesign/WorkspaceSectionBar.h"
#include "OrlentisDesign/WorkspaceSidebar.h"
#include "OrlentisDesign/WorkspaceSidebarNote.h"

#include "GalleryFolder.h"

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QTextStream>
#include <QVBoxLayout>

#include <functional>
#include <memory>

#ifdef ORLENTIS_GALLERY_PLAYBACK
#include "PlaybackGallery.h"
#endif
#ifdef ORLENTIS_GALLERY_EDITOR_SIDE_PANEL
#include "EditorSidePanelGallery.h"
#endif

using namespace orlentis;

namespace {

QString u(const char* text) { return QString::fromUtf8(text); }

// A plain surface on the page background that holds a scene.
class Backdrop : public QWidget {
public:
    explicit Backdrop(QWidget* parent = nullptr)
        : QWidget(parent)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), LibraryPalette::background(Appearance::shared().colorScheme()));
    }
};

QWidget* column(QWidget* parent, int spacing = 16, int margin = 24)
{
    auto* w = new Backdrop(parent);
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(spacing);
    return w;
}

QVBoxLayout* vbox(QWidget* w) { return static_cast<QVBoxLayout*>(w->layout()); }

DesignLabel* caption(const QString& text)
{
    auto* label = new DesignLabel(text, TextStyle::caption);
    label->setForeground(Foreground::secondary);
    return label;
}

void hover(QWidget* widget)
{
    QEnterEvent event(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(widget, &event);
}

QWidget* row(std::initializer_list<QWidget*> widgets, int spacing = 12)
{
    auto* w = new QWidget;
    auto* layout = new QHBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* child : widgets)
        layout->addWidget(child);
    layout->addStretch(1);
    return w;
}

// --- scenes ---------------------------------------------------------------------------------

QWidget* symbolsScene()
{
    auto* w = new Backdrop;
    auto* grid = new QGridLayout(w);
    grid->setContentsMargins(20, 20, 20, 20);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(10);
    const QStringList names = SymbolIcon::names();
    const int columns = 6;
    for (int i = 0; i < names.size(); ++i) {
        auto* cell = new QWidget;
        auto* layout = new QHBoxLayout(cell);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        layout->addWidget(new WorkspaceIcon(names[i], i % 3 == 0 ? LibraryPalette::accent()
                                                                 : Appearance::shared().foreground(),
                                            28));
        auto* name = caption(names[i]);
        name->setMinimumWidth(150);
        layout->addWidget(name, 1);
        grid->addWidget(cell, i / columns, i % columns);
    }
    w->resize(1400, 10);
    return w;
}

// Every symbol large, to judge the drawings themselves.
class SymbolSheet : public Backdrop {
public:
    SymbolSheet()
    {
        const int rows = int((SymbolIcon::names().size() + kColumns - 1) / kColumns);
        resize(kColumns * kCell, rows * kCell);
    }

protected:
    static constexpr int kColumns = 12;
    static constexpr int kCell = 92;
    void paintEvent(QPaintEvent* event) override
    {
        Backdrop::paintEvent(event);
        QPainter p(this);
        const QStringList names = SymbolIcon::names();
        const QColor fg = Appearance::shared().foreground();
        QFont f = font();
        f.setPixelSize(9);
        p.setFont(f);
        for (int i = 0; i < names.size(); ++i) {
            const QRect cell((i % kColumns) * kCell, (i / kColumns) * kCell, kCell, kCell);
            SymbolIcon::paint(p, QRectF(cell.center().x() - 24, cell.top() + 10, 48, 48), names[i], fg);
            p.setPen(Appearance::shared().foreground(Foreground::secondary));
            p.drawText(cell.adjusted(2, 62, -2, 0), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWrapAnywhere, names[i]);
        }
    }
};

QWidget* buttonsScene()
{
    auto* w = column(nullptr, 14);
    const std::pair<WorkspaceButtonRole, const char*> roles[] = {
        {WorkspaceButtonRole::prominent, "Prominent"}, {WorkspaceButtonRole::standard, "Standard"},
        {WorkspaceButtonRole::destructive, "Delete"},   {WorkspaceButtonRole::link, "Link"},
        {WorkspaceButtonRole::row, "Row"},              {WorkspaceButtonRole::navigation, "Navigation"},
        {WorkspaceButtonRole::card, "Card"}};
    for (const auto& [role, title] : roles) {
        auto* normal = new WorkspaceButton(u(title), role);
        auto* hovered = new WorkspaceButton(u(title) + u(" (hover)"), role);
        hover(hovered);
        auto* pressed = new WorkspaceButton(u(title) + u(" (pressed)"), role);
        pressed->setDown(true);
        auto* disabled = new WorkspaceButton(u(title) + u(" (disabled)"), role);
        disabled->setEnabled(false);
        auto* small = new WorkspaceButton(u("Small"), role);
        small->setControlSize(ControlSize::small);
        auto* large = new WorkspaceButton(u("Large"), role);
        large->setControlSize(ControlSize::large);
        vbox(w)->addWidget(row({normal, hovered, pressed, disabled, small, large}));
    }
    auto* symbol = new WorkspaceButton(u("Add Camera"), WorkspaceButtonRole::prominent);
    symbol->setSymbol(u("plus"));
    auto* amp = new WorkspaceButton(u("Save & Close"), WorkspaceButtonRole::standard);
    auto* back = new WorkspaceButton(u("Back"), WorkspaceButtonRole::link);
    back->setSymbol(u("chevron.left"));
    back->setControlSize(ControlSize::small);
    back->setSecondary(true);
    back->setTitleWeight(QFont::Medium);
    vbox(w)->addWidget(row({symbol, amp, back}));
    w->resize(980, 10);
    return w;
}

QWidget* iconsAndPillsScene()
{
    auto* w = column(nullptr, 18);
    vbox(w)->addWidget(caption(u("Workspace icons: 34, 52, 56")));
    vbox(w)->addWidget(row({new WorkspaceIcon(u("gearshape"), LibraryPalette::accent(), 34),
                            new WorkspaceIcon(u("video.fill"), LibraryPalette::accent(), 34),
                            new WorkspaceIcon(u("bolt.fill"), LibraryPalette::accent(), 52),
                            new WorkspaceIcon(u("person.2"), Appearance::shared().systemGreen(), 52),
                            new WorkspaceIcon(u("square.stack.3d.up"), LibraryPalette::accent(), 56),
                            new WorkspaceIcon(u("exclamationmark.triangle.fill"), Appearance::shared().systemOrange(), 56)}));
    vbox(w)->addWidget(caption(u("Pills")));
    const auto& look = Appearance::shared();
    vbox(w)->addWidget(row({new WorkspacePill(u("Live"), u("dot.radiowaves.left.and.right"), look.systemGreen()),
                            new WorkspacePill(u("3 cameras"), {}, LibraryPalette::accent()),
                            new WorkspacePill(u("Offline"), u("wifi.exclamationmark"), look.systemRed()),
                            new WorkspacePill(u("Paused"), u("pause.circle"), look.systemOrange()),
                            new WorkspacePill(u("Rule <b>not</b> & HTML"), u("bolt"), look.systemBlue())},
                           8));
    vbox(w)->addWidget(caption(u("Card surface: standard and increased contrast are in separate files")));
    auto* card = new LibraryCardSurface;
    card->setFixedSize(300, 120);
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(24, 24, 24, 24);
    cardLayout->addWidget(new DesignLabel(u("A card with a 1 px inner border"), TextStyle::headline));
    auto* inner = new DesignLabel(u("Radius 22, continuous corners."), TextStyle::subheadline);
    inner->setForeground(Foreground::secondary);
    cardLayout->addWidget(inner);
    cardLayout->addStretch(1);
    auto* neighbour = new LibraryCardSurface;
    neighbour->setFixedSize(300, 120);
    auto* cards = row({card, neighbour}, 0);
    vbox(w)->addWidget(cards);
    w->resize(760, 10);
    return w;
}

QWidget* emptyStatesScene()
{
    auto* w = column(nullptr, 20);
    vbox(w)->addWidget(new WorkspaceEmptyState(u("No Cameras Yet"),
                                               u("Add a camera on your network or a camera attached to this computer."),
                                               u("video.badge.plus"), u("Add Camera"), [] {}));
    vbox(w)->addWidget(new WorkspaceEmptyState(u("No Events"),
                                               u("Events from your cameras show up here as they happen."),
                                               u("clock"), u("Has title, no action"), {}));
    auto* narrow = new WorkspaceEmptyState(
        u("Nothing Matches"),
        u("No automation matches your filter. A long message wraps onto as many lines as it needs and the card "
          "grows with it, so nothing is ever cut off at the bottom, however narrow the window gets."),
        u("line.3.horizontal.decrease"), u("Clear Filter"), [] {});
    narrow->setFixedWidth(380);
    // In a row: a column layout would ask a narrower widget for its height at the column's width.
    vbox(w)->addWidget(row({narrow}));
    w->resize(720, 10);
    return w;
}

QWidget* headersScene()
{
    auto* w = column(nullptr, 32);
    auto actions = [] {
        auto* a = new QWidget;
        auto* l = new QHBoxLayout(a);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(10);
        l->addWidget(new WorkspaceButton(u("Import"), WorkspaceButtonRole::standard));
        auto* add = new WorkspaceButton(u("New Rule"), WorkspaceButtonRole::prominent);
        add->setSymbol(u("plus"));
        l->addWidget(add);
        return a;
    };
    vbox(w)->addWidget(caption(u("Wide: actions beside the title")));
    vbox(w)->addWidget(new WorkspacePageHeader(u("Automation"), u("Rules that act on camera events"), u("bolt.fill"),
                                               [] {}, u("Back"), actions()));
    vbox(w)->addWidget(caption(u("Back title \"Cameras\", no subtitle, no actions")));
    vbox(w)->addWidget(new WorkspacePageHeader(u("Front Door"), {}, u("video.fill"), [] {}, u("Cameras")));
    vbox(w)->addWidget(caption(u("Narrow (420): actions move under the title block")));
    auto* narrow = new WorkspacePageHeader(u("Camera Events"), u("Motion, people and vehicles your cameras saw"),
                                           u("clock.arrow.circlepath"), {}, u("Back"), actions());
    narrow->setFixedWidth(420);
    vbox(w)->addWidget(row({narrow}));
    w->resize(900, 10);
    return w;
}

QWidget* panelsScene()
{
    auto* w = column(nullptr, 20);
    auto* full = new WorkspacePanel(u("Recording"), u("Where captures and recordings are written, and how long they are kept."));
    full->addWidget(new SettingsValueRow(u("Folder"), {}, u("~/Pictures/Orlentis"), u("folder"), LibraryPalette::accent()));
    vbox(w)->addWidget(full);
    auto* subtitleOnly = new WorkspacePanel(QString(), u("A panel with an empty title and a subtitle shows the subtitle line."));
    subtitleOnly->addWidget(new DesignLabel(u("Content"), TextStyle::body));
    vbox(w)->addWidget(subtitleOnly);
    auto* bare = new WorkspacePanel(QString());
    bare->addWidget(new DesignLabel(u("A panel without header: content 24 from every edge."), TextStyle::body));
    vbox(w)->addWidget(bare);
    w->resize(720, 10);
    return w;
}

SettingsRows* settingsRowsExample()
{
    auto* rows = new SettingsRows;
    const QColor accent = LibraryPalette::accent();
    const auto& look = Appearance::shared();
    rows->addRow(new SettingsButtonRow(u("Account"), u("Signed in as dana@example.com"), u("person.crop.circle"), accent,
                                       SettingsRowRole::none, {}, SettingsRowAccessory::disclosure, [] {}));
    auto* hovered = new SettingsButtonRow(u("Menu Bar (hovered)"), {}, u("menubar.rectangle"), look.systemBlue(),
                                          SettingsRowRole::none, u("On"), SettingsRowAccessory::disclosure, [] {});
    hover(hovered);
    rows->addRow(hovered);
    auto* pressed = new SettingsButtonRow(u("Diagnostics (pressed)"), {}, u("doc.text.magnifyingglass"), look.systemGray(),
                                          SettingsRowRole::none, {}, SettingsRowAccessory::external, [] {});
    pressed->setDown(true);
    rows->addRow(pressed);
    rows->addRow(new SettingsButtonRow(u("Stream Address"), {}, u("network"), look.systemGreen(), SettingsRowRole::none,
                                       u("rtsp://192.168.1.20:554/cam/realmonitor?channel=1&subtype=0"),
                                       SettingsRowAccessory::none, [] {}));
    auto* disabled = new SettingsButtonRow(u("Check for Updates (disabled)"), u("Updates come from your package manager"),
                                           u("arrow.down.circle"), accent, SettingsRowRole::none, {},
                                           SettingsRowAccessory::none, [] {});
    disabled->setEnabled(false);
    rows->addRow(disabled);
    rows->addRow(new SettingsToggleRow(u("Start at Login"), u("Open Orlentis when you log in"), u("power"), accent, true));
    rows->addRow(new SettingsToggleRow(u("Show in Menu Bar"), {}, u("menubar.arrow.up.rectangle"), accent, false));
    rows->addRow(new SettingsValueRow(u("Version"), {}, u("0.1.0 (1)"), u("info.circle"), look.systemGray()));
    rows->addRow(new SettingsValueRow(u("Device Identifier"), u("Shown to support when you ask for help"),
                                      u("8F0C2A6E-1B7D-4C35-9E52-0D1A7B3C9F44"), {}, accent));
    rows->addRow(new SettingsButtonRow(u("Remove All Cameras"), u("Cameras on other devices stay"), u("trash"), accent,
                                       SettingsRowRole::destructive, {}, SettingsRowAccessory::none, [] {}));
    rows->addRow(settingsRowPadding(new DesignLabel(u("A custom row with the standard row metrics"), TextStyle::body)));
    return rows;
}

QWidget* settingsRowsScene(bool largeText)
{
    auto* w = column(nullptr, 20);
    auto* panel = new WorkspacePanel(u("General"), u("Rows with icons, details, values, accessories and switches."));
    panel->addWidget(settingsRowsExample());
    vbox(w)->addWidget(panel);
    w->resize(largeText ? 900 : 720, 10);
    return w;
}

QWidget* noticesScene()
{
    auto* w = column(nullptr, 18);
    const auto& look = Appearance::shared();
    auto buttons = [](std::initializer_list<const char*> titles) {
        auto* group = new SettingsButtonGroup;
        bool first = true;
        for (const char* t : titles) {
            group->addButton(new WorkspaceButton(u(t), first ? WorkspaceButtonRole::prominent : WorkspaceButtonRole::standard));
            first = false;
        }
        return group;
    };
    vbox(w)->addWidget(new SettingsNotice(u("Signed out"), {}, u("person.crop.circle.badge.exclamationmark"),
                                          look.systemOrange()));
    vbox(w)->addWidget(new SettingsNotice(u("Camera unreachable"), u("The camera did not answer at 192.168.1.20."),
                                          u("exclamationmark.triangle.fill"), look.systemRed(), buttons({"Retry"})));
    auto* stacked = new SettingsNotice(
        u("Keyring locked"),
        u("Orlentis keeps camera passwords in your keyring. Unlock it to connect to cameras that need a password."),
        u("lock"), LibraryPalette::accent(), buttons({"Unlock Keyring", "Learn More"}));
    vbox(w)->addWidget(stacked);
    auto* narrow = new SettingsNotice(u("Update available"), u("Version 0.2 is ready."), u("arrow.down.circle"),
                                      look.systemGreen(), buttons({"Install", "Later"}));
    narrow->setFixedWidth(280);
    vbox(w)->addWidget(caption(u("Narrow notice (280): actions move under the texts")));
    vbox(w)->addWidget(row({narrow}));
    vbox(w)->addWidget(caption(u("Button group across, and stacked at 200")));
    vbox(w)->addWidget(buttons({"Export Diagnostics", "Copy Log", "Reset"}));
    auto* narrowGroup = buttons({"Export Diagnostics", "Copy Log", "Reset"});
    narrowGroup->setFixedWidth(200);
    vbox(w)->addWidget(row({narrowGroup}));
    w->resize(720, 10);
    return w;
}

QList<WorkspaceNavigationItem> sections()
{
    return {{u("general"), u("General"), u("slider.horizontal.3"), std::nullopt},
            {u("cameras"), u("Cameras"), u("video"), 12},
            {u("groups"), u("Groups"), u("square.grid.2x2"), 0},
            {u("automation"), u("Automation"), u("bolt"), 3},
            {u("menubar"), u("Menu Bar"), u("menubar.rectangle"), std::nullopt},
            {u("account"), u("Account"), u("person.crop.circle"), std::nullopt},
            {u("support"), u("Support"), u("lifepreserver"), std::nullopt}};
}

QWidget* contentPage(int maxWidth)
{
    auto* page = new WorkspacePage(maxWidth);
    page->addWidget(new WorkspacePageHeader(u("Cameras"), u("Every camera in this Space"), u("video.fill"), {}, u("Back"),
                                            new WorkspaceButton(u("Add Camera"), WorkspaceButtonRole::prominent)));
    auto* grid = new WorkspaceGrid(workspaceGridColumns(270, 20), Qt::AlignHCenter, 20);
    for (const char* name : {"Front Door", "Garage", "Garden", "Hallway"}) {
        auto* card = new WorkspacePanel(u(name), u("Streaming"));
        card->addWidget(new WorkspacePill(u("Live"), u("dot.radiowaves.left.and.right"), Appearance::shared().systemGreen()),
                        Qt::AlignLeft);
        grid->addWidget(card);
    }
    page->addWidget(grid);
    page->addWidget(new WorkspaceEmptyState(u("No Groups"), u("Groups show several cameras side by side."),
                                            u("square.grid.2x2"), u("New Group"), [] {}));
    return page;
}

QWidget* navigationScene(int width)
{
    auto* sidebar = new WorkspaceSidebar(u("Settings"), u("gearshape"), sections(), u("cameras"), {},
                                         new WorkspaceSidebarNote(u("Local Space"), u("info.circle"),
                                                                  u("Settings here stay on this computer.")));
    auto* bar = new WorkspaceSectionBar(sections(), u("cameras"), {});
    auto* workspace = new SectionedWorkspace(sidebar, bar, contentPage(SettingsMetrics::pageWidth));
    workspace->resize(width, 760);
    return workspace;
}

QWidget* pageScene(int width)
{
    auto* page = contentPage(820);
    page->resize(width, 900);
    return page;
}

QWidget* gridScene(int width)
{
    auto* w = column(nullptr, 12, 0);
    auto* grid = new WorkspaceGrid(workspaceGridColumns(270, 20), Qt::AlignHCenter, 16);
    for (int i = 1; i <= 5; ++i) {
        auto* card = new WorkspacePanel(u("Card %1").arg(i), u("Minimum 270, spacing 20"));
        grid->addWidget(card);
    }
    vbox(w)->addWidget(grid);
    w->resize(width, 10);
    return w;
}

// --- rendering ------------------------------------------------------------------------------

struct Scene {
    QString name;
    std::function<QWidget*()> make;
};

bool renderScene(const Scene& scene, const QString& folder, const QString& suffix, qreal ratio, QTextStream& err)
{
    const QFont font = QApplication::font();
    struct RestoreFont {
        QFont font;
        ~RestoreFont() { QApplication::setFont(font); }
    } restore{font};
    std::unique_ptr<QWidget> widget(scene.make());
    widget->setAttribute(Qt::WA_DontShowOnScreen);
    widget->show();
    // Restyles and layout requests travel up one level per event-loop pass: settle until the
    // scene's height stops changing.
    for (int pass = 0; pass < 12; ++pass) {
        QCoreApplication::processEvents();
        if (!widget->layout())
            continue;
        widget->layout()->activate();
        const int w = widget->width();
        const int h = widget->layout()->hasHeightForWidth() ? widget->layout()->totalHeightForWidth(w)
                                                            : widget->layout()->totalSizeHint().height();
        const int height = std::max(h, widget->minimumHeight());
        if (height != widget->height())
            widget->resize(w, height);
        else if (pass > 3)
            break;
    }
    QImage image(widget->size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(LibraryPalette::background(Appearance::shared().colorScheme()));
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const QString path = QDir(folder).filePath(scene.name + suffix + QStringLiteral(".png"));
    if (!image.save(path)) {
        err << "could not write " << path << "\n";
        return false;
    }
    return true;
}

} // namespace

// The offscreen platform warns on every window about a feature it lacks; nothing to act on here.
void quietMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.contains(QLatin1String("propagateSizeHints")))
        return;
    QTextStream(stderr) << qFormatLogMessage(type, context, message) << "\n";
}

int main(int argc, char** argv)
{
    qInstallMessageHandler(quietMessages);
    tools::drawOffscreenWithoutDisplay();
    QApplication app(argc, argv);
    QTextStream err(stderr);
    int status = 0;
    const auto output = tools::galleryFolder(QCoreApplication::arguments(), 1, "orlentis-gallery", err, status);
    if (!output)
        return status;
    const QString folder = *output;
    QApplication::setStyle(new DesignStyle);
    auto& look = Appearance::shared();
    look.setReduceMotion(true);

    QList<Scene> scenes = {
        {u("symbols"), symbolsScene},
        {u("symbols-large"), [] { return static_cast<QWidget*>(new SymbolSheet); }},
        {u("buttons"), buttonsScene},
        {u("icons-pills-card"), iconsAndPillsScene},
        {u("empty-states"), emptyStatesScene},
        {u("page-headers"), headersScene},
        {u("panels"), panelsScene},
        {u("settings-rows"), [] { return settingsRowsScene(false); }},
        {u("settings-rows-large-text"), [] {
             // An accessibility text size: the application font at 1.8 times its size.
             QFont big = QApplication::font();
             big.setPointSizeF(big.pointSizeF() > 0 ? big.pointSizeF() * 1.8 : 18);
             QApplication::setFont(big);
             return settingsRowsScene(true);
         }},
        {u("notices-button-groups"), noticesScene},
        {u("page-1000"), [] { return pageScene(1000); }},
        {u("page-500"), [] { return pageScene(500); }},
        {u("navigation-sidebar-1100"), [] { return navigationScene(1100); }},
        {u("navigation-section-bar-800"), [] { return navigationScene(800); }},
        {u("grid-560"), [] { return gridScene(560); }},
        {u("grid-559"), [] { return gridScene(559); }},
    };
#ifdef ORLENTIS_GALLERY_APPLICATION_SCENES
    for (const auto& [name, make] : libraryGalleryScenes())
        scenes.append({name, make});
#endif
#ifdef ORLENTIS_GALLERY_PLAYBACK
    for (auto& [name, make] : playbackGalleryScenes())
        scenes.append({name, make});
#endif
#ifdef ORLENTIS_GALLERY_EDITOR_SIDE_PANEL
    for (auto& [name, make] : editorSidePanelGalleryScenes())
        scenes.append({name, make});
#endif

    int written = 0;
    bool ok = true;
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        QApplication::setPalette(Appearance::standardPalette(scheme));
        look.setColorSchemeOverride(scheme);
        const QString schemeName = scheme == ColorScheme::dark ? u("dark") : u("light");
        for (qreal ratio : {1.0, 2.0}) {
            const QString suffix = u("-%1@%2x").arg(schemeName).arg(int(ratio));
            for (const Scene& scene : scenes) {
                ok = renderScene(scene, folder, suffix, ratio, err) && ok;
                ++written;
            }
            look.setContrast(ColorSchemeContrast::increased);
            ok = renderScene({u("icons-pills-card-increased-contrast"), iconsAndPillsScene}, folder, suffix, ratio, err)
                && ok;
            ++written;
            look.setContrast(ColorSchemeContrast::standard);
        }
    }
    QTextStream(stdout) << "{\"folder\":\"" << QDir(folder).absolutePath() << "\",\"images\":" << written << "}\n";
    return ok ? 0 : 1;
}
