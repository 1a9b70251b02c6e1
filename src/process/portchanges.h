#ifndef PORTCHANGES_H
#define PORTCHANGES_H

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

// The system's own reports that serial ports may have come or gone, which
// each system gives its own way (one implementation file per system): on
// Linux, change reports on the folders the ports live in (/dev, and the
// folders of named ports); on Windows, the device notifications a
// message-only window receives. A report says only that something changed;
// PortWatch then looks which ports are there.
class PortChanges : public QObject
{
    Q_OBJECT

public:
    // named_ports: the ports a station names; empty: every port the system lists.
    explicit PortChanges(const QStringList &named_ports, QObject *parent = nullptr);
    ~PortChanges() override;

    // Asks the system for its reports; true when every change will be
    // reported, false while some cannot be (asked again after each look).
    bool listen();
    // What the system does not report, for the log.
    QStringList unreported() const;
    // Which of the ports a station names are there now (nothing is opened).
    static QSet<QString> present(const QStringList &named_ports);

    // How often the ports are looked at while the system reports every
    // change, for a report that never comes (0: never).
    static const int kBackstopMsec;

signals:
    void changed();

private:
    struct Native;
    std::unique_ptr<Native> native;
};

#endif
