#ifndef DEVICEUPGRADE_H
#define DEVICEUPGRADE_H

#include "package/upgradepackagepacker.h"
#include "process/communication.h"
#include "process/devicerecords.h"
#include "process/protocol.h"
#include "utilities/portrefusal.h"
#include "utilities/timeout.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class Configs;
class QSettings;

// One upgrade run against one box. The engine owns the box's port and the link
// over it, packs the firmware named by the upgrade configuration, streams the
// package to the box, follows the box while it upgrades its units and checks
// the versions the units report afterwards. Every wait processes events, so the
// window keeps drawing and burn_progress reaches its handlers during a run.
// start_device_upgrade, start_stored_package_burn and send_data_to_box answer
// with a Result; engine_result_text (resulttext.h) gives its operator text.
class DeviceUpgrade : public QObject
{
    Q_OBJECT

public:
    // Process types: which configuration is packed and which stretch of the
    // 0..1000 progress scale the transfer fills.
    enum ProcessType {
        kSpecialFirstStage = 1,   // a box that cannot report its status gets new firmware first
        kSpecialSecondStage = 2,  // the normal upgrade after that first stage
        kNormalUpgrade = 3,
    };

    // Results of a run or a transfer: 0, or -k where k picks the operator's text.
    enum Result {
        kSucceeded = 0,
        kConfigurationUnreadable = -1,
        kPackageNotBuilt = -2,
        kBoxTimedOut = -3,
        kNoPort = -4,
        kChipTypeRefused = -5,
        kFileNameSizeRefused = -6,
        // Missing, unreadable, empty, or 16 MiB and more: refused before
        // anything is sent.
        kFileRefused = -7,
        kImageMissing = -8,
        kStoredPackageNotBurnt = -10,
    };

    // Results of refresh_box_upgrade_status.
    enum FollowResult { kFollowSucceeded = 0, kFollowTimedOut = 1, kFollowFailed = 2 };

    // Results of opening the box's port (again).
    enum class PortOpening { kOpened = 0, kFailed = 1, kNoPort = 2 };

    // com_info is a device entry "port : version"; an empty one gives an engine
    // without a port whose operations fail cleanly.
    DeviceUpgrade(const QString &com_info, const QString &upg_ini_path, int process_type = kNormalUpgrade,
                  QObject *parent = nullptr);
    ~DeviceUpgrade() override;

    int start_device_upgrade();
    int start_stored_package_burn();
    // Waits while events are handled; ends at once once the run is stopped.
    void delay_msec(int msec);
    // Stops the run where it stands: the port closes, the wait under way
    // ends, and every later step fails at once. Safe to call from a handler
    // that runs inside one of the engine's waits.
    void stop();
    bool is_stopped() const;

    // The packing command and the configuration's box version.
    // The packing command as its list of arguments.
    QStringList get_upg_cmd();
    QString get_ini_box_ver();

    // The transfer of one file to the box.
    int run_pack_pkg(const QStringList &cmd);
    bool init_upg_file_frame_list(const QString &path);
    int send_data_to_box(const QString &path);

    // Supervision of the box's own upgrade.
    // The box's status code (Protocol::BoxStatus), kNoAnswer when no reply came in time.
    int get_box_status_now(int timeout_ms);
    static Protocol::StatusClass classify_box_status(int code);
    // Follows the box until it ends its upgrade, for at most its own limit
    // or max_msec, whichever is shorter.
    int refresh_box_upgrade_status(int max_msec = Protocol::kFollowTimeoutMsec);
    int check_status_support();
    int set_upg_process_type(int type, const QString &upg_ini, const QString &special_ini);
    PortOpening attempt_open_comport();
    PortOpening reopen_comport_after(int msec);
    // Why the box's port is not open, when another program holds it or this
    // user may not open it; such a port is not waited on: a run or a
    // transfer on it ends with kNoPort at once.
    PortRefusal port_refusal() const;
    // The port's own words for its last failure; empty when nothing failed.
    QString port_error_text() const;
    // Why the last run built no package, when an image or the package
    // folder's lock stopped it: the file or the lock and what is wrong.
    QString package_problem_text() const { return package_problem; }
    // The last status code this engine saw while following its box.
    int last_box_status() const { return last_status_seen; }

