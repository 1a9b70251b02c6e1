// k7q2-screengrab: saves the whole screen of the display as a PNG once the
// given time has passed, to picture a window of another program (the
// installed one); scripts/screenshot-installed.sh runs it under Xvfb.

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <cstdio>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    bool delay_ok = false;
    const int delay_msec = arguments.size() == 3 ? arguments.at(2).toInt(&delay_ok) : 0;
    if (!delay_ok || delay_msec < 0) {
        std::fprintf(stderr, "usage: %s OUTPUT_FILE DELAY_MS\n", argv[0]);
        return 2;
    }
    int status = 1;
    QTimer::singleShot(delay_msec, &app, [&] {
        const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
        if (screen.save(arguments.at(1)))
            status = 0;
        else
            std::fprintf(stderr, "cannot write %s\n", qPrintable(arguments.at(1)));
        app.quit();
    });
    app.exec();
    return status;
}
