// k7q2-screenshots: opens the window on a real display with a simulated box
// attached and saves pictures of it in one language: at start, after a
// refresh, during the transfer, while the upgrade waits for the box, with the
// question before closing open, at the verified end, with the direct burn
// dialog open, after upgrades that failed at three different stages, with the
// help open, with a message box open and with the language choice open. Run it from a copy of the installation folder (it selects
// languages, which the settings file remembers); scripts/screenshots.sh does
// that under Xvfb, for several screens.
//
//   k7q2-screenshots OUTPUT_FOLDER LANGUAGE_INDEX [PREFIX] [--whole-screen]
//   k7q2-screenshots OUTPUT_FOLDER LANGUAGE_INDEX [PREFIX] --station K7Q2TOOL
// With --station it takes the station window's picture instead (station.h).

#include "boxsimulator.h"
#include "window/burnfiledialog.h"
#include "window/closequestion.h"
#include "window/mainwindowwidget.h"
#include "station.h"
#include "utilities/uart.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <functional>
#include <utility>
#include <memory>

namespace {

constexpr int kSettleMsec = 700;
constexpr int kLookEveryMsec = 100;
// A dialog is in the picture once it has been seen this many looks in a row.
constexpr int kDrawnLooks = 3;
// The transfer's picture is taken once the bar is past this point.
constexpr int kTransferShotProgress = 300;
constexpr int kTransferEnd = 500;
// The wait's picture is taken this long after the box went away to reboot.
constexpr int kWaitShotMsec = 2500;
// The box's own upgrade takes long enough to ask the question in it.
constexpr int kBoxUpgradingReplies = 12;
// The transfer waits this long for its picture to be drawn.
constexpr int kTransferDrawMsec = 300;
// The failure the box reports at the end of its own upgrade, for the failed picture.
constexpr int kBoxFailureCode = 7;
// The longest the pictures of what an action opened wait for it after it returned.
constexpr int kStepsBoundMsec = 30000;

void settle(int msec = kSettleMsec)
{
    QEventLoop loop;
    QTimer::singleShot(msec, &loop, &QEventLoop::quit);
    loop.exec();
}

// Waits until the refresh, upgrade or burn the window runs on its own
// thread has ended and the window shows its end.
void finish_run(MainWindowWidget &window)
{
    if (!window.is_running())
        return;
    QEventLoop loop;
    QObject::connect(&window, &MainWindowWidget::run_ended, &loop, &QEventLoop::quit);
    loop.exec();
}

class Camera
{
public:
    Camera(QWidget &window, const QString &folder, const QString &prefix, bool whole_screen)
        : window(window), folder(folder), prefix(prefix), whole_screen(whole_screen)
    {
    }

    bool shoot(const QString &name)
    {
        QApplication::processEvents();
        // The root window, so that dialogs above the window are in the picture.
        QScreen *screen = window.screen();
        const QRect area = whole_screen ? screen->geometry() : window.frameGeometry();
        const QPixmap picture = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
        const QString path = QDir(folder).filePath(prefix + name + ".png");
        if (picture.save(path))
            return true;
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }

private:
    QWidget &window;
    QString folder;
    QString prefix;
    bool whole_screen;
};

// One picture taken while an action runs: when `ready` holds, the picture is
// taken (unless the step has no name) and `then` runs.
struct Step
{
    QString name;
    std::function<bool()> ready;
    std::function<void()> then = [] {};
};

// Runs `action` and takes the steps' pictures meanwhile, in order, also after
// it returned: the dialogs it opens are shown with open() and go on after it,
// for at most kStepsBoundMsec. True when every step was taken and saved.
bool shoot_during(Camera &camera, const QList<Step> &steps, const std::function<void()> &action)
{
    int next = 0;
    bool saved = true;
    QEventLoop all_taken;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (next >= steps.size() || !steps.at(next).ready())
            return;
        const Step &step = steps.at(next++);
        if (!step.name.isEmpty())
            saved = camera.shoot(step.name) && saved;
        step.then();
        if (next == steps.size())
            all_taken.quit();
    });
    look.start(kLookEveryMsec);
    action();
    if (next < steps.size()) {
        QTimer::singleShot(kStepsBoundMsec, &all_taken, &QEventLoop::quit);
        all_taken.exec();
    }
    if (next < steps.size())
        std::fprintf(stderr, "picture %s was not taken\n", qPrintable(steps.at(next).name));
    return next == steps.size() && saved;
}

