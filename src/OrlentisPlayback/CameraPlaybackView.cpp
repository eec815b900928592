#include "OrlentisPlayback/CameraPlaybackView.h"

#include "CameraPersistence/CameraCatalog.h"
#include "CameraPlayback/CertificateTrust.h"
#include "CameraPlayback/LivePlaybackViewModel.h"
#include "CameraPlayback/LiveVideoSurface.h"
#include "CameraSupport/TypedName.h"
#include "Models/ManagedFeatureGate.h"
#include "OrlentisDesign/Appearance.h"
#include "OrlentisDesign/ContinuousShape.h"
#include "OrlentisDesign/DesignAlert.h"
#include "OrlentisDesign/KeyboardCues.h"
#include "OrlentisDesign/PageFocus.h"
#include "OrlentisDesign/SymbolIcon.h"
#include "OrlentisDesign/SymbolView.h"
#include "OrlentisPlayback/CameraAudioHistogramOverlay.h"
#include "OrlentisPlayback/CameraImageZoomModifier.h"
#include "OrlentisPlayback/CameraPictureInPictureCoordinator.h"
#include "OrlentisPlayback/CameraPlaybackControlPanel.h"
#include "OrlentisPlayback/CameraPlaybackSessionModel.h"
#include "OrlentisPlayback/CameraPTZOverlay.h"
#include "OrlentisPlayback/CameraRecordingBadge.h"
#include "OrlentisPlayback/ForegroundPlaybackCounter.h"
#include "OrlentisPlayback/ManagedPlaybackControl.h"
#include "OrlentisPlayback/PlaybackChromeButton.h"
#include "OrlentisPlayback/PlaybackChromeInteraction.h"
#include "OrlentisPlayback/PlaybackIssueButton.h"
#include "OrlentisPlayback/PlaybackTopControlOverlay.h"
#include "OrlentisPlayback/PTZKeyboardCapture.h"
#include "OrlentisPlayback/TrustCertificateDialog.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace orlentis {

namespace {

// The camera as the catalog holds it now: after a failed write, as stored.
std::optional<CameraRecord> storedCamera(const QPointer<CameraCatalog>& catalog, const QUuid& cameraID)
{
    if (!catalog)
        return std::nullopt;
    const auto& cameras = catalog->cameras();
    const auto found = std::ranges::find_if(cameras, [&](const CameraRecord& record) { return record.id == cameraID; });
    return found == cameras.end() ? std::nullopt : std::optional(*found);
}

constexpr int kIssueButtonInset = 29;
constexpr int kErrorCardMaximumWidth = 420;
constexpr int kConnectingMessageWidth = 360;

// The error card's plate: black at 0.72 in a rounded rectangle.
class ErrorCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(path, QColor(0, 0, 0, int(std::lround(0.72 * 255))));
    }
};

QPushButton* cardButton(const QString& title, const QString& symbol, QWidget* parent)
{
    auto* button = new QPushButton(SymbolIcon::icon(symbol, Qt::white, QFont::DemiBold), title, parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral(
        "QPushButton { color: white; background: rgba(255,255,255,40); border: 1px solid rgba(255,255,255,60);"
        " border-radius: 6px; padding: 4px 12px; }"
        "QPushButton:hover { background: rgba(255,255,255,60); }"
        "QPushButton:pressed { background: rgba(255,255,255,25); }"));
    return button;
}

} // namespace

// The whole frame of the picture: takes the clicks (also outside the picture), and holds the
// video surface, the connecting indicator and the issue button.
class CameraPlaybackView::VideoArea : public QWidget {
public:
    explicit VideoArea(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("videoArea"));
        // A stop in the tab order: Space or Return does what a click does, so the panel's
        // controls (snapshot, recording, audio, PTZ) are in reach without a pointer.
        setFocusPolicy(Qt::TabFocus);
        setAutoFillBackground(true);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, Qt::black);
        setPalette(palette);
        m_ring = new FocusRing(this);
        m_ring->hide();
    }

    // The ring goes around `picture`, in this area's coordinates, above everything on it.
    void placeFocusRing(const QRectF& picture)
    {
        m_ring->setGeometry(rect());
        m_ring->picture = picture;
        m_ring->raise();
        m_ring->update();
    }

    bool showsFocusRing() const { return m_ring->isVisible(); }

protected:
    void focusInEvent(QFocusEvent* event) override
    {
        // Focus a window gives back when it is activated again keeps the way it came.
        const Qt::FocusReason reason = event->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            m_fromKeyboard = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
        else if (!m_focusedBefore)
            // The first focus of a new window: a window opened from the keyboard shows the ring.
            m_fromKeyboard = KeyboardCues::lastPressWasKey();
        m_focusedBefore = true;
        refreshRing();
        QWidget::focusInEvent(event);
    }

    void focusOutEvent(QFocusEvent* event) override
    {
        refreshRing();
        QWidget::focusOutEvent(event);
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        // As on every platform, the ring is for the keyboard: a click puts it away.
        m_fromKeyboard = false;
        refreshRing();
        QWidget::mousePressEvent(event);
    }

