#ifndef PSEUDOTERMINAL_H
#define PSEUDOTERMINAL_H

#include <QByteArray>
#include <QObject>
#include <QString>

class QSocketNotifier;

// The box's end of a serial line: the master side of a pseudo-terminal, with
// a symbolic link at a chosen path that points to the slave device, so the
// tool opens the link as it would open a USB serial port.
class PseudoTerminal : public QObject
{
    Q_OBJECT

public:
    explicit PseudoTerminal(QObject *parent = nullptr);
    ~PseudoTerminal() override;

    bool open(const QString &link_path);
    // Hangs up: whoever holds the slave open sees the line drop.
    void close();
    bool is_open() const;
    QString device_path() const;
    QString error_text() const;

    // Never blocks: what the terminal cannot take now is written when it can.
    void write(const QByteArray &bytes);
    // Bytes written to the tool that it has not read yet.
    int unread_by_peer() const;

signals:
    void bytes_arrived(const QByteArray &bytes);

private:
    bool open_master();
    bool open_own_slave();
    bool place_link();
    void watch_master();
    bool fail(const QString &what);
    void read_available();
    void write_pending();

    int master = -1;
    // Held open for the terminal's whole life: without it the master's reads
    // fail whenever the tool closes its port.
    int own_slave = -1;
    QString device;
    QString link;
    QString last_error;
    QByteArray pending;
    QSocketNotifier *read_notifier = nullptr;
    QSocketNotifier *write_notifier = nullptr;
};

#endif
