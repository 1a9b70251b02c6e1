#ifndef BOUNDEDPROBE_H
#define BOUNDEDPROBE_H

#include "portprobe.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>

// One port's whole probe (open, the version question, close) with a
// deadline. Some ports open at once and then never return from a write or
// a close (a built-in port under an emulated system, a bridge that stopped
// answering); whoever made that call would wait with it for good. The probe
// runs on a detached thread of its own that owns everything it touches, so
// nothing of the rest of the program has to wait for it or outlive it, not
// even at exit. ended() comes on this object's thread, once: with the answer,
// or at the deadline with the port named as one that hangs, the probe then
// left to end on its own. An object destroyed before either says nothing.
class BoundedProbe : public QObject
{
    Q_OBJECT

public:
    explicit BoundedProbe(const QString &port, QObject *parent = nullptr);
    ~BoundedProbe() override;

    void start();
    // Lets go of the port being asked at once; ended() follows when the
    // probe has let it go.
    void stop();
    // How long a probe may take before it is given up: the open's own
    // deadline, both question windows and a margin.
    static int deadline_msec();

signals:
    void ended(const PortProbe &probe);

private:
    struct Shared;

    Q_INVOKABLE void collect();
    void finish(const PortProbe &probe);
    void give_up();

    QString port_name;
    std::shared_ptr<Shared> shared;
    QTimer deadline;
    bool over = false;
};

#endif
