#include "portopentrial.h"

#include <QHash>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

struct Trial
{
    bool returned = false;
};

// Shared by the callers and the trials' own threads. Never destroyed: a
// trial that hangs may still end while the program exits.
struct Trials
{
    std::mutex lock;
    std::condition_variable changed;
    // The trials given up on, by port, until their open returns.
    QHash<QString, std::shared_ptr<Trial>> hanging;
};

Trials &trials()
{
    static Trials *const all = new Trials;
    return *all;
}

}

PortOpenTrial::Outcome PortOpenTrial::try_open(const QString &port_name, int deadline_msec)
{
    Trials &all = trials();
    std::unique_lock<std::mutex> held(all.lock);
    if (all.hanging.contains(port_name))
        return kHangs;
    const auto trial = std::make_shared<Trial>();
    std::thread([port_name, trial] {
        open_and_close(port_name);
        Trials &all = trials();
        const std::lock_guard<std::mutex> done(all.lock);
        trial->returned = true;
        if (all.hanging.value(port_name) == trial)
            all.hanging.remove(port_name);
        all.changed.notify_all();
    }).detach();
    if (all.changed.wait_for(held, std::chrono::milliseconds(deadline_msec), [&trial] { return trial->returned; }))
        return kReturned;
    all.hanging.insert(port_name, trial);
    return kHangs;
}
