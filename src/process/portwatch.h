#ifndef PORTWATCH_H
#define PORTWATCH_H

#include <QFileSystemWatcher>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

// Tells when a box's port appears and when it goes away, the moment the
// system does: a box plugged in, unplugged, or gone for its reboot. The
// folders the ports live in (/dev, and the folders of named ports) are
// watched for changes where the system reports them, and looked at
// regularly where it does not (a folder that is not there yet, a system
// without such reports). Nothing is opened: only the ports' presence is
// looked at, so watching costs a box nothing.
class PortWatch : public QObject
{
    Q_OBJECT

public:
    // named_ports: the ports to watch; empty: every port the system lists,
    // which may come and go.
    explicit PortWatch(const QStringList &named_ports, QObject *parent = nullptr);

    // Takes in the ports present now (no signal for them) and starts watching.
    void start();
    bool is_present(const QString &port) const { return present.contains(port); }
    QStringList present_ports() const;

    // How often ports are looked at where the system does not report changes.
    static constexpr int kPollMsec = 500;

signals:
    void port_appeared(const QString &port);
    void port_vanished(const QString &port);

private:
    void look();
    void watch_folders();
    QSet<QString> ports_now() const;
    static QString path_of(const QString &port);

    QStringList named;
    QFileSystemWatcher watcher;
    QTimer poll;
    QTimer settle;
    QSet<QString> present;
};

#endif
