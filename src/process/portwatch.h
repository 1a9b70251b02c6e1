#ifndef PORTWATCH_H
#define PORTWATCH_H

#include "portchanges.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

// Tells when a box's port appears and when it goes away, the moment the
// system does: a box plugged in, unplugged, or gone for its reboot. The
// system's own change reports (PortChanges) have the ports looked at; where
// it gives none, they are looked at regularly. Nothing is opened: only the
// ports' presence is looked at, so watching costs a box nothing.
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
    void listen();
    QSet<QString> ports_now() const;

    QStringList named;
    PortChanges changes;
    bool reported = false;
    QTimer poll;
    QTimer settle;
    QSet<QString> present;
};

#endif
