// The window dragged by the operator while it sends a package, against the
// box simulator with its line throttled to 115200 baud, the window offscreen:
// a mouse move is posted to the window every 20 ms from the start of the
// upgrade until the package is in (the panel's bar at its half), and each
// drag step's delay from its posting until the window handles it is taken.
// Printed: the median, the 99th percentile and the longest step
// (target: at most 100 ms), and the transfer's wall time.
//
//   QT_QPA_PLATFORM=offscreen bench_window_drag

#include "boxsimulator.h"
#include "utilities/uart.h"
#include "window/mainwindowwidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMouseEvent>
#include <QProcess>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <deque>
#include <vector>

namespace {

constexpr double kStepTargetMsec = 100;
constexpr int kMoveEveryMsec = 20;
constexpr int kTransferEnd = 500;
constexpr int kRefreshLimitMsec = 30000;
constexpr int kTransferLimitMsec = 10 * 60 * 1000;
const QPointF kGrip(600, 30);

// A copy of the staged installation: the upgrade writes its package beside
// the firmware, which must not land in the build's own folder.
bool copy_installation(const QString &to)
{
    for (const QString &part : {"ini", "internal_upg", "internal_special_upg", "keys"}) {
        QProcess copy;
        copy.start("cp", {"-r", QStringLiteral(K7_DIST_DIR "/") + part, to});
        if (!copy.waitForFinished() || copy.exitCode() != 0)
            return false;
    }
    return true;
}

// Runs the event loop until `signal` of `sender` comes, or for at most max_msec.
template <typename Sender, typename Signal>
void wait_for(const Sender *sender, Signal signal, int max_msec)
{
    QEventLoop loop;
    QObject::connect(sender, signal, &loop, &QEventLoop::quit);
    QTimer::singleShot(max_msec, &loop, &QEventLoop::quit);
    loop.exec();
}

// Takes the delay of each posted mouse move until the window sees it.
class DragSteps : public QObject
{
public:
    explicit DragSteps(QWidget *window) : window(window) { window->installEventFilter(this); clock.start(); }

    void post_move()
    {
        ++moves;
        const QPointF at = kGrip + QPointF(moves % 2, 0);
        posted.push_back(clock.nsecsElapsed());
        QApplication::postEvent(window, new QMouseEvent(QEvent::MouseMove, at, at, Qt::NoButton, Qt::LeftButton,
                                                        Qt::NoModifier));
    }

    std::vector<double> delays_msec;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseMove && !posted.empty()) {
            delays_msec.push_back(double(clock.nsecsElapsed() - posted.front()) / 1e6);
            posted.pop_front();
        }
        return false;
    }

private:
    QWidget *window;
    QElapsedTimer clock;
    std::deque<qint64> posted;
    int moves = 0;
};

double percentile(std::vector<double> values, double share)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values.at(std::min(values.size() - 1, size_t(share * double(values.size()))));
}

}

int main(int argc, char **argv)
{
    // Measured offscreen unless a display is asked for.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir folder;
    if (!copy_installation(folder.path())) {
        std::fprintf(stderr, "cannot copy the installation of %s\n", K7_DIST_DIR);
        return 1;
    }
    qputenv("K7Q2_INSTALLATION", folder.path().toUtf8());
    BoxSimulator box(folder.filePath("box-link"));
    BoxFaults line;
    line.throttle = true;
    box.set_faults(line);
    if (!box.start()) {
        std::fprintf(stderr, "box simulator: %s\n", qPrintable(box.error_text()));
        return 1;
    }
    Uart::set_named_ports({box.link_path()});

    MainWindowWidget window;
    window.show();
    window.on_btn_new_refresh_clicked();
    wait_for(&window, &MainWindowWidget::run_ended, kRefreshLimitMsec);
    if (window.device_list().isEmpty()) {
        std::fprintf(stderr, "the window found no box\n");
        return 1;
    }

    auto *bar = window.findChild<QProgressBar *>("pb_new_progress");
    QMouseEvent press(QEvent::MouseButtonPress, kGrip, kGrip, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &press);
    DragSteps steps(&window);
    QTimer mover;
    QObject::connect(&mover, &QTimer::timeout, [&] { steps.post_move(); });
    QElapsedTimer transfer;
    transfer.start();
    mover.start(kMoveEveryMsec);
    QEventLoop transfer_done;
    QObject::connect(bar, &QProgressBar::valueChanged, &transfer_done, [&transfer_done](int value) {
        if (value >= kTransferEnd)
            transfer_done.quit();
    });
    QTimer::singleShot(kTransferLimitMsec, &transfer_done, &QEventLoop::quit);
    window.on_btn_new_start_upg_clicked();
    transfer_done.exec();
    mover.stop();
    const double transfer_sec = double(transfer.elapsed()) / 1000.0;
    if (bar->value() < kTransferEnd) {
        std::fprintf(stderr, "the package did not go out\n");
        return 1;
    }

    const std::vector<double> &delays = steps.delays_msec;
    const double longest = delays.empty() ? 0 : *std::max_element(delays.begin(), delays.end());
    std::printf("window dragged while it sends a package, box throttled to 115200 baud\n");
    std::printf("  transfer: %.1f s, %zu drag steps\n", transfer_sec, delays.size());
    std::printf("  drag step: median %.2f ms, p99 %.2f ms, longest %.2f ms (target at most %.0f ms): %s\n",
                percentile(delays, 0.5), percentile(delays, 0.99), longest, kStepTargetMsec,
                longest <= kStepTargetMsec ? "met" : "MISSED");
    if (window.is_running())
        wait_for(&window, &MainWindowWidget::run_ended, kTransferLimitMsec);
    return 0;
}
