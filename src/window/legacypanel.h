#ifndef LEGACYPANEL_H
#define LEGACYPANEL_H

#include "process/communication.h"
#include "process/devicerecords.h"
#include "process/engineresults.h"
#include "window/devicelabels.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class LanguageTexts;
class QWidget;

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;

// What the older panel (page 0 of the window's form) shows: the ports of its
// last refresh with the fields of the chosen box, the upgrade configuration
// picked by hand, and its burn's progress and result, the ends in toasts
// beside the window. The window runs the refresh and the burn; this panel
// only shows them.
class LegacyPanel : public QObject
{
    Q_OBJECT

public:
    // ids and records are the window's lists of the last refresh, whichever
    // panel made it; the chosen port shows the fields of its place in them.
    // The older panel's own widgets, and only those.
    struct Widgets
    {
        QComboBox *ports;
        QLineEdit *config_path;
        QLabel *running_status;
        QProgressBar *progress;
        DeviceLabels::Fields device;
    };

    LegacyPanel(const Widgets &widgets, const LanguageTexts &texts, const QList<DeviceInfo> &ids,
                const QList<SnCodeInfo> &records, QWidget *window);

    // The box chosen in the port list ("port : version"), and the
    // configuration picked for it; empty when none.
    QString port() const;
    QString config_path() const;

    // A refresh ended with these ports: a toast when none answered, then the
    // list and the chosen box's fields.
    void show_ports(const QStringList &ports);
    // After the window's controls are back: the status, and a toast with the
    // number of boxes found.
    void show_refresh_end(int found);
    // The configuration picked in the file dialog (empty: none); false with a
    // toast that says why when it is not an upgrade configuration.
    bool take_config_file(const QString &path);
    void show_burn_progress(int value);
    void show_burn_result(EngineResult result, LinkError cause, int seconds);
    void reset_device_fields();

private:
    void show_chosen_box(int index);
    void show_toast(const QString &text, int msec);

    Widgets parts;
    const LanguageTexts &texts;
    const QList<DeviceInfo> &ids;
    const QList<SnCodeInfo> &records;
    QWidget *window;
    DeviceLabels device_labels;
};

#endif
