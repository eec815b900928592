#pragma once

#include "NimbraCore/Date.h"
#include "OrlentisAccounts/DeviceInventory.h"
#include "OrlentisDesign/WorkspaceButton.h"
#include "OrlentisDesign/WorkspacePage.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QMessageBox;
class QVBoxLayout;

namespace orlentis {

class AccountModel;
class DesignLabel;
class SymbolView;
class WorkspaceButton;
class WorkspacePage;

// What the device views derive from the account's records; pure, so tests read them by table.
namespace deviceText {
// The initials of a person's name ("Pat Smith" → "PS"); nothing for a name without letters.
std::optional<QString> avatarInitials(const QString& name);
// The design kit's symbol for a device's platform text (exact match).
QString deviceSymbol(const QString& platform);
// English relative date with named days, weeks, months and years: "now", "5 minutes ago",
// "yesterday", "last week", "in 3 days".
QString relativeDate(const nimbra::Date& date, const nimbra::Date& now);
QString seenText(const nimbra::Date& date, const nimbra::Date& now);
// The row's second line: "This device", "Seen …", or the platform text.
QString rowDetail(const DeviceInventory::Device& device, bool isThisDevice, const nimbra::Date& now);
QString pageSubtitle(const DeviceInventory::Device& device, bool isThisDevice, const nimbra::Date& now);
} // namespace deviceText

// A circular initials badge, or a person glyph on grey when the name gives no initials.
class AccountAvatar : public QWidget {
    Q_OBJECT
public:
    AccountAvatar(const QString& name, bool dimmed, int size, QWidget* parent = nullptr);
    void setName(const QString& name, bool dimmed);
    std::optional<QString> initials() const { return m_initials; }
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QString> m_initials;
    bool m_dimmed;
    int m_size;
};

// One line of the account's device list; the whole row opens the device.
QWidget* makeDeviceRow(const DeviceInventory::Device& device, bool isThisDevice, std::function<void()> open);

// The field that renames this device, with Save while the text differs from the stored name.
class DeviceNameEditor : public QWidget {
    Q_OBJECT
public:
    explicit DeviceNameEditor(AccountModel& model, QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }
    WorkspaceButton* saveButton() const { return m_save; }
    DesignLabel* messageLabel() const { return m_message; }
    std::optional<QString> validationMessage() const;
    // Why Save is off: the name's sentence, or the account being busy.
    std::optional<QString> saveBlocker() const;
    void save();

    static inline const QString kBusy = QStringLiteral("Wait until the account has finished its current request.");

protected:
    // Going to another page keeps a valid name as typed, as leaving the field does; one that cannot
    // be kept yet stays with the account model for the page's next visit.
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    // The window's page area, the toolbar left out.
    QWidget* pageArea() const;
    // The first control of the page in tab order (where Tab goes round to).
    QWidget* firstStop() const;

    AccountModel& m_model;
    QLineEdit* m_field;
    WorkspaceButton* m_save;
    QWidget* m_messageRow;
    DesignLabel* m_message;
    QString m_seenCustomName;
};

// The page of one of the account's devices: its name, and for another device its removal. Shows
// "Device Removed" once the device is no longer listed.
class DeviceDetailView : public QWidget {
    Q_OBJECT
public:
    DeviceDetailView(AccountModel& model, QString deviceID, bool corporateFleet, std::function<void()> onBack,
                     QWidget* parent = nullptr);

    std::optional<DeviceInventory::Device> device() const;
    bool isThisDevice() const;
    QString deviceID() const { return m_deviceID; }
    WorkspaceButton* removeButton() const { return m_remove; }
    QMessageBox* confirmation() const { return m_confirmation; }
    void confirmRemoval();

private:
    void scheduleRender();
    void render();
    QString renderKey() const;

    AccountModel& m_model;
    QString m_deviceID;
    bool m_corporateFleet;
    std::function<void()> m_onBack;
    QVBoxLayout* m_layout;
    QPointer<WorkspacePage> m_page;
    QPointer<WorkspaceButton> m_remove;
    QPointer<QMessageBox> m_confirmation;
    QString m_renderedKey;
    bool m_renderScheduled = false;
};

} // namespace orlentis