private:
    // Drawn by a child above the video surface, which would otherwise paint over it.
    class FocusRing : public QWidget {
    public:
        explicit FocusRing(QWidget* parent)
            : QWidget(parent)
        {
            setObjectName(QStringLiteral("pictureFocusRing"));
            setAttribute(Qt::WA_TransparentForMouseEvents);
            setFocusPolicy(Qt::NoFocus);
        }

        QRectF picture;

    protected:
        void paintEvent(QPaintEvent*) override
        {
            // The design kit's ring in the accent, at full strength: at half, as on the kit's
            // controls, it vanished into a bright picture. Just inside the picture, so a picture
            // that meets the window's edges keeps all four sides.
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(palette().color(QPalette::Active, QPalette::Highlight), 3));
            p.setBrush(Qt::NoBrush);
            const QRectF bounds = picture.intersected(QRectF(rect())).adjusted(2.5, 2.5, -2.5, -2.5);
            if (!bounds.isEmpty())
                p.drawPath(ContinuousShape::roundedRect(bounds, 6));
        }
    };

    void refreshRing() { m_ring->setVisible(hasFocus() && m_fromKeyboard); }

    FocusRing* m_ring = nullptr;
    bool m_fromKeyboard = false;
    bool m_focusedBefore = false;
};

// Stands in for the picture while it plays in the picture-in-picture window.
class PictureInPictureNotice : public QWidget {
public:
    explicit PictureInPictureNotice(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("pictureInPictureNotice"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        const QFont font = Appearance::font(TextStyle::callout, this->font());
        const int glyph = 44;
        const int textHeight = QFontMetrics(font).height();
        const int top = (height() - glyph - 12 - textHeight) / 2;
        SymbolIcon::paint(painter, QRectF((width() - glyph) / 2.0, top, glyph, glyph), QStringLiteral("pip.enter"),
                          QColor(255, 255, 255, 150));
        painter.setFont(font);
        painter.setPen(QColor(255, 255, 255, 190));
        painter.drawText(QRect(0, top + glyph + 12, width(), textHeight), Qt::AlignCenter,
                         QStringLiteral("Playing in Picture in Picture"));
    }
};

// A white spinner, with the recovering issue's message beneath while there is one.
class CameraPlaybackView::ConnectingIndicator : public QWidget {
public:
    explicit ConnectingIndicator(QWidget* parent)
        : QWidget(parent)
        , m_message(new QLabel(this))
    {
        setObjectName(QStringLiteral("connectingIndicator"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        m_message->setTextFormat(Qt::PlainText);
        m_message->setWordWrap(true);
        m_message->setAlignment(Qt::AlignCenter);
        m_message->setFont(Appearance::font(TextStyle::callout, font()));
        QPalette palette = m_message->palette();
        palette.setColor(QPalette::WindowText, QColor(255, 255, 255, int(std::lround(0.85 * 255))));
        m_message->setPalette(palette);
        m_spin.setStartValue(0);
        m_spin.setEndValue(360);
        m_spin.setDuration(1000);
        m_spin.setLoopCount(-1);
        connect(&m_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            m_angle = value.toInt();
            update(QRect(spinnerRect().toAlignedRect()).adjusted(-2, -2, 2, 2));
        });
    }

    void setMessage(const std::optional<QString>& message)
    {
        m_message->setVisible(message.has_value());
        m_message->setText(message.value_or(QString()));
        const int width = message ? kConnectingMessageWidth : kSpinner;
        const int messageHeight = message ? m_message->heightForWidth(width) : 0;
        m_message->setGeometry(0, kSpinner + kSpacing, width, messageHeight);
        resize(width, kSpinner + (message ? kSpacing + messageHeight : 0));
    }
    QString message() const { return m_message->isVisible() ? m_message->text() : QString(); }

protected:
    void showEvent(QShowEvent*) override { m_spin.start(); }
    void hideEvent(QHideEvent*) override { m_spin.stop(); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = spinnerRect();
        painter.translate(box.center());
        painter.rotate(m_angle);
        for (int index = 0; index < 8; ++index) {
            painter.setPen(QPen(QColor(255, 255, 255, 60 + index * 24), 3, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(0, -box.height() / 2 + 2), QPointF(0, -box.height() / 4));
            painter.rotate(45);
        }
    }

private:
    static constexpr int kSpinner = 32;
    static constexpr int kSpacing = 12;
    QRectF spinnerRect() const { return QRectF((width() - kSpinner) / 2.0, 0, kSpinner, kSpinner); }

    QLabel* m_message;
    QVariantAnimation m_spin;
    int m_angle = 0;
};

CameraPlaybackView::CameraPlaybackView(const CameraRecord& camera, CameraCatalog* cameraCatalog,
                                       UniFiProtectSystemCatalog* uniFiSystemCatalog, std::function<void()> onClose,
                                       QWidget* parent)
    : CameraPlaybackView(std::make_unique<CameraPlaybackSessionModel>(camera.id, camera, std::nullopt, cameraCatalog,
                                                                      uniFiSystemCatalog),
                         cameraCatalog, std::move(onClose), parent)
{
}

CameraPlaybackView::CameraPlaybackView(std::unique_ptr<CameraPlaybackSessionModel> session, CameraCatalog* cameraCatalog,
                                       std::function<void()> onClose, QWidget* parent)
    : QWidget(parent)
    , m_session(std::move(session))
    , m_cameraCatalog(cameraCatalog)
    , m_onClose(std::move(onClose))
    , m_pictureInPicture(new CameraPictureInPictureCoordinator(this))
{
    setObjectName(QStringLiteral("cameraPlaybackView"));
    setMouseTracking(true);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);

    // Sizes the stream reports go to the catalog, rounded half away from zero; the session model
    // only reports finite sizes of 1...32768.
    QPointer<CameraCatalog> catalog(m_cameraCatalog);
    m_session->setVideoDimensionsChanged([catalog](QUuid cameraID, QSizeF size) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [catalog, cameraID, size] {
                if (catalog)
                    catalog->updateVideoSizeIfNeeded(cameraID, std::llround(size.width()), std::llround(size.height()));
            },
            Qt::QueuedConnection);
    });
    m_cameraName = TypedName::display(m_session->camera().name);
    m_lastStatus = m_session->status();
    m_lastHasFrame = m_session->hasReceivedVideoFrame();
    m_lastAudio = m_session->audioPlaybackEnabled();

