#include "NimbraAccount/BrowserSession.h"

#include "NimbraCore/NimbraLogger.h"
#include "NimbraCore/ProcessWide.h"

#include <QCoro/QCoroSignal>
#include <QDesktopServices>
#include <QPointer>

namespace nimbra {

namespace {

QPointer<BrowserSession>& waitingSession()
{
    static ProcessWide<QPointer<BrowserSession>> session;
    return *session;
}

// The scheme as written before the first ":", without QUrl's parsing of the rest.
QString schemeOf(const QString& url)
{
    const qsizetype colon = url.indexOf(u':');
    return colon > 0 ? url.left(colon) : QString();
}

} // namespace

BrowserSession::BrowserSession(OpenURL openURL, std::chrono::milliseconds timeout, QObject* parent)
    : QObject(parent), m_openURL(std::move(openURL)), m_timeout(timeout)
{
    if (!m_openURL)
        m_openURL = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { finish(std::nullopt); });
}

BrowserSession::~BrowserSession()
{
    if (waitingSession() == this)
        waitingSession() = nullptr;
}

QCoro::Task<BrowserSession::Result> BrowserSession::open(QUrl url, QString callbackScheme)
{
    if (m_waiting || (waitingSession() && waitingSession() != this) || callbackScheme.isEmpty())
        co_return std::unexpected(NimbraError::invalidResponse());
    m_scheme = callbackScheme;
    m_callback.reset();
    m_waiting = true;
    waitingSession() = this;
    if (!m_openURL(url)) {
        finish(std::nullopt);
        co_return std::unexpected(NimbraError::invalidResponse());
    }
    m_timer.start(m_timeout);
    QPointer<BrowserSession> self(this);
    if (m_waiting)
        co_await qCoro(this, &BrowserSession::ended);
    if (!self)
        co_return std::optional<QString>();
    co_return std::exchange(m_callback, std::nullopt);
}

void BrowserSession::cancel() { finish(std::nullopt); }

void BrowserSession::finish(std::optional<QString> callback)
{
    if (!m_waiting)
        return;
    m_waiting = false;
    m_timer.stop();
    m_callback = std::move(callback);
    if (waitingSession() == this)
        waitingSession() = nullptr;
    Q_EMIT ended();
}

bool BrowserSession::deliverCallback(const QString& url)
{
    static const NimbraLogger logger(QStringLiteral("account"));
    BrowserSession* session = waitingSession();
    if (!session || !session->m_waiting) {
        logger.notice(QStringLiteral("A sign-in link arrived while no sign-in was waiting; it is ignored"));
        return false;
    }
    if (schemeOf(url).compare(session->m_scheme, Qt::CaseInsensitive) != 0) {
        logger.notice(QStringLiteral("A link of another scheme arrived during a sign-in; it is ignored"));
        return false;
    }
    session->finish(url);
    return true;
}

bool BrowserSession::hasWaitingSession() { return waitingSession() && waitingSession()->m_waiting; }

} // namespace nimbra