// True once a dialog of type T has been the active modal widget for a few looks.
template <typename T>
std::function<bool()> drawn_dialog()
{
    auto looks = std::make_shared<int>(0);
    return [looks] {
        *looks = qobject_cast<T *>(QApplication::activeModalWidget()) ? *looks + 1 : 0;
        return *looks >= kDrawnLooks;
    };
}

template <typename T>
T *modal()
{
    return qobject_cast<T *>(QApplication::activeModalWidget());
}

void click(QWidget *form, const char *button)
{
    if (QPushButton *found = form ? form->findChild<QPushButton *>(button) : nullptr)
        found->click();
}

QString built_package()
{
    QDirIterator it(QStringLiteral("internal_upg"), {QStringLiteral("*.img")}, QDir::Files,
                    QDirIterator::Subdirectories);
    return it.hasNext() ? QFileInfo(it.next()).absoluteFilePath() : QString();
}

BoxFaults failing_box_upgrade()
{
    BoxFaults faults;
    faults.fail_code = kBoxFailureCode;
    return faults;
}

// The box holds the package by now, so it is told to burn that one.
BoxFaults failing_transfer()
{
    BoxFaults faults;
    faults.refuse_chip_type = faults.refuse_burn_order = true;
    return faults;
}

BoxFaults failing_versions()
{
    BoxFaults faults;
    faults.wrong_versions_after_upgrade = true;
    return faults;
}

// The window's pictures, in the order an operator meets them; each step
// leaves the window as the next one expects it.
class WindowPictures
{
public:
    WindowPictures(MainWindowWidget &window, BoxSimulator &box, Camera &camera)
        : window(window),
          box(box),
          camera(camera),
          refresh(window.findChild<QPushButton *>("btn_new_refresh")),
          upgrade(window.findChild<QPushButton *>("btn_new_start_upg")),
          bar(window.findChild<QProgressBar *>("pb_new_progress"))
    {
    }

    // True when every picture was taken and saved.
    bool take()
    {
        ok = camera.shoot("01-start");
        refresh->click();
        finish_run(window);
        settle();
        ok = camera.shoot("02-refreshed") && ok;
        shoot_upgrade();
        shoot_direct_burn();
        shoot_failures();
        shoot_help_and_toast();
        shoot_language_choice();
        return ok;
    }

private:
    void shoot_upgrade()
    {
        shoot_transfer_when_it_runs();
        QElapsedTimer since_reboot;
        const QList<Step> upgrade_steps = {
            {"04-waiting",
             [&] {
                 if (box.reboot_count() == 0)
                     return false;
                 if (!since_reboot.isValid())
                     since_reboot.start();
                 return since_reboot.elapsed() > kWaitShotMsec;
             }},
            // While the box upgrades, the operator tries to close the tool ...
            {QString(), [this] { return bar->value() > kTransferEnd; },
             [this] { click(&window, "btn_close_window"); }},
            // ... and is asked first, then keeps it running.
            {"05-close-question", drawn_dialog<CloseQuestion>(),
             [] { click(modal<CloseQuestion>(), "btn_keep_running"); }},
        };
        ok = shoot_during(camera, upgrade_steps,
                          [this] {
                              upgrade->click();
                              finish_run(window);
                          })
             && transfer_shot && ok;
        settle();
        ok = camera.shoot("06-verified") && ok;
    }

    // The transfer is too quick to look for: its picture is taken from the
    // bar's own signal, while the transfer waits.
    void shoot_transfer_when_it_runs()
    {
        QObject::connect(bar, &QProgressBar::valueChanged, [this](int value) {
            if (transfer_shot || value <= kTransferShotProgress || value >= kTransferEnd)
                return;
            transfer_shot = true;
            settle(kTransferDrawMsec);
            ok = camera.shoot("03-transfer") && ok;
        });
    }