    m_singleTap.setSingleShot(true);
    m_singleTap.setInterval(QApplication::doubleClickInterval());
    connect(&m_singleTap, &QTimer::timeout, this, &CameraPlaybackView::toggleCameraControls);

    build();
    connect(m_session.get(), &CameraPlaybackSessionModel::changed, this, &CameraPlaybackView::refresh);
    connect(&ManagedFeatureGate::shared(), &ManagedFeatureGate::policyDidChange, this,
            [this] { m_session->applyManagedPolicy(); });
    connect(&ManagedPlaybackControl::shared(), &ManagedPlaybackControl::mustStop, this, &CameraPlaybackView::close);
    connect(m_pictureInPicture, &CameraPictureInPictureCoordinator::changed, this, [this] {
        m_pipButton->setEnabled(m_pictureInPicture->automaticStartEnabled() || m_pictureInPicture->window());
        m_pipNotice->setVisible(m_pictureInPicture->window() != nullptr);
        layoutVideo();
        Q_EMIT stateChanged();
    });
    refresh();
}

CameraPlaybackView::~CameraPlaybackView()
{
    disappear();
    if (m_issueAlert)
        delete m_issueAlert.data();
    m_pictureInPicture->detach(m_surface);
}

QWidget* CameraPlaybackView::videoArea() const
{
    return m_videoArea;
}

