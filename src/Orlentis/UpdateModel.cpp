#include "Orlentis/UpdateModel.h"

#include "NimbraCore/BundleInfo.h"
#include "OrlentisDesign/DesignAlert.h"
#include "OrlentisPlayback/CameraPlaybackSessionModel.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <qcoro/qcorotimer.h>

namespace orlentis {
UpdateModel::UpdateModel(Environment environment, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
{
    QVariant key = m_environment.publicKey;
    if (!key.isValid())
        key = nimbra::BundleInfo::mainBundle().infoDictionary.value(QString::fromUtf16(kPublicKeyInfoKey));
    if (!isValidPublicKey(key) || !m_environment.makeUpdater)
        return;
    auto updater = m_environment.makeUpdater();
    if (!updater || !updater->start())
        return;
    m_updater = std::move(updater);
    m_automaticallyChecks = m_updater->automaticallyChecks();
    // Changes made by the framework show in the toggle; the setter then finds them equal.
    connect(m_updater.get(), &Updater::automaticallyChecksChanged, this, [this](bool enabled) {
        QTimer::singleShot(0, this, [this, enabled] { setAutomaticallyChecks(enabled); });
    });
    m_updater->shouldPostponeRelaunch = [this](std::function<void()> proceed) { return postponeRelaunch(std::move(proceed)); };
    m_available = true;
    Q_EMIT availableChanged(true);
}

UpdateModel::~UpdateModel()
{
    if (m_updater)
        m_updater->shouldPostponeRelaunch = {};
}

bool UpdateModel::isValidPublicKey(const QVariant& value)
{
    if (value.typeId() != QMetaType::QString)
        return false;
    const QString text = value.toString();
    for (const QChar character : text) {
        const char16_t code = character.unicode();
        const bool allowed = (code >= u'A' && code <= u'Z') || (code >= u'a' && code <= u'z')
            || (code >= u'0' && code <= u'9') || code == u'+' || code == u'/' || code == u'=';
        if (!allowed)
            return false;
    }
    const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return decoded && decoded.decoded.size() == 32;
}

void UpdateModel::setAutomaticallyChecks(bool enabled)
{
    if (enabled != m_automaticallyChecks) {
        m_automaticallyChecks = enabled;
        Q_EMIT automaticallyChecksChanged(enabled);
    }
    if (m_updater && m_updater->automaticallyChecks() != enabled)
        m_updater->setAutomaticallyChecks(enabled);
}

void UpdateModel::checkForUpdates()
{
    if (m_environment.activate)
        m_environment.activate();
    if (m_updater)
        m_updater->checkForUpdates();
}

bool UpdateModel::postponeRelaunch(std::function<void()> proceed)
{
    decideRelaunch(std::move(proceed));
    return true;
}

QCoro::Task<void> UpdateModel::decideRelaunch(std::function<void()> proceed)
{
    // Whatever happens to the model, the relaunch is let go exactly once.
    QPointer<UpdateModel> self(this);
    const auto hasStreaming = m_environment.hasStreaming ? m_environment.hasStreaming
                                                         : std::function<bool()>(&CameraPlaybackSessionModel::hasActiveStreaming);
    const auto sleep = m_environment.sleep;
    if (!hasStreaming()) {
        proceed();
        co_return;
    }
    if (m_environment.activate)
        m_environment.activate();
    // Not awaited inside a conditional expression: GCC 12 miscompiles co_await there.
    auto question = m_environment.askToStop ? m_environment.askToStop() : askToStopStreaming();
    const bool stopNow = co_await question;
    if (stopNow) {
        // The relaunch quits through the orderly termination, which stops every playback.
        proceed();
        co_return;
    }
    while (hasStreaming()) {
        if (sleep) {
            co_await sleep(std::chrono::duration_cast<std::chrono::milliseconds>(kStreamingPollInterval));
        } else {
            QTimer timer;
            timer.setSingleShot(true);
            timer.setTimerType(Qt::CoarseTimer);
            timer.start(kStreamingPollInterval);
            co_await timer;
        }
    }
    proceed();
}

QCoro::Task<bool> UpdateModel::askToStopStreaming()
{
    QWidget* window = QApplication::activeWindow();
    // With none active it is still the child of a shown window: on Wayland a window without a
    // parent is placed and stacked as the compositor likes, behind the others as often as not.
    QWidget* owner = window;
    for (QWidget* shown : QApplication::topLevelWidgets()) {
        if (owner)
            break;
        if (shown->isVisible() && shown->windowType() == Qt::Window)
            owner = shown;
    }
    QPointer<QMessageBox> box = new QMessageBox(owner);
    box->setTextFormat(Qt::PlainText);
    box->setText(QStringLiteral("Stop streaming and install the update?"));
    box->setInformativeText(QStringLiteral("Orlentis closes its camera connections before it restarts."));
    QPushButton* stop = box->addButton(QStringLiteral("Stop and Install"), QMessageBox::AcceptRole);
    QPushButton* wait = box->addButton(QStringLiteral("Wait Until Streaming Stops"), QMessageBox::RejectRole);
    box->setDefaultButton(stop);
    box->setEscapeButton(wait);
    // A sheet on the active window, else a dialog that blocks the whole application.
    box->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    DesignAlert::style(*box);
    box->exec();
    // Its window going away takes the alert with it, unanswered: that is waiting.
    const bool stopChosen = box && box->clickedButton() == stop;
    delete box.data();
    co_return stopChosen;
}

} // namespace orlentis
