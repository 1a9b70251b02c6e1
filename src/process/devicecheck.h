#ifndef DEVICECHECK_H
#define DEVICECHECK_H

#include "devicerecords.h"
#include "portprobe.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class BoundedProbe;
class Communication;

// What one refresh found, in three lists of the same order: the entries
// "port : version", the boxes' version records and their code records.
struct FoundBoxes
{
    QStringList entries;
    QList<DeviceInfo> ids;
    QList<SnCodeInfo> records;
};

// Device discovery. A refresh (check_K7Q2_devices) probes every serial port
// in turn for a box and keeps, in three lists of the same order, the entry
// "port : version" shown to the operator, the box's version record and its
// serial-number code record; consecutive ports that show the same version
// are taken for one box seen twice. probe_at_once asks every port at the same
// time instead and reports each port for itself. Both block their caller
// while the event loop keeps running, each port at most a probe's deadline;
// no port stays open afterwards but one whose probe hangs. A port
// held by another program, or one this user may not open, is logged and
// passed over, and the scan goes on with the others.
class DeviceCheck : public QObject
{
    Q_OBJECT

public:
    // How long a port may take to give a usable version reply, and again to
    // give its serial-number codes.
    static constexpr int kProbeWindowMsec = 1000;

    explicit DeviceCheck(QObject *parent = nullptr);

    QStringList check_K7Q2_devices();
    // One refresh, its three lists taken together.
    FoundBoxes find_boxes();
    // Ends a refresh under way on this object's thread: the port being asked
    // is let go at once and no other port is asked; what was found so far stays.
    void stop();
    // The version shown to the operator: at most 8 characters from the first
    // "V" on. False when there is no "V" at all.
    static bool format_ver_str(const QString &raw, QString &display);

    QList<DeviceInfo> get_dev_info_list() const;
    QList<SnCodeInfo> get_sn_info_list() const;
    // Ports of the last scan that another program held or this user may not
    // open; they were logged and passed over.
    QList<PortRefusal> get_refused_ports() const { return refused_ports; }

    // Asks one port, on the calling thread, with the probe's own window and
    // queries: about a second when nothing answers. `asking`, when given, is
    // handed the link before the port is asked and null once it is let go.
    static PortProbe probe_port(const QString &port,
                                const std::function<void(Communication *)> &asking = nullptr);
    // Asks every port at the same time, each on a thread of its own with its
    // own event loop, and returns what each answered in the order of `ports`.
    // A scan then takes as long as its slowest port, not the sum of them, and
    // at most a probe's deadline: a port whose probe has not ended by then is
    // named as one that hangs.
    static QList<PortProbe> probe_at_once(const QStringList &ports);

private:
    static QString raw_version_text(const QByteArray &version);
    static bool is_call_in_twin(const QString &port);
    PortProbe probe_within_deadline(const QString &port);
    static bool ask_version(Communication &link, PortProbe &probe);
    static QByteArray ask_codes(Communication &link);
    void record_device(const PortProbe &probe);

    QStringList entries;
    QStringList ports;
    QList<DeviceInfo> device_infos;
    QList<SnCodeInfo> sn_infos;
    QList<PortRefusal> refused_ports;
    bool stopped = false;
    BoundedProbe *asking = nullptr;
};

#endif