void CameraPlaybackView::build()
{
    auto& playback = m_session->playback();
    m_videoArea = new VideoArea(this);
    m_videoArea->setMouseTracking(true);
    m_videoArea->setAccessibleName(m_cameraName + QStringLiteral(" video"));
    m_videoArea->setAccessibleDescription(QStringLiteral("Shows the camera controls"));
    m_surface = new LiveVideoSurface(playback, m_session->orientation(), true, m_videoArea);
    m_surface->setObjectName(QStringLiteral("videoSurface"));
    // The frame takes the clicks and gestures; the surface only paints.
    m_surface->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_surface->displayView().setAttribute(Qt::WA_TransparentForMouseEvents);
    m_videoArea->installEventFilter(this);
    m_zoom = new CameraImageZoomModifier(m_videoArea, m_session->displayAspectRatio(), this);
    connect(m_zoom, &CameraImageZoomModifier::displayChanged, this, &CameraPlaybackView::layoutVideo);

    m_pipNotice = new PictureInPictureNotice(m_videoArea);
    m_pipNotice->hide();
    m_connecting = new ConnectingIndicator(m_videoArea);
    m_connecting->hide();
    m_issueButton = new PlaybackIssueButton(LivePlaybackIssue{}, m_videoArea);
    m_issueButton->setObjectName(QStringLiteral("playbackIssueButton"));
    m_issueButton->hide();
    connect(m_issueButton, &QAbstractButton::clicked, this, &CameraPlaybackView::showIssueDetails);

    auto* card = new ErrorCard(this);
    card->setObjectName(QStringLiteral("playbackErrorCard"));
    QPalette white = card->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    card->setPalette(white);
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(24, 24, 24, 24);
    cardLayout->setSpacing(14);
    auto* symbol = new SymbolView(QStringLiteral("exclamationmark.triangle"), TextStyle::largeTitle, card);
    symbol->setColor(QColor(Qt::white));
    cardLayout->addWidget(symbol, 0, Qt::AlignHCenter);
    m_errorText = new QLabel(card);
    m_errorText->setObjectName(QStringLiteral("playbackErrorMessage"));
    m_errorText->setTextFormat(Qt::PlainText);
    m_errorText->setWordWrap(true);
    m_errorText->setAlignment(Qt::AlignCenter);
    m_errorText->setFont(Appearance::font(TextStyle::callout, font()));
    m_errorText->setPalette(white);
    cardLayout->addWidget(m_errorText);
    // The protocol text behind the message, smaller and dimmer: for a support request, not to act on.
    m_errorDetail = new QLabel(card);
    m_errorDetail->setObjectName(QStringLiteral("playbackErrorDetail"));
    m_errorDetail->setTextFormat(Qt::PlainText);
    m_errorDetail->setWordWrap(true);
    m_errorDetail->setAlignment(Qt::AlignCenter);
    m_errorDetail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_errorDetail->setFont(Appearance::font(TextStyle::footnote, font()));
    QPalette dim = white;
    dim.setColor(QPalette::WindowText, QColor(255, 255, 255, 170));
    m_errorDetail->setPalette(dim);
    m_errorDetail->hide();
    cardLayout->addWidget(m_errorDetail);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch();
    auto* retry = cardButton(QStringLiteral("Retry"), QStringLiteral("arrow.clockwise"), card);
    retry->setObjectName(QStringLiteral("retryButton"));
    connect(retry, &QPushButton::clicked, this, [this] { m_session->playback().retry(); });
    auto* close = cardButton(QStringLiteral("Close"), QStringLiteral("xmark"), card);
    close->setObjectName(QStringLiteral("closeButton"));
    connect(close, &QPushButton::clicked, this, &CameraPlaybackView::close);
    // Shown only for a changed certificate: the person decides, never the app.
    m_trustCertificate = cardButton(TrustCertificateDialog::actionTitle(), QStringLiteral("lock"), card);
    m_trustCertificate->setObjectName(QStringLiteral("trustCertificateButton"));
    m_trustCertificate->hide();
    connect(m_trustCertificate, &QPushButton::clicked, this, [this] {
        if (const auto& message = m_session->errorMessage())
            TrustCertificateDialog::offer(*message, this, {});
    });
    // Trusted here, in the PTZ section or in the editor: the playback that failed on the old leaf
    // plays again (from the event loop, after the dialog's own signal).
    connect(&TrustedCertificateChanges::shared(), &TrustedCertificateChanges::trusted, this,
            [this](const QString& host) {
                if (m_session->errorMessage() == CertificateChanges::changedSentence(host))
                    m_session->playback().retry();
            },
            Qt::QueuedConnection);
    buttons->addWidget(m_trustCertificate);
    buttons->addWidget(retry);
    buttons->addWidget(close);
    buttons->addStretch();
    cardLayout->addLayout(buttons);
    m_errorCard = card;
    m_errorCard->hide();

    m_histogram = new CameraAudioHistogramOverlay(playback, false, this);
    m_badge = new CameraRecordingBadge(m_session->capture(), true, this);

    m_panel = new CameraPlaybackControlPanel(playback, m_session->capture(), panelFields(), this);
    m_panel->setObjectName(QStringLiteral("cameraControlPanel"));
    connect(m_panel, &CameraPlaybackControlPanel::captureContentChanged, this, [this] { layoutOverlays(); });
    connect(m_panel, &CameraPlaybackControlPanel::contentSizeChanged, this, [this] { layoutOverlays(); });
    m_panel->hide();

    m_ptzOverlay = new CameraPTZOverlay(m_session->ptz(), false, this);

    auto* topControls = new QWidget;
    auto* topRow = new QHBoxLayout(topControls);
    topRow->setContentsMargins(0, 0, 0, 0);
    topRow->setSpacing(8);
    m_pipButton = new PlaybackChromeButton(QStringLiteral("pip.enter"), QStringLiteral("Picture in Picture"),
                                           QStringLiteral("Picture in Picture"), [this] { togglePictureInPicture(); },
                                           topControls);
    m_pipButton->setObjectName(QStringLiteral("pictureInPictureButton"));
    topRow->addWidget(m_pipButton);
    m_topOverlay = new PlaybackTopControlOverlay(topControls, true, this);
    m_topOverlay->setFocusHome(m_videoArea);

    // The filter on the whole view sees presses before the children take them.
    m_chrome = new PlaybackChromeInteraction(this, true, this);
    connect(m_chrome, &PlaybackChromeInteraction::presentedChanged, this, [this](bool presented) {
        m_topOverlay->setPresented(presented);
        Q_EMIT stateChanged();
    });
    m_keys = new PTZKeyboardCapture(this, [this] { return &m_session->ptz(); }, this);
    // The arrows steer from the picture and the pad; a slider or a button of the panel or the
    // chrome keeps its own keys.
    m_keys->setSteersFrom([this](const QWidget* focused) {
        return focused == m_videoArea || focused == m_ptzOverlay || m_ptzOverlay->isAncestorOf(focused);
    });
    connect(&m_session->ptz(), &CameraPTZController::changed, this, &CameraPlaybackView::layoutOverlays);
}

void CameraPlaybackView::panelFieldsChanged()
{
    m_panel->setFields(panelFields());
}

