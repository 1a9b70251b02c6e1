#include "window/windowmodes.h"

#include "window/mainwindowwidget.h"
#include "window/stationwindow.h"

#include <QCoreApplication>
#include <QStandardPaths>

WindowModes::WindowModes(const QStringList &arguments, QObject *parent)
    : QObject(parent), settings(StationSettings::load(arguments))
{
}

WindowModes::~WindowModes()
{
    delete station;
    delete panel;
}

StationWindow *WindowModes::station_window() const
{
    return station;
}

MainWindowWidget *WindowModes::panel_window() const
{
    return panel;
}

void WindowModes::show_first()
{
    if (settings.start)
        show_station();
    else
        show_panel();
}

void WindowModes::show_station()
{
    if (panel)
        panel->hide();
    if (!station) {
        StationBoard::Options options;
        options.worker_program = worker_program();
        options.records_folder = settings.records_folder;
        // Only a line's station PC (start=1, locked=1 or --station) upgrades
        // every box at once; reached from the panel, the station waits for Start.
        options.start_on_button = settings.start_on_button || !settings.start;
        options.named_ports = settings.named_ports;
        options.slot_limit = settings.slot_limit;
        station = new StationWindow(settings, options);
        station->setAttribute(Qt::WA_DeleteOnClose);
        connect(station, &StationWindow::single_box_asked, this, [this] {
            // The station closes as the operator closes it (asking while boxes
            // upgrade); the panel comes once it has gone.
            connect(station, &QObject::destroyed, this, &WindowModes::show_panel);
            station->close();
        });
    }
    station->show();
}

void WindowModes::show_panel()
{
    if (settings.locked)
        return;
    if (!panel) {
        panel = new MainWindowWidget;
        connect(panel, &MainWindowWidget::station_asked, this, &WindowModes::show_station);
    }
    panel->show();
}

QString WindowModes::worker_program()
{
    const QString folder = QCoreApplication::applicationDirPath();
    const QString found = QStandardPaths::findExecutable(QStringLiteral("k7q2tool"), {folder});
    return found.isEmpty() ? folder + QStringLiteral("/k7q2tool") : found;
}
