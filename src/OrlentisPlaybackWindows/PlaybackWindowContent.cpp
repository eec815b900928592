#include "OrlentisPlaybackWindows/PlaybackWindowContent.h"

#include "CameraSupport/TypedName.h"
#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/DesignLabel.h"
#include "OrlentisDesign/SymbolView.h"

#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace orlentis {

namespace {

// The content-unavailable view: a large symbol, a title and a description, centred.
QWidget* makePlaceholder(QWidget* parent)
{
    auto* placeholder = new QWidget(parent);
    placeholder->setObjectName(QStringLiteral("noLongerAvailable"));
    auto* layout = new QVBoxLayout(placeholder);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(8);
    layout->addStretch();
    auto* symbol = new SymbolView(QStringLiteral("video.slash"), TextStyle::largeTitle, placeholder);
    symbol->setForeground(Foreground::secondary);
    layout->addWidget(symbol, 0, Qt::AlignHCenter);
    layout->addSpacing(4);
    auto* title = new DesignLabel(PlaybackWindowContent::kRemovedTitle, TextStyle::title2, placeholder);
    title->setObjectName(QStringLiteral("placeholderTitle"));
    title->setTextStyle(TextStyle::title2, QFont::Bold);
    title->setAlignment(Qt::AlignHCenter);
    title->setHeading(true);
    layout->addWidget(title);
    auto* description = new DesignLabel(PlaybackWindowContent::kRemovedDescription, TextStyle::body, placeholder);
    description->setObjectName(QStringLiteral("placeholderDescription"));
    description->setForeground(Foreground::secondary);
    description->setAlignment(Qt::AlignHCenter);
    description->setWrapping(true);
    layout->addWidget(description);
    layout->addStretch();
    return placeholder;
}

} // namespace

PlaybackWindowContent::PlaybackWindowContent(std::function<bool()> showsManagedViewer, QWidget* parent)
    : QWidget(parent)
    , m_showsManagedViewer(std::move(showsManagedViewer))
    , m_stack(new QStackedLayout(this))
    , m_placeholder(makePlaceholder(this))
{
    setObjectName(QStringLiteral("playbackWindowContent"));
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_placeholder);
}

QString PlaybackWindowContent::windowTitle(const std::optional<QString>& title)
{
    // A name stored before names were checked may hold control characters: the title bar shows it without them.
    return title ? TypedName::display(*title) : QStringLiteral("Orlentis");
}

bool PlaybackWindowContent::showsPlaceholder() const
{
    return m_stack->currentWidget() == m_placeholder;
}

void PlaybackWindowContent::setTitle(const std::optional<QString>& title)
{
    m_title = title;
    if (!title && m_content) {
        // The content leaves the window now; its owner stopped it first.
        m_stack->removeWidget(m_content);
        m_content->hide();
        m_content->deleteLater();
        m_content = nullptr;
    }
    m_stack->setCurrentWidget(m_content && m_title ? m_content.data() : m_placeholder);
    applyTitle();
}

void PlaybackWindowContent::setPlaceholderText(const QString& title, const QString& description)
{
    if (auto* label = m_placeholder->findChild<DesignLabel*>(QStringLiteral("placeholderTitle")))
        label->setText(title);
    if (auto* label = m_placeholder->findChild<DesignLabel*>(QStringLiteral("placeholderDescription")))
        label->setText(description);
}

void PlaybackWindowContent::setContent(QWidget* content)
{
    if (m_content == content)
        return;
    if (m_content) {
        m_stack->removeWidget(m_content);
        m_content->deleteLater();
    }
    m_content = content;
    if (content) {
        m_stack->addWidget(content);
        if (m_title)
            m_stack->setCurrentWidget(content);
    }
}

void PlaybackWindowContent::applyTitle()
{
    if (QWidget* host = window())
        host->setWindowTitle(windowTitle(m_title));
}

void PlaybackWindowContent::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    applyTitle();
    if (m_shown)
        return;
    m_shown = true;
    if (m_showsManagedViewer && m_showsManagedViewer()) {
        QPointer<QWidget> host(window());
        // Closing from inside the show would leave the window half shown.
        QTimer::singleShot(0, host, [host] {
            if (host)
                host->close();
        });
    }
}

void PlaybackWindowContent::managedViewerChanged(bool showsManagedViewer)
{
    if (showsManagedViewer && window())
        window()->close();
}

} // namespace orlentis