CameraPlaybackControlPanel::Fields CameraPlaybackView::panelFields()
{
    CameraPlaybackControlPanel::Fields fields;
    fields.cameraName = m_cameraName;
    fields.audioEnabled = m_session->audioPlaybackEnabled();
    fields.orientation = m_session->orientation();
    m_panelAudio = fields.audioEnabled;
    m_panelOrientation = fields.orientation;
    fields.setOrientation = [this](CameraOrientation orientation) { setOrientation(orientation); };
    if (m_cameraCatalog)
        fields.space = m_cameraCatalog->spaceID();
    fields.ptz = &m_session->ptz();
    fields.onPTZSpeedsChange = [this](PTZSpeeds speeds) {
        QPointer<CameraCatalog> catalog(m_cameraCatalog);
        QPointer<CameraPlaybackSessionModel> session(m_session.get());
        const QUuid cameraID = m_session->camera().id;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [catalog, session, speeds, cameraID] {
                if (!catalog)
                    return;
                auto saved = catalog->updatePTZSpeeds(speeds, cameraID);
                if (!session)
                    return;
                saved.then(session.data(), [catalog, session, cameraID](const CameraCatalog::WriteResult& result) {
                    const auto stored = storedCamera(catalog, cameraID);
                    if (session && stored)
                        session->ptzSpeedsSaved(result, stored->ptzSpeeds);
                });
            },
            Qt::QueuedConnection);
    };
    fields.onToggleAudio = [this] { m_session->playback().toggleAudio(); };
    // The close button takes no focus from a click: with the focus, it was reached by the keyboard.
    fields.onClose = [this] {
        const QWidget* focused = QApplication::focusWidget();
        const bool typed = focused && focused->objectName() == u"closeButton" && PageFocus::isWithin(m_panel);
        setShowingCameraControls(false, typed ? Qt::ShortcutFocusReason : Qt::OtherFocusReason);
    };
    return fields;
}

void CameraPlaybackView::setOrientation(const CameraOrientation& orientation)
{
    m_session->setOrientation(orientation);
    m_session->ptz().setOrientation(orientation);
    // The orientation the session holds when the write runs is the one stored.
    QPointer<CameraCatalog> catalog(m_cameraCatalog);
    QPointer<CameraPlaybackSessionModel> session(m_session.get());
    const QUuid cameraID = m_session->camera().id;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [catalog, session, cameraID, orientation] {
            if (!catalog)
                return;
            auto saved = catalog->updateOrientation(session ? session->orientation() : orientation, cameraID);
            if (!session)
                return;
            // A turn that could not be saved goes back to the stored orientation, with the reason.
            saved.then(session.data(), [catalog, session, cameraID](const CameraCatalog::WriteResult& result) {
                const auto stored = storedCamera(catalog, cameraID);
                if (session && stored)
                    session->orientationSaved(result, stored->orientation);
            });
        },
        Qt::QueuedConnection);
}

void CameraPlaybackView::appear()
{
    if (m_appeared && !m_disappeared)
        return;
    m_appeared = true;
    m_disappeared = false;
    ForegroundPlaybackCounter::viewAppeared();
    m_session->applyManagedPolicy();
    m_session->start();
    m_session->ptz().prepare();
    updatePictureInPictureAutomaticStart();
    m_pictureInPicture->attach(m_surface, m_session->playback(), m_session->orientation());
    m_chrome->setPresented(m_chrome->isPresented());
}

void CameraPlaybackView::disappear()
{
    if (!m_appeared || m_disappeared)
        return;
    m_disappeared = true;
    m_singleTap.stop();
    ForegroundPlaybackCounter::viewDisappeared();
    m_pictureInPicture->stopForPlaybackDismissal();
    m_session->stop(false, QStringLiteral("playback session stop"));
}

void CameraPlaybackView::camerasChanged(const QList<CameraRecord>& cameras)
{
    const bool first = !m_lastCameras.has_value();
    const bool differs = !first && *m_lastCameras != cameras;
    m_lastCameras = cameras;
    if (!differs)
        return;
    const QUuid id = m_session->camera().id;
    const auto found = std::ranges::find_if(cameras, [&](const CameraRecord& record) { return record.id == id; });
    if (found == cameras.end())
        return;
    m_session->update(*found);
    if (TypedName::display(found->name) != m_cameraName) {
        m_cameraName = TypedName::display(found->name);
        m_videoArea->setAccessibleName(m_cameraName + QStringLiteral(" video"));
        panelFieldsChanged();
    }
}

void CameraPlaybackView::close()
{
    if (m_closing)
        return;
    m_pictureInPicture->stopForPlaybackDismissal();
    if (m_onClose) {
        m_onClose();
        return;
    }
    m_closing = true;
    if (QWidget* host = window(); host && host != this)
        host->close();
    else
        QWidget::close();
}

QWidget* CameraPlaybackView::connectingIndicator() const
{
    return m_connecting;
}

bool CameraPlaybackView::showingPlaybackChrome() const
{
    return m_chrome->isPresented();
}

const CameraImageTransform& CameraPlaybackView::imageTransform() const
{
    return m_zoom->transform();
}