    void shoot_direct_burn()
    {
        refresh->click();
        finish_run(window);
        settle();
        const QList<Step> burn_steps = {
            {QString(), [] { return modal<BurnFileDialog>() != nullptr; },
             [] {
                 if (auto *dialog = modal<BurnFileDialog>())
                     dialog->findChild<QLineEdit *>("lineEdit")->setText(built_package());
             }},
            {"07-direct-burn", drawn_dialog<BurnFileDialog>(),
             [] { click(modal<BurnFileDialog>(), "btn_close_dialog"); }},
        };
        ok = shoot_during(camera, burn_steps, [this] { window.on_btn_direct_burn_clicked(); }) && ok;
    }

    // A failed end names its stage: the box's own upgrade, the transfer and
    // the check of the versions.
    void shoot_failures()
    {
        const QList<std::pair<QString, BoxFaults>> failures = {
            {"08-failed", failing_box_upgrade()},
            {"08-failed-transfer", failing_transfer()},
            {"08-failed-versions", failing_versions()},
        };
        for (const auto &failure : failures) {
            box.set_faults(failure.second);
            refresh->click();
            finish_run(window);
            upgrade->click();
            finish_run(window);
            settle();
            ok = camera.shoot(failure.first) && ok;
        }
        box.set_faults(BoxFaults());
    }

    void shoot_help_and_toast()
    {
        const QList<Step> help_steps = {
            {"09-help", drawn_dialog<QDialog>(), [] { click(QApplication::activeModalWidget(), "pushButton"); }},
        };
        ok = shoot_during(camera, help_steps, [this] { window.on_btn_new_help_clicked(); }) && ok;

        // The older panel's refresh reports through a message box that closes itself.
        ok = shoot_during(camera, {{"10-toast", drawn_dialog<QDialog>()}},
                          [this] {
                              window.on_btn_refresh_device_clicked();
                              finish_run(window);
                          })
             && ok;
    }

    void shoot_language_choice()
    {
        auto *languages = window.findChild<QComboBox *>("cb_panel_lang_select");
        languages->showPopup();
        settle();
        ok = camera.shoot("11-language-choice") && ok;
        languages->hidePopup();
    }

    MainWindowWidget &window;
    BoxSimulator &box;
    Camera &camera;
    QPushButton *refresh;
    QPushButton *upgrade;
    QProgressBar *bar;
    bool transfer_shot = false;
    bool ok = true;
};

// What the command line asks for; `valid` is false when it cannot be run.
struct PictureRequest
{
    bool valid = false;
    bool whole_screen = false;
    bool station = false;
    QString station_worker;
    QString folder;
    int language = 0;
    QString prefix;
};

PictureRequest request_from(QStringList arguments)
{
    PictureRequest request;
    request.whole_screen = arguments.removeAll(QStringLiteral("--whole-screen")) > 0;
    const int station_at = arguments.indexOf(QStringLiteral("--station"));
    request.station = station_at > 0;
    request.station_worker = request.station ? arguments.value(station_at + 1) : QString();
    if (request.station)
        arguments = arguments.mid(0, station_at);
    if (arguments.size() != 3 && arguments.size() != 4)
        return request;
    request.valid = true;
    request.folder = arguments.at(1);
    request.language = arguments.at(2).toInt();
    request.prefix = arguments.value(3);
    return request;
}

int take_window_pictures(const PictureRequest &request)
{
    BoxSimulator box(QDir::current().filePath("box-link"));
    BoxUpgradePlan plan;
    plan.upgrading_replies = kBoxUpgradingReplies;
    box.set_upgrade_plan(plan);
    if (!box.start()) {
        std::fprintf(stderr, "box simulator: %s\n", qPrintable(box.error_text()));
        return 1;
    }
    Uart::set_named_ports({box.link_path()});

    MainWindowWidget window;
    window.move(40, 40);
    window.findChild<QComboBox *>("cb_panel_lang_select")->setCurrentIndex(request.language);
    window.show();
    settle(1200);

    Camera camera(window, request.folder, request.prefix + QString("lang%1-").arg(request.language),
                  request.whole_screen);
    return WindowPictures(window, box, camera).take() ? 0 : 1;
}

}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(pic);
    const PictureRequest request = request_from(QCoreApplication::arguments());
    if (!request.valid) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER LANGUAGE_INDEX [PREFIX] [--whole-screen]\n", argv[0]);
        return 2;
    }
    if (request.station)
        return take_station_pictures(request.folder, request.language, request.prefix, request.station_worker);
    return take_window_pictures(request);
}
