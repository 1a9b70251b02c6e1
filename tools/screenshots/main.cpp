// k7q2-screenshots: opens the window on a real display with a simulated box
// attached and saves pictures of it at start, after a refresh, during an
// upgrade, at the verified end, with a toast open and at the end of an upgrade
// the box reports as failed. Run it from a copy of
// the installation folder (it selects languages, which the settings file
// remembers); scripts/screenshots.sh does that under Xvfb.

#include "boxsimulator.h"
#include "mainwindowwidget.h"
#include "utilities/uart.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <cstdio>

namespace {

constexpr int kSettleMsec = 700;
constexpr int kLookEveryMsec = 100;
// The upgrade picture is taken once the bar is past this point.
constexpr int kUpgradeShotProgress = 300;
// The failed upgrade pictured: the box ends its own upgrade with this code.
constexpr int kShownFailureCode = 7;

void settle(int msec = kSettleMsec)
{
    QEventLoop loop;
    QTimer::singleShot(msec, &loop, &QEventLoop::quit);
    loop.exec();
}

class Camera
{
public:
    Camera(QWidget &window, const QString &folder, const QString &prefix)
        : window(window), folder(folder), prefix(prefix)
    {
    }

    bool shoot(const QString &name)
    {
        QApplication::processEvents();
        // The root window, so that toasts above the window are in the picture.
        const QPixmap picture =
            window.screen()->grabWindow(0, window.x(), window.y(), window.width(), window.height());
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
};

// Runs `action` (which blocks in its own event loops) and takes a picture from
// inside it as soon as `ready` holds.
bool shoot_during(Camera &camera, const QString &name, const std::function<bool()> &ready,
                  const std::function<void()> &action)
{
    bool taken = false;
    bool saved = false;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (taken || !ready())
            return;
        taken = true;
        saved = camera.shoot(name);
    });
    look.start(kLookEveryMsec);
    action();
    return taken && saved;
}

}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(pic);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER LANGUAGE_INDEX\n", argv[0]);
        return 2;
    }
    const QString folder = arguments.at(1);
    const int language = arguments.at(2).toInt();

    BoxSimulator box(QDir::current().filePath("box-link"));
    if (!box.start()) {
        std::fprintf(stderr, "box simulator: %s\n", qPrintable(box.error_text()));
        return 1;
    }
    Uart::set_named_ports({box.link_path()});

    MainWindowWidget window;
    window.move(40, 40);
    window.findChild<QComboBox *>("cb_panel_lang_select")->setCurrentIndex(language);
    window.show();
    settle(1200);

    Camera camera(window, folder, QString("lang%1-").arg(language));
    auto *refresh = window.findChild<QPushButton *>("btn_new_refresh");
    auto *upgrade = window.findChild<QPushButton *>("btn_new_start_upg");
    auto *bar = window.findChild<QProgressBar *>("pb_new_progress");
    bool ok = camera.shoot("1-start");

    refresh->click();
    settle();
    ok = camera.shoot("2-refreshed") && ok;

    ok = shoot_during(camera, "3-upgrading", [bar] { return bar->value() > kUpgradeShotProgress; },
                      [upgrade] { upgrade->click(); })
         && ok;
    settle();
    ok = camera.shoot("4-verified") && ok;

    // The older panel's refresh reports through a toast that closes itself.
    int toast_looks = 0;
    const auto toast_drawn = [&toast_looks] {
        toast_looks = QApplication::activeModalWidget() ? toast_looks + 1 : 0;
        return toast_looks > 3;
    };
    ok = shoot_during(camera, "5-toast", toast_drawn, [&window] { window.on_btn_refresh_device_clicked(); }) && ok;

    BoxFaults faults;
    faults.fail_code = kShownFailureCode;
    box.set_faults(faults);
    refresh->click();
    settle();
    upgrade->click();
    settle();
    ok = camera.shoot("6-failed") && ok;
    return ok ? 0 : 1;
}