void CameraPlaybackView::setShowingCameraControls(bool showing, Qt::FocusReason handBack)
{
    if (showing == m_showingCameraControls)
        return;
    m_showingCameraControls = showing;
    // The panel goes with the focus in it: the picture that opened it takes the focus back, not
    // whatever control comes next in the window.
    if (!showing && PageFocus::isWithin(m_panel))
        m_videoArea->setFocus(handBack);
    m_videoArea->setAccessibleDescription(showing ? QStringLiteral("Hides the camera controls")
                                                  : QStringLiteral("Shows the camera controls"));
    m_panel->setVisible(showing);
    layoutOverlays();
    Q_EMIT stateChanged();
}

void CameraPlaybackView::toggleCameraControls()
{
    setShowingCameraControls(!m_showingCameraControls);
    m_chrome->setPresented(true);
    Q_EMIT stateChanged();
}

void CameraPlaybackView::toggleFullScreen()
{
    m_isFullScreen = !m_isFullScreen;
    setShowingCameraControls(false);
    m_chrome->setPresented(!m_isFullScreen);
    Q_EMIT stateChanged();
}

void CameraPlaybackView::togglePictureInPicture()
{
    updatePictureInPictureAutomaticStart();
    m_pictureInPicture->attach(m_surface, m_session->playback(), m_session->orientation());
    m_pictureInPicture->toggle();
}

void CameraPlaybackView::updatePictureInPictureAutomaticStart()
{
    // Sound switched on keeps the picture here; a stream without sound has none to keep it for.
    const bool sounds = m_session->playback().audioPlaybackEnabled() && !m_session->playback().streamHasNoSound();
    if (!sounds && m_session->camera().kind != CameraConnectionKind::attached) {
        m_pictureInPicture->setAutomaticStartEnabled(true);
        m_pipButton->setToolTip(QStringLiteral("Picture in Picture"));
        m_pipButton->setEnabled(true);
        return;
    }
    m_pictureInPicture->setAutomaticStartEnabled(false);
    m_pictureInPicture->stopForPlaybackDismissal();
    m_pipButton->setEnabled(false);
    m_pipButton->setToolTip(m_session->camera().kind == CameraConnectionKind::attached
                                ? QStringLiteral("Picture in Picture is not available for this camera")
                                : QStringLiteral("Picture in Picture is not available while sound plays"));
}

QRectF CameraPlaybackView::videoRect(QSizeF size, double aspectRatio)
{
    const double width = size.width();
    const double height = size.height();
    if (!(width > 0) || !(height > 0) || !(aspectRatio > 0) || !std::isfinite(aspectRatio))
        return QRectF(QPointF(0, 0), size);
    QSizeF fitted = width / height > aspectRatio ? QSizeF(aspectRatio * height, height) : QSizeF(width, width / aspectRatio);
    return QRectF(QPointF((width - fitted.width()) * 0.5, (height - fitted.height()) * 0.5), fitted);
}

QPointF CameraPlaybackView::issueButtonCentre(const QRectF& videoRect)
{
    return {std::max(videoRect.left() + kIssueButtonInset, videoRect.right() - kIssueButtonInset),
            std::min(videoRect.top() + kIssueButtonInset, videoRect.bottom() - kIssueButtonInset)};
}

QString CameraPlaybackView::issueAlertTitle(const std::optional<LivePlaybackIssue>& issue)
{
    return issue ? PlaybackIssueButton::accessibilityLabel(issue->kind) : QStringLiteral("Playback Issue");
}

QString CameraPlaybackView::issueAlertMessage(const std::optional<LivePlaybackIssue>& issue)
{
    return issue ? issue->userVisibleMessage() : QStringLiteral("No active playback issue.");
}

void CameraPlaybackView::showIssueDetails()
{
    m_showingIssueDetails = true;
    if (!m_issueAlert) {
        auto* alert = new QMessageBox(this);
        alert->setObjectName(QStringLiteral("playbackIssueAlert"));
        alert->setAttribute(Qt::WA_DeleteOnClose);
        alert->setTextFormat(Qt::PlainText);
        alert->setStandardButtons(QMessageBox::Ok);
        connect(alert, &QMessageBox::finished, this, [this] {
            m_showingIssueDetails = false;
            Q_EMIT stateChanged();
        });
        m_issueAlert = alert;
    }
    refreshIssueAlert();
    m_issueAlert->open();
    Q_EMIT stateChanged();
}

void CameraPlaybackView::refreshIssueAlert()
{
    if (!m_issueAlert)
        return;
    const auto& issue = m_session->currentIssue();
    const QString title = issueAlertTitle(issue);
    const QString message = issueAlertMessage(issue);
    if (m_issueAlert->text() == title && m_issueAlert->informativeText() == message)
        return;
    m_issueAlert->setWindowTitle(title);
    m_issueAlert->setText(title);
    m_issueAlert->setInformativeText(message);
    DesignAlert::style(*m_issueAlert);
}

