#ifndef WINDOWMODES_H
#define WINDOWMODES_H

#include "station/stationsettings.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

class MainWindowWidget;
class StationWindow;

// Which window the program shows: the single-box panel, or the station of a
// production line (`--station`, or [station] start=1 / locked=1 in the
// settings file), and the way between them. A locked station has no way
// back to the panel.
class WindowModes : public QObject
{
    Q_OBJECT

public:
    explicit WindowModes(const QStringList &arguments, QObject *parent = nullptr);
    ~WindowModes() override;

    void show_first();
    void show_station();
    void show_panel();

    StationWindow *station_window() const;
    MainWindowWidget *panel_window() const;
    // k7q2tool beside this program, which upgrades each box of the station.
    static QString worker_program();

private:
    StationSettings settings;
    QPointer<MainWindowWidget> panel;
    QPointer<StationWindow> station;
};

#endif
