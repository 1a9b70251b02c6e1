/*
 * Turns a count of replies already given into the box's next status reply: begin() sets the length
 * of each stage, reply_at() works out the reply for a count, and next() moves the count on where
 * peek() only looks.
 */
#include "statussequence.h"

namespace {

constexpr quint8 kFullPercent = 100;

}

void StatusSequence::begin(int waiting_replies, int upgrading_replies, quint8 code)
{
    running = true;
    waiting = qMax(0, waiting_replies);
    upgrading = qMax(0, upgrading_replies);
    end_code = code;
    replies = 0;
}

void StatusSequence::settle()
{
    running = false;
    replies = 0;
}

StatusSequence::Reply StatusSequence::next()
{
    const Reply reply = reply_at(replies);
    // The count stops one past the first end reply, so next() gives ends_upgrade once and later
    // replies repeat the end without it.
    if (running && replies <= waiting + upgrading)
        ++replies;
    return reply;
}

StatusSequence::Reply StatusSequence::peek() const
{
    return reply_at(replies);
}

StatusSequence::Reply StatusSequence::reply_at(int index) const
{
    Reply reply;
    if (!running || index < waiting)
        return reply;
    if (index < waiting + upgrading) {
        reply.code = Protocol::BoxStatus::kUpgrading;
        // With upgrading at 4 the replies read 0, 25, 50 and 75. It cannot be zero here, since the
        // index lies inside its range.
        reply.percent = quint8((index - waiting) * kFullPercent / upgrading);
        return reply;
    }
    reply.code = end_code;
    reply.ends_upgrade = index == waiting + upgrading;
    // A failure stops where the upgrade had got to.
    if (end_code == Protocol::BoxStatus::kUpgradeDone)
        reply.percent = kFullPercent;
    else if (upgrading > 0)
        reply.percent = quint8((upgrading - 1) * kFullPercent / upgrading);
    return reply;
}