void CameraPlaybackView::refresh()
{
    const auto& status = m_session->status();
    const auto& issue = m_session->currentIssue();

    const bool connecting = status.kind == LiveStreamStatus::Kind::connecting && !m_session->hasReceivedVideoFrame();
    m_connecting->setMessage(issue && issue->isRecovering ? std::optional<QString>(issue->message) : std::nullopt);
    m_connecting->setVisible(connecting);
    if (issue)
        m_issueButton->setIssue(*issue);
    m_issueButton->setVisible(issue.has_value());
    if (const auto& message = m_session->errorMessage()) {
        m_errorText->setText(*message);
        const auto& detail = m_session->playback().errorDetail();
        m_errorDetail->setText(detail.value_or(QString()));
        m_errorDetail->setVisible(detail.has_value());
        m_trustCertificate->setVisible(CertificateChanges::shared().forSentence(*message).has_value());
        m_errorCard->setVisible(true);
    } else {
        m_errorCard->setVisible(false);
    }
    m_surface->update(m_session->orientation(), true);
    m_pictureInPicture->setOrientation(m_session->orientation());
    m_zoom->setAspectRatio(m_session->displayAspectRatio());

    if (status != m_lastStatus) {
        m_lastStatus = status;
        if (status.kind == LiveStreamStatus::Kind::streaming)
            m_pictureInPicture->refreshPlaybackState(QStringLiteral("playback streaming"));
    }
    if (m_session->hasReceivedVideoFrame() != m_lastHasFrame) {
        m_lastHasFrame = m_session->hasReceivedVideoFrame();
        if (m_lastHasFrame)
            m_pictureInPicture->refreshPlaybackState(QStringLiteral("first video frame"));
    }
    const bool sounds = m_session->audioPlaybackEnabled() && !m_session->playback().streamHasNoSound();
    if (sounds != m_lastAudio) {
        m_lastAudio = sounds;
        updatePictureInPictureAutomaticStart();
    }
    // The panel updates its rows in place, so a change made from one of them reaches it at once.
    if (m_session->audioPlaybackEnabled() != m_panelAudio || !(m_session->orientation() == m_panelOrientation))
        panelFieldsChanged();
    refreshIssueAlert();
    layoutOverlays();
}

void CameraPlaybackView::layoutVideo()
{
    const QSizeF size = m_videoArea->size();
    const CameraImageTransform transform = m_zoom->displayed();
    // The zoomed picture is the surface, scaled about the frame's centre and moved by the pan.
    QSizeF scaled = size * transform.scale;
    QRectF surface(QPointF(), scaled);
    surface.moveCenter(QPointF(size.width() / 2, size.height() / 2) + transform.offset);
    m_surface->setGeometry(surface.toAlignedRect());

    const QRectF video = videoRect(size, m_session->displayAspectRatio());
    const int connectingTop = m_showingCameraControls
                                  ? messageTop(int(std::lround(video.top())), int(std::lround(video.height())), m_connecting->height())
                                  : int(std::lround(video.center().y() - m_connecting->height() / 2.0));
    m_connecting->move(int(std::lround(video.center().x() - m_connecting->width() / 2.0)), connectingTop);
    const QPointF centre = issueButtonCentre(video);
    const int side = PlaybackIssueButton::kSize;
    m_issueButton->setGeometry(int(std::lround(centre.x() - side / 2.0)), int(std::lround(centre.y() - side / 2.0)), side,
                               side);
    const QRect area = m_videoArea->rect();
    const int noticeHeight = m_pipNotice->sizeHint().height();
    const int noticeTop = messageTop(area.top(), area.height(), noticeHeight);
    // The notice centres its words: centred in the room above the open panel, they stay readable.
    m_pipNotice->setGeometry(noticeTop == (area.height() - noticeHeight) / 2
                                 ? area
                                 : QRect(area.left(), area.top(), area.width(), 2 * (noticeTop - area.top()) + noticeHeight));
    m_pipNotice->raise();
    m_connecting->raise();
    m_issueButton->raise();
    m_videoArea->placeFocusRing(video);
}

