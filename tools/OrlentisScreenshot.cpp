// Writes a PNG of every named, mapped top-level window of the X display (and the whole screen) to
// a folder: how `make run` shows what the application put on a display without one.
// Usage: orlentis-screenshot FOLDER. Prints one JSON object.
#include <QDir>
#include <QElapsedTimer>
#include <QWindow>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTextStream>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication application(argc, argv);
    if (application.arguments().size() != 2) {
        QTextStream(stderr) << "Usage: orlentis-screenshot FOLDER\n";
        return 2;
    }
    const QString folder = application.arguments()[1];
    QDir().mkpath(folder);
    QScreen* screen = QGuiApplication::primaryScreen();

    QProcess list;
    list.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-children")});
    list.waitForFinished(10000);
    // 0x1400007 "Orlentis": ("orlentis" "orlentis")  1200x800+0+0  +0+0
    static const QRegularExpression line(QStringLiteral("^\\s+(0x[0-9a-f]+) \"([^\"]+)\": \\(.*\\)\\s+(\\d+)x(\\d+)"));
    QJsonArray written;
    int index = 0;
    for (const QString& text : QString::fromUtf8(list.readAllStandardOutput()).split(u'\n')) {
        const auto match = line.match(text);
        if (!match.hasMatch() || match.captured(3).toInt() < 64 || match.captured(4).toInt() < 64)
            continue;
        // Without a window manager the windows overlap; each is raised before its picture is taken,
        // and given a moment to repaint what was covered.
        const WId id = match.captured(1).toULongLong(nullptr, 16);
        if (QWindow* foreign = QWindow::fromWinId(id)) {
            foreign->raise();
            QElapsedTimer waited;
            waited.start();
            while (waited.elapsed() < 500)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            delete foreign;
        }
        const QPixmap picture = screen->grabWindow(id);
        if (picture.isNull())
            continue;
        QString name = match.captured(2);
        name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("-"));
        const QString path = QStringLiteral("%1/%2-%3.png").arg(folder).arg(++index, 2, 10, QLatin1Char('0')).arg(name);
        if (picture.save(path))
            written.append(path);
    }
    const QString screenPath = folder + QStringLiteral("/screen.png");
    if (screen->grabWindow(0).save(screenPath))
        written.append(screenPath);
    QTextStream(stdout) << QJsonDocument(QJsonObject{{QStringLiteral("screenshots"), written}}).toJson(QJsonDocument::Compact)
                        << '\n';
    return written.isEmpty() ? 1 : 0;
}
