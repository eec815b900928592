#pragma once

#include <QWidget>

class QVBoxLayout;

namespace nimbra {
class OurAppsView;
}

namespace orlentis {

class AccountModel;
class WorkspacePageHeader;

// The settings' "Our Apps" page: a page header and the other-apps list, one column centred in the
// pane on the page background.
class OurAppsSettingsView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxContentWidth = 820;

    explicit OurAppsSettingsView(AccountModel& model, QWidget* parent = nullptr);

    static int sideMargin(int width) { return width < 600 ? 20 : 32; }
    static int contentWidth(int width);
    static QColor background(bool dark);

    nimbra::OurAppsView* list() const { return m_list; }
    WorkspacePageHeader* header() const { return m_header; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();

    QVBoxLayout* m_layout;
    WorkspacePageHeader* m_header;
    nimbra::OurAppsView* m_list;
};

} // namespace orlentis