void CameraPlaybackView::layoutOverlays()
{
    const QRect bounds = rect();
    m_videoArea->setGeometry(bounds);
    if (m_errorCard->isVisible()) {
        const int width = std::min(kErrorCardMaximumWidth, std::max(0, bounds.width() - 24));
        const int height = m_errorCard->layout()->hasHeightForWidth() ? m_errorCard->layout()->totalHeightForWidth(width)
                                                                       : m_errorCard->sizeHint().height();
        m_errorCard->setGeometry((bounds.width() - width) / 2, messageTop(bounds.top(), bounds.height(), height), width, height);
    }
    // The badge and the meter sit on the picture, not on the bars beside or above it, where their
    // dark plates would vanish into the black; the badge stays below the top left chrome.
    const QRect picture = videoRect(QSizeF(bounds.size()), m_session->displayAspectRatio()).toAlignedRect().intersected(bounds);
    const QSize histogram = m_histogram->sizeHint();
    m_histogram->setGeometry(picture.left() + 12, picture.bottom() + 1 - 12 - histogram.height(), histogram.width(),
                             histogram.height());
    const QSize badge = m_badge->sizeHint();
    m_badge->setGeometry(picture.left() + 12, std::max(64, picture.top() + 12), badge.width(), badge.height());
    if (m_showingCameraControls)
        m_panel->setGeometry(panelGeometry());
    const QSize ptz = m_ptzOverlay->sizeHint();
    m_ptzOverlay->setGeometry(bounds.width() - ptz.width(), (bounds.height() - ptz.height()) / 2, ptz.width(), ptz.height());
    // At the top left, only as wide as its button: the issue button has the top right corner of
    // the picture, and the rest of the top edge belongs to the picture's clicks.
    const int side = PlaybackChromeButton::kGlyph + 2 * PlaybackChromeButton::kPadding;
    m_topOverlay->setGeometry(0, 0, side, side);
    m_errorCard->raise();
    m_histogram->raise();
    m_badge->raise();
    m_ptzOverlay->raise();
    m_topOverlay->raise();
    // The open panel covers the chrome: in a small window they overlap.
    if (m_showingCameraControls)
        m_panel->raise();
    // The picture and its messages follow: they make room for the panel as it opens, closes or grows.
    layoutVideo();
}

QRect CameraPlaybackView::panelGeometry() const
{
    const QRect bounds = rect();
    const QSize hint = m_panel->sizeHint();
    const int width = std::min({hint.width(), CameraPlaybackControlPanel::kMaximumWidth, std::max(0, bounds.width() - 32)});
    const int height = std::min(hint.height(), std::max(0, bounds.height() - 18 - 12));
    const QRect centred((bounds.width() - width) / 2, bounds.height() - 18 - height, width, height);
    // The PTZ pad stays in reach: a panel that would cover it (large type, a small window) takes
    // the room beside it instead.
    const QSize ptz = m_ptzOverlay->sizeHint();
    const QRect pad(bounds.width() - ptz.width(), (bounds.height() - ptz.height()) / 2, ptz.width(), ptz.height());
    if (!m_ptzOverlay->isPadShown() || !centred.intersects(pad))
        return centred;
    const int room = std::max(0, pad.left() - 12 - 16);
    const int beside = std::min(width, room);
    return QRect(16 + (room - beside) / 2, centred.top(), beside, height);
}

int CameraPlaybackView::messageTop(int areaTop, int areaHeight, int height) const
{
    const int centred = areaTop + (areaHeight - height) / 2;
    if (!m_showingCameraControls)
        return centred;
    // A message centred on the picture would sit under the open panel: it moves into the room
    // above the panel, and stays centred when there is none (the panel then covers it, as it
    // covers the chrome in a small window).
    const int limit = panelGeometry().top() - 12;
    const int room = std::min(areaTop + areaHeight, limit) - areaTop;
    if (centred + height <= limit || room < height)
        return centred;
    return areaTop + (room - height) / 2;
}

void CameraPlaybackView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutOverlays();
}

void CameraPlaybackView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    layoutOverlays();
}

bool CameraPlaybackView::event(QEvent* event)
{
    // Escape puts the open controls away, from the picture or any control of theirs; before the
    // window's own Escape (leaving full screen) takes it.
    const auto isEscape = [event] {
        const auto* key = static_cast<QKeyEvent*>(event);
        return key->key() == Qt::Key_Escape && !(key->modifiers() & ~Qt::KeypadModifier);
    };
    // A control over the picture (the PTZ pad, its presets, Picture in Picture) answers Escape as
    // the panel's controls do: the focus goes back to the picture, so the next Space is not a
    // press of Home Position.
    const auto focusOnControl = [this] {
        return PageFocus::isWithin(this) && !m_videoArea->hasFocus();
    };
    if (event->type() == QEvent::ShortcutOverride && (m_showingCameraControls || focusOnControl()) && isEscape()) {
        event->accept();
        return true;
    }
    if (event->type() == QEvent::KeyPress && (m_showingCameraControls || focusOnControl()) && isEscape()) {
        if (focusOnControl())
            m_videoArea->setFocus(Qt::ShortcutFocusReason);
        setShowingCameraControls(false, Qt::ShortcutFocusReason);
        m_chrome->setPresented(true);
        return true;
    }
    return QWidget::event(event);
}

bool CameraPlaybackView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_videoArea)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            m_suppressRelease = false;
        break;
    case QEvent::MouseButtonDblClick:
        // The click before it waits out the double-click interval: only full screen happens.
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            m_singleTap.stop();
            m_suppressRelease = true;
            toggleFullScreen();
            return true;
        }
        break;
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        if (m_suppressRelease) {
            m_suppressRelease = false;
            return true;
        }
        if (m_videoArea->rect().contains(mouse->position().toPoint())) {
            m_singleTap.setInterval(QApplication::doubleClickInterval());
            m_singleTap.start();
        }
        return true;
    }
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() & ~Qt::KeypadModifier)
            break;
        if (key->key() == Qt::Key_Space || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            toggleCameraControls();
            return true;
        }
        break;
    }
    case QEvent::Resize:
        layoutVideo();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace orlentis
