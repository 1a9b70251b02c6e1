#ifndef RUNVIEW_H
#define RUNVIEW_H

#include "core/languagetexts.h"
#include "process/upgradeflow.h"
#include "window/sendingpace.h"

#include <QElapsedTimer>

#include <QObject>
#include <QJsonObject>
#include <QString>

#include <functional>

class NoticeLine;
class ProgressAnimation;
class QLabel;
class QProgressBar;

// Shows the visible panel's runs: what a refresh found, and of an upgrade
// its stages and waits on the notice line, its status texts and progress,
// and at a failed end where it stopped, why, and what to do next. It also
// knows what closing the tool would interrupt at each moment of the run.
class RunView : public QObject
{
    Q_OBJECT

public:
    // What closing the tool now would interrupt.
    enum class Phase { kNothing, kTransfer, kBoxUpgrade };

    // The panel's widgets a run is shown on, and only those.
    struct Widgets
    {
        QLabel *device;           // the box the refresh found
        QLabel *device_version;
        QLabel *status;           // the headline
        QLabel *failure_reason;
        QLabel *next_step;
        QLabel *running_status;   // the older panel's status line, kept in step
        QProgressBar *progress;
        QProgressBar *legacy_progress;
    };

    RunView(const Widgets &widgets, NoticeLine *notice_line, const LanguageTexts &texts, QObject *parent = nullptr);

    // What the flow reports goes to the panel from now on.
    void watch(UpgradeFlow *flow);
    // A run without a flow (the older panel's burn) says where it is itself;
    // kNothing once a run is over.
    void set_phase(Phase phase) { run_phase = phase; }
    Phase phase() const { return run_phase; }
    // The headline says where the run stopped; below it the reason with its
    // code and the seconds the run took, and what to do next.
    void show_failed_end(const UpgradeFlow &flow);
    // "before" and "after": the units' versions the run read, as UpgradeFlow keeps them.
    void show_verified_end(int seconds, const QJsonObject &before, const QJsonObject &after);
    // An upgrade starts: the bars at nought, the last end's reason and advice gone.
    void clear_last_end();
    // An upgrade was asked for before a refresh found a box.
    void show_nothing_to_upgrade();
    // The shipped configuration cannot be used; nothing was asked of a box.
    void show_refused_configuration(const QString &problem);
    // While a refresh looks for boxes, the last result is no longer shown.
    void show_looking();
    // The box a refresh found first (an entry "port : version"), or that
    // there is none.
    void show_found(const QStringList &entries);
    // Another language was chosen and the panel's captions were put back to
    // their idle texts: the box found and the last end are shown again in it.
    void show_again();

signals:
    // The run moved into a stretch where closing means something else.
    void phase_changed();

private:
    static Phase phase_of(UpgradeFlow::Stage stage);
    void show_stage(UpgradeFlow::Stage stage);
    void show_burn_progress(BurnStage stage, int value);
    void start_sending(qint64 package_bytes);
    void count_packet();
    QString pace_words() const;
    QString stage_activity(UpgradeFlow::Stage stage) const;
    QString wait_activity(UpgradeFlow::Wait wait) const;
    void show_no_device();
    static QString display_version(const QString &entry);
    void show_box();
    void mark_reason_verified(bool verified);
    void mark_bar_failed(bool failed);
    void announce_end();
    // Shows `words` now, and again whenever the language changes.
    void say(std::function<void()> words);

    Widgets parts;
    NoticeLine *notice_line;
    const LanguageTexts &texts;
    ProgressAnimation *progress;
    Phase run_phase = Phase::kNothing;
    // What the notice line says of the stage the run is in.
    QString stage_words;
    SendingPace pace;
    QElapsedTimer sending_clock;
    qint64 packets = 0;
    bool crawl_told = false;
    // The box the last refresh found ("port : version"), shown until the
    // next refresh; an upgrade does not unplug it.
    QString found_entry;
    // Puts the last status, end or advice on the panel in the loaded language.
    std::function<void()> last_words;
};

#endif