    // What the box reports about its units.
    bool get_and_check_sn_code();
    bool is_need_to_send_package(const PackageVersions &built);
    // One of UnitChecks::CheckResult.
    int check_upg_succeed_by_sn();

    // Read-only views for the window and the tests.
    QString firm_type() const { return box_firm_type; }
    int process_type() const { return upg_process_type; }
    const UpgradePackagePacker &package_builder() const { return packer; }
    QString package_path() { return packer.get_pkg_path(); }
    // The folder the configuration's packages are written to.
    QString package_folder() const;
    const QList<QByteArray> &file_pieces() const { return frame_list; }
    int total_size() const { return upg_total_size; }
    // The serial-number code reply the success check read last: the unit
    // versions the box reported after its upgrade (empty until it read one).
    QByteArray reported_sn_reply() const { return checked_sn_reply; }

    // The status texts of burn_progress: the transfer's progress, the box's
    // own upgrade with its progress, and the box's failure with its code.
    static const QString kBurnProgressStatus;
    static const QString kUpgradingStatus;
    static const QString kUpgradeFailedStatus;
    // Whether a burn_progress status carries the box's failure code rather
    // than progress.
    static bool is_failure_status(const QString &status);

signals:
    void burn_progress(QString status, int values);
    // A package was packed at path and is about to be read for the box;
    // the folder's package lock is still held, so the file is this run's.
    void package_packed(const QString &path);

private:
    bool has_link() const;
    bool port_refused() const;
    QString upgrade_value(const QString &key) const;
    void open_upgrade_settings(const QString &path);
    // Asks with a frame of no payload after dropping whatever the box sent
    // before.
    LinkReply ask_afresh(quint8 cmd, int timeout_msec);
    LinkReply ask_status(int timeout_msec, int resend_every_msec);
    QByteArray name_size_payload(const QString &path);
    bool send_headers(const QByteArray &name_size, int &result);
    void log_header_failure(const char *what, const LinkReply &reply);
    bool take_prepared_pieces(const QString &path);
    static QString package_folder_of(const QStringList &cmd);
    int transfer_progress(qint64 sent, qint64 total, int *unmapped) const;
    int send_packets();
    LinkReply send_packet(int number, const QByteArray &piece);
    int pack_for_the_box(const QStringList &cmd);
    bool wait_until_box_answers();
    int deliver_package();

    std::unique_ptr<Communication> link;
    QString box_version_text;
    QString upg_dir;
    QString normal_upg_dir;
    QSettings *upg_settings = nullptr;
    Configs *configs = nullptr;
    qint16 tx1_code = 0;
    qint16 tx2_code = 0;
    qint16 rx_code = 0;
    qint16 box_code = 0;
    UpgradePackagePacker packer;
    int upg_total_size = 0;
    QString box_firm_type;
    QList<QByteArray> frame_list;
    // The file frame_list was cut from, until a transfer takes the pieces.
    QString prepared_path;
    // The file frame_list was cut from, as long as the pieces are kept.
    QString pieces_path;
    SnCodeInfo sn_record {};
    QByteArray checked_sn_reply;
    int upg_process_type = kNormalUpgrade;
    QMap<QString, QString> ver_map;
    int last_status_seen = 0;
    QString package_problem;
    // Until a process type is chosen a transfer fills the whole scale.
    float progress_scale = 1.0f;
    float progress_offset = 0.0f;
};

// Whether a box of this version text can answer the serial-number code query.
bool is_sn_query_supported(const QString &box_version_text);

#endif
