#pragma once

#include "CameraLANSync/LANSyncPusher.h"
#include "OrlentisDesign/CoalescedCall.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace orlentis {

class LANSyncCoordinator;
class WorkspacePage;

// The LAN Sync settings page: nearby devices to send this device's configuration to, the send's
// progress, what this device received, its configuration's three words, whether it receives, and
// the restore of the configuration kept before the last replacement. Every text is derived from the
// coordinator's published state; the page keeps only whether the restore alert is open.
class LANSyncSettingsView final : public QWidget {
    Q_OBJECT

public:
    enum class Tint { accent, green, orange, red };
    struct Button {
        QString title;
        std::function<void()> action;
    };
    struct Notice {
        QString title;
        std::optional<QString> message;
        QString symbol;
        Tint tint = Tint::accent;
        QList<Button> buttons;
    };

    explicit LANSyncSettingsView(LANSyncCoordinator& coordinator, QWidget* parent = nullptr);

    // The notice for a send in `phase`; none while idle. Button actions act on `pusher`.
    static std::optional<Notice> sendNotice(const LANSyncPusher::Phase& phase, LANSyncPusher* pusher = nullptr);
    // The message of the discovery notice: the receiver's error first, then the browser's.
    static std::optional<QString> discoveryError(const std::optional<QString>& receiverError,
                                                 const std::optional<QString>& browserError);
    // The "Receiving" row's value.
    static QString receivingText(bool listening, bool receiverFailed, bool running);
    // The "What Is Sent" panel's text: every kind of record a configuration carries.
    static QString whatIsSentText();
    // A text from another device as the page shows it: plain, at most 300 characters.
    static QString peerText(const QString& text);
    static QColor colorOf(Tint tint);

    bool isConfirmingRestore() const { return m_confirmingRestore; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void scheduleRender();
    void render();
    QWidget* makeNotice(const Notice& notice, const QString& name) const;
    QWidget* makePeers();
    QWidget* makeConfiguration();
    QWidget* makeDevice();
    QWidget* makeWhatIsSent() const;
    QWidget* makePrevious();
    void confirmRestore();
    bool isSending() const;

    LANSyncCoordinator& m_coordinator;
    WorkspacePage* m_page = nullptr;
    QList<QPointer<QWidget>> m_rendered;
    CoalescedCall m_render{this, [this] { render(); }};
    bool m_confirmingRestore = false;
};

} // namespace orlentis
