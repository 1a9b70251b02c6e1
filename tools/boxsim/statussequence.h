#ifndef STATUSSEQUENCE_H
#define STATUSSEQUENCE_H

#include "process/protocol.h"

#include <QtGlobal>

// What the box answers to status queries (0xF2) while it upgrades its units
// after a reboot: "waiting" for a few replies, then "upgrading" with a rising
// percentage, then the end: 19 for success or a failure code. Each query
// moves it on by one reply, so a test sees every stage however fast it asks.
class StatusSequence
{
public:
    struct Reply
    {
        quint8 code = Protocol::BoxStatus::kReady;
        quint8 percent = 0;
        bool ends_upgrade = false;  // the first reply that carries the end
    };

    void begin(int waiting_replies, int upgrading_replies, quint8 end_code);
    // Nothing to upgrade: "waiting" from now on.
    void settle();
    Reply next();
    Reply peek() const;

private:
    Reply reply_at(int index) const;

    bool running = false;
    int waiting = 0;
    int upgrading = 0;
    quint8 end_code = Protocol::BoxStatus::kUpgradeDone;
    int replies = 0;
};

#endif
