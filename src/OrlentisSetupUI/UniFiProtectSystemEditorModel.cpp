#include "OrlentisSetupUI/UniFiProtectSystemEditorModel.h"

#include "CameraPersistence/UniFiProtectSystemCatalog.h"
#include "CameraSupport/TypedName.h"

#include <QFutureWatcher>
#include <QUrl>
#include <QUuid>

namespace orlentis {

namespace {

constexpr std::int64_t kMaximumPort = 65535;

std::optional<QUrl> parsedURL(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

// The host as written in the address. QUrl rewrites numeric hosts ("1" becomes "0.0.0.1"), which
// would garble an address typed one character at a time.
QString writtenHost(const QString& text)
{
    QStringView rest = QStringView(text).mid(text.indexOf(QStringLiteral("://")) + 3);
    qsizetype end = rest.size();
    for (const QChar stop : {u'/', u'?', u'#'}) {
        const qsizetype at = rest.indexOf(stop);
        if (at >= 0 && at < end)
            end = at;
    }
    QStringView authority = rest.left(end);
    authority = authority.mid(authority.lastIndexOf(u'@') + 1);
    if (authority.startsWith(u'[')) {
        const qsizetype close = authority.indexOf(u']');
        return (close < 0 ? authority : authority.left(close + 1)).toString().trimmed();
    }
    const qsizetype colon = authority.indexOf(u':');
    return (colon < 0 ? authority : authority.left(colon)).toString().trimmed();
}

} // namespace

UniFiProtectSystemEditorModel::UniFiProtectSystemEditorModel(UniFiProtectSystemCatalog* catalog,
                                                             std::optional<DiscoveredUniFiProtectSystem> discovered,
                                                             std::optional<UniFiProtectSystemRecord> system,
                                                             std::function<void(const UniFiProtectSystemRecord&)> onSave,
                                                             std::shared_ptr<nimbra::WallClock> clock, QObject* parent)
    : QObject(parent)
    , m_catalog(catalog)
    , m_discovered(std::move(discovered))
    , m_system(std::move(system))
    , m_onSave(std::move(onSave))
    , m_clock(std::move(clock))
{
    std::optional<UniFiProtectSystemRecord> initial = m_system;
    if (!initial && m_discovered)
        initial = m_discovered->systemRecord(std::nullopt, m_clock->now());
    if (initial) {
        // A name stored before names were checked opens as it shows: a sentence about tabs the
        // person cannot see would hold Save back.
        m_name = TypedName::display(initial->name);
        m_host = initial->host;
        m_port = QString::number(initial->port);
        m_username = initial->username;
        m_password = initial->password;
        m_apiKey = initial->apiKey.value_or(QString());
        m_useAPIKey = initial->usesAPIKey();
    } else {
        m_name = kDefaultName;
        m_port = QString::number(UniFiProtectSystemRecord::kDefaultPort);
        m_useAPIKey = true;
    }
}

UniFiProtectSystemEditorModel::~UniFiProtectSystemEditorModel() = default;

QString UniFiProtectSystemEditorModel::navigationTitle() const
{
    return m_system ? QStringLiteral("Edit UniFi Protect System") : QStringLiteral("Add UniFi Protect System");
}

QString UniFiProtectSystemEditorModel::authenticationFooter() const
{
    return m_useAPIKey ? QStringLiteral("Use a key from your Protect system\u2019s Integrations settings. API keys list adopted "
                                        "cameras and avoid password logins.")
                       : QStringLiteral("Use a local account with permission to view cameras. This also lists ONVIF cameras "
                                        "that Protect has discovered but not adopted.");
}

void UniFiProtectSystemEditorModel::setName(const QString& name)
{
    if (name == m_name)
        return;
    m_name = name;
    Q_EMIT changed();
}

void UniFiProtectSystemEditorModel::setHost(const QString& host)
{
    if (host == m_host)
        return;
    m_host = host;
    applyPastedURL(host);
    Q_EMIT changed();
}

void UniFiProtectSystemEditorModel::applyPastedURL(const QString& text)
{
    if (!text.contains(QStringLiteral("://")))
        return;
    const auto url = parsedURL(text);
    if (!url)
        return;
    const QString host = writtenHost(text);
    if (host.isEmpty())
        return;
    if (m_host != host)
        m_host = host;
    const int port = url->port();
    if (port >= 1 && port <= kMaximumPort && m_port != QString::number(port))
        m_port = QString::number(port);
}

void UniFiProtectSystemEditorModel::setPort(const QString& port)
{
    if (port == m_port)
        return;
    m_port = port;
    Q_EMIT changed();
}

void UniFiProtectSystemEditorModel::setUsername(const QString& username)
{
    if (username == m_username)
        return;
    m_username = username;
    Q_EMIT changed();
}

void UniFiProtectSystemEditorModel::setPassword(const QString& password)
{
    if (password == m_password)
        return;
    m_password = password;
    Q_EMIT changed();
}

void UniFiProtectSystemEditorModel::setAPIKey(const QString& apiKey)
{
    if (apiKey == m_apiKey)
        return;
    m_apiKey = apiKey;
    Q_EMIT changed();
}

void UniFiProtectSystemEditorModel::setUseAPIKey(bool useAPIKey)
{
    if (useAPIKey == m_useAPIKey)
        return;
    m_useAPIKey = useAPIKey;
    Q_EMIT changed();
}

std::optional<std::int64_t> UniFiProtectSystemEditorModel::parsePort(const QString& text)
{
    const QString trimmed = text.trimmed();
    qsizetype start = 0;
    if (trimmed.startsWith(u'+') || trimmed.startsWith(u'-'))
        start = 1;
    if (start >= trimmed.size())
        return std::nullopt;
    std::int64_t value = 0;
    for (qsizetype i = start; i < trimmed.size(); ++i) {
        const QChar c = trimmed.at(i);
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
        // Anything this long is out of range already; stopping here also rules out overflow.
        if (value > kMaximumPort)
            return std::nullopt;
    }
    if (trimmed.startsWith(u'-'))
        value = -value;
    if (value < 1 || value > kMaximumPort)
        return std::nullopt;
    return value;
}

std::optional<UniFiProtectSystemEditorModel::Endpoint> UniFiProtectSystemEditorModel::validatedEndpoint() const
{
    const QString host = m_host.trimmed();
    if (host.isEmpty() || m_port.trimmed().isEmpty())
        return std::nullopt;
    const auto port = parsePort(m_port);
    if (!port)
        return std::nullopt;
    if (host.contains(QStringLiteral("://"))) {
        const auto url = parsedURL(host);
        if (!url || !url->userName().isEmpty() || !url->password().isEmpty() || url->hasQuery() || url->hasFragment())
            return std::nullopt;
        if (!url->path().isEmpty() && url->path() != QStringLiteral("/"))
            return std::nullopt;
        const QString urlHost = writtenHost(host);
        if (urlHost.isEmpty())
            return std::nullopt;
        const int urlPort = url->port();
        if (urlPort == -1)
            return Endpoint{urlHost, *port};
        // A port written in the address must be one a console can answer on.
        if (urlPort < 1 || urlPort > kMaximumPort)
            return std::nullopt;
        return Endpoint{urlHost, urlPort};
    }
    if (host.contains(u'/') || host.contains(u'@'))
        return std::nullopt;
    return Endpoint{host, *port};
}

std::optional<QString> UniFiProtectSystemEditorModel::nameProblem() const
{
    return TypedName::problem(m_name.trimmed());
}

bool UniFiProtectSystemEditorModel::canSave() const
{
    return !saveBlocker();
}

std::optional<QString> UniFiProtectSystemEditorModel::saveBlocker() const
{
    if (const auto problem = nameProblem())
        return problem;
    if (!validatedEndpoint())
        return QStringLiteral("Enter a valid host and port.");
    if (m_useAPIKey)
        return m_apiKey.trimmed().isEmpty() ? std::optional(QStringLiteral("Enter an API key.")) : std::nullopt;
    if (m_username.trimmed().isEmpty())
        return QStringLiteral("Enter a user name.");
    if (m_password.isEmpty())
        return QStringLiteral("Enter a password.");
    return std::nullopt;
}

void UniFiProtectSystemEditorModel::save()
{
    if (const auto problem = nameProblem()) {
        m_saveError = *problem;
        Q_EMIT changed();
        return;
    }
    const auto endpoint = validatedEndpoint();
    if (!endpoint) {
        m_saveError = QStringLiteral("Enter a valid host and port.");
        Q_EMIT changed();
        return;
    }
    const nimbra::Date now = m_clock->now();
    const QUuid id = m_system ? m_system->id : QUuid::createUuid();
    UniFiProtectSystemIdentity identity = m_system && m_system->identity ? *m_system->identity : UniFiProtectSystemIdentity{};
    identity = identity.merged(m_discovered ? m_discovered->identity : std::nullopt);
    const auto record = UniFiProtectSystemRecord::make(
        id, m_name, endpoint->host, endpoint->port, m_username, m_password,
        m_useAPIKey ? std::optional<QString>(m_apiKey) : std::nullopt, identity, m_system ? m_system->createdAt : now, now);
    if (const auto other = otherSystemForConsole(record)) {
        m_saveError = QStringLiteral("\u201C%1\u201D already connects to this console. Cancel, then choose Edit beside "
                                     "\u201C%1\u201D to change its name or how it signs in.")
                          .arg(TypedName::display(other->name));
        Q_EMIT changed();
        return;
    }
    runSave(record);
}

std::optional<UniFiProtectSystemRecord>
UniFiProtectSystemEditorModel::otherSystemForConsole(const UniFiProtectSystemRecord& record) const
{
    if (!m_catalog)
        return std::nullopt;
    // The catalog merges a record into the first stored system it matches (same address or same
    // console identity): saving would overwrite that system, its sign-in and the cameras that
    // belong to it, so only the system being edited may match.
    for (const UniFiProtectSystemRecord& stored : m_catalog->systems()) {
        if (stored.id != record.id && stored.matches(record))
            return stored;
    }
    return std::nullopt;
}

void UniFiProtectSystemEditorModel::runSave(const UniFiProtectSystemRecord& record)
{
    if (!m_catalog)
        return;
    // Each press saves on its own; a watcher of the editor's goes with the sheet.
    auto* watcher = new QFutureWatcher<UniFiProtectSystemCatalog::WriteResult>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, record] {
        watcher->deleteLater();
        const auto future = watcher->future();
        if (future.resultCount() > 0 && future.result()) {
            const QPointer<UniFiProtectSystemEditorModel> self(this);
            if (m_onSave)
                m_onSave(record);
            if (self)
                Q_EMIT dismissRequested();
            return;
        }
        // The write's own failure when it has one; the key it names stays in the store's log.
        std::optional<StoreError> failure;
        if (future.resultCount() > 0)
            failure = future.result().error();
        else if (m_catalog && m_catalog->lastError())
            failure = *m_catalog->lastError();
        m_saveError = failure ? failure->sentence(QStringLiteral("The UniFi Protect system"))
                              : QStringLiteral("The UniFi Protect system could not be saved.");
        Q_EMIT changed();
    });
    watcher->setFuture(m_catalog->upsert(record));
}

} // namespace orlentis
