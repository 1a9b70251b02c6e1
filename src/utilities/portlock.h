#ifndef PORTLOCK_H
#define PORTLOCK_H

#include <QString>
#include <QtGlobal>

// A run's hold on a box's port, from its first open to the run's end. An
// upgrade closes its port while the box reboots and opens it again when the
// box is back; the lock on the open device says nothing in between, and a
// second run would take the box over. This lock is a file named after the
// port in a folder every user shares, locked with the operating system's
// file lock, so that it ends with its holder however the holder ends; the
// holder's process id is written into it for the runs it keeps out.
//
// The port is named by the path it was given (its folder resolved), not by
// where a link points: a box's link (or a re-enumerated USB device) points
// to another device after every reboot, while its name stays.
//
// The name alone does not keep a box to one run: another name of the same
// box (a /dev/serial/by-id link beside /dev/ttyUSB0) has another lock. So a
// run also locks the device its port resolves to while it has it open, and
// the box itself, by its model and serial number, once the box has told
// them; a run that reaches the box by any name meets one of these.
class PortLock
{
public:
    enum class Kind { kPortName, kDevice, kBox };

    explicit PortLock(const QString &port);
    // kDevice: the port whose device is locked; kBox: the box's identity
    // (model and serial number) as one text.
    PortLock(Kind kind, const QString &key);
    ~PortLock();
    PortLock(const PortLock &) = delete;
    PortLock &operator=(const PortLock &) = delete;

    // True when the lock is held now (taken by this call or before). False
    // when another holder has it; holder_pid() then names it when known. A
    // place where no lock file can be made locks nothing and gives true.
    bool take();
    void release();
    bool is_held() const { return handle >= 0; }
    // The process that held the lock when take() last failed; 0 when unknown.
    qint64 holder_pid() const { return holder; }
    QString path() const { return file_path; }

    // The lock file of a port.
    static QString lock_path(const QString &port);
    static QString lock_path(Kind kind, const QString &key);
    // The device a port resolves to now (links followed); empty when it is
    // not there.
    static QString device_of(const QString &port);

    // Names a folder of lock files other than the system's.
    static constexpr const char *kLockFolderVariable = "K7Q2_LOCK_FOLDER";

private:
    // The port as the lock names it, and the folder of the lock files: each
    // system its own (one implementation file per system).
    static QString port_path(const QString &port);
    static QString lock_folder();
    int open_lock_file() const;
    void write_own_pid() const;
    qint64 read_holder_pid(int descriptor) const;

    QString file_path;
    qintptr handle = -1;
    qint64 holder = 0;
};

#endif
