#ifndef RUNCONTEXT_H
#define RUNCONTEXT_H

#include "process/communication.h"
#include "process/engineresults.h"
#include "process/runtimings.h"
#include "utilities/portrefusal.h"

#include <QString>

#include <functional>
#include <memory>

class Configs;
class QSettings;

// What one run hands its phases: the link to the box, the box's version
// text, the upgrade configuration of the chosen process type, the run's
// pauses and bounds, and where the transfer's progress lands on the 0..1000
// scale. The phases keep their own
// state; this is all they share.
class RunContext
{
public:
    using ProgressHandler = std::function<void(BurnStage stage, int value)>;

    // com_info is a device entry "port : version"; an empty one gives a run
    // without a link or a configuration.
    RunContext(const QString &com_info, const QString &upg_ini_path, ProcessType type);
    ~RunContext();
    RunContext(const RunContext &) = delete;
    RunContext &operator=(const RunContext &) = delete;

    // The link; null without a port.
    Communication *link() const { return link_to_box.get(); }
    bool has_link() const { return link_to_box != nullptr; }
    // Whether the port is refused (held or forbidden); logs why when it is.
    bool port_refused() const;
    PortRefusal port_refusal() const;
    QString port_error_text() const;
    // Waits while events are handled; ends at once once the link is stopped.
    void pause(int msec) const;
    bool is_stopped() const { return link_to_box && link_to_box->is_stopped(); }
    // Asks with a frame of no payload after dropping whatever the box sent
    // before. Needs a link.
    LinkReply ask_afresh(quint8 cmd, int timeout_msec) const;
    QString box_version_text() const { return box_version; }
    const RunTimings &timings() const { return run_timings; }
    void set_timings(const RunTimings &chosen) { run_timings = chosen; }

    bool has_configuration() const { return settings != nullptr; }
    // A value of the configuration's upgrade group; empty without one.
    QString upgrade_value(const QString &key) const;
    // The folder of the configuration packed from, and of the normal one.
    QString configuration_folder() const { return upg_dir; }
    QString normal_folder() const { return normal_upg_dir; }
    // A unit code's pair text from the installation's settings.
    QString sn_pair_by_code(quint8 code, int table) const;
    ProcessType process_type() const { return type; }
    ProcessTypeSetting set_process_type(ProcessType chosen, const QString &upg_ini, const QString &special_ini);

    // The transfer's progress on the scale; `unmapped` gets it before the
    // process type's offset.
    int transfer_progress(qint64 sent, qint64 total, int *unmapped) const;
    float progress_offset() const { return offset; }
    void set_progress_handler(ProgressHandler handler) { progress_handler = std::move(handler); }
    void report_progress(BurnStage stage, int value) const;

private:
    void open_upgrade_settings(const QString &path);
    // The configuration the process type packs from, and its stretch of
    // the scale; false for an unknown type.
    bool take_progress_stretch(ProcessType chosen);

    std::unique_ptr<Communication> link_to_box;
    QString box_version;
    QString upg_dir;
    QString normal_upg_dir;
    std::unique_ptr<QSettings> settings;
    Configs *configs = nullptr;
    ProcessType type;
    RunTimings run_timings;
    // Until a process type is chosen a transfer fills the whole scale.
    float scale = 1.0f;
    float offset = 0.0f;
    ProgressHandler progress_handler;
};

#endif
