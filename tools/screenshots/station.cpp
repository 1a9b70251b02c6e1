/*
 * Starts a box simulator, points a station window at its links, waits until the slots show a mix
 * of results, and saves a grab of the screen. The waits run nested event loops, so the simulator's
 * output, the board and the painting keep moving while the calling code stands still. A wait does
 * not report whether it timed out, so callers check the state again afterwards.
 */
#include "station.h"

#include "window/stationtile.h"
#include "window/stationwindow.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <functional>

namespace {

constexpr int kBoxes = 8;
constexpr int kBoxesUpMsec = 20000;
constexpr int kStatesMsec = 90000;
constexpr int kDrawMsec = 800;

// Seven boxes of the simulator program, beside the worker: three pass, two
// fail, two upgrade at the pace of a real line; the eighth slot is emptied.
QStringList box_arguments(const QString &link)
{
    return {"--link", link, "--boxes", QString::number(kBoxes - 1), "--serial", "K7Q2A0000011",
            "--box", "4:fail-code=7", "--box", "5:wrong-versions", "--box", "6:throttle", "--box", "7:throttle"};
}

// Ready only when the ended and the moving slots are seen in the same look: three passed and two
// failed give 5, the two throttled boxes give 2. A running slot still at progress 0 does not
// count.
bool mixed_states_shown(StationBoard &board)
{
    int ended = 0;
    int moving = 0;
    for (const StationSlot &slot : board.station_slots()) {
        ended += slot.state == StationSlot::kPassed || slot.state == StationSlot::kFailed ? 1 : 0;
        moving += slot.state == StationSlot::kRunning && slot.progress > 0 ? 1 : 0;
    }
    return ended >= 5 && moving >= 2;
}

// Returns when done() holds or max_msec has passed, whichever is first. The first look comes after
// about 100 ms, even if done() already holds.
void wait_until(const std::function<bool()> &done, int max_msec)
{
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    // With the loop as its context, a timeout still pending when the loop is destroyed is dropped.
    QTimer::singleShot(max_msec, &loop, &QEventLoop::quit);
    look.start(100);
    loop.exec();
}

// The links of the simulator's boxes once every box is up, sorted; empty
// when they did not all come up in time.
QStringList start_boxes(QProcess &simulator, const QString &worker, const QString &link)
{
    simulator.start(QFileInfo(worker).dir().filePath("k7q2-boxsim"), box_arguments(link));
    QStringList links;
    wait_until([&] {
        // One look may find several lines; an incomplete line stays buffered for a later look.
        while (simulator.canReadLine())
            links << QString::fromLocal8Bit(simulator.readLine()).trimmed();
        return links.size() == kBoxes - 1;
    }, kBoxesUpMsec);
    if (links.size() != kBoxes - 1) {
        std::fprintf(stderr, "the box simulator did not start: %s\n", simulator.readAllStandardError().constData());
        return {};
    }
    links.sort();
    return links;
}

void show_station(StationWindow &window, int language)
{
    window.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    auto *languages = window.findChild<QComboBox *>("cb_language");
    languages->setCurrentIndex(language);
    // setCurrentIndex does not emit activated, which Qt keeps for a user's choice, so it is
    // emitted by hand.
    emit languages->activated(language);
    window.show();
}

bool save_screen(QWidget &window, const QString &path)
{
    QScreen *screen = window.screen();
    // Window id 0 grabs the screen itself, so whatever covers the window lands in the picture too.
    const QPixmap picture = screen->grabWindow(0, 0, 0, screen->geometry().width(), screen->geometry().height());
    const bool saved = picture.save(path);
    if (!saved)
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return saved;
}

}

int take_station_pictures(const QString &folder, int language, const QString &prefix, const QString &worker)
{
    // Declared before the window, so the folder is removed only after the window is destroyed.
    QTemporaryDir records;
    const QString link = QDir::current().filePath("box");
    QProcess simulator;
    QStringList links = start_boxes(simulator, worker, link);
    if (links.isEmpty())
        return 1;
    // The eighth slot is named but empty: a port with no box in it.
    links << link + QStringLiteral(".8");

    StationSettings settings;
    settings.start = true;
    settings.expected = kBoxes;
    settings.records_folder = records.path();
    StationBoard::Options options;
    options.worker_program = worker;
    options.records_folder = records.path();
    options.named_ports = links;
    StationWindow window(settings, options);
    show_station(window, language);

    wait_until([&window] { return mixed_states_shown(window.board()); }, kStatesMsec);
    const bool mixed = mixed_states_shown(window.board());
    if (!mixed)
        std::fprintf(stderr, "the station did not reach its mixed states: no picture is taken\n");
    // The condition never holds, making this a plain pause in which pending paints are handled.
    wait_until([] { return false; }, kDrawMsec);

    const bool saved = mixed
                       && save_screen(window, QDir(folder).filePath(prefix
                                                                    + QStringLiteral("lang%1-11-station.png").arg(language)));
    // The runs are cancelled while the simulator is still up, and get at most five seconds to end
    // before it is terminated.
    window.board().cancel_all(QStringLiteral("stopped: the pictures are taken"));
    wait_until([&window] { return window.board().running() == 0; }, 5000);
    simulator.terminate();
    simulator.waitForFinished();
    return saved ? 0 : 1;
}
