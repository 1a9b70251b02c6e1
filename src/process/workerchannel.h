#ifndef WORKERCHANNEL_H
#define WORKERCHANNEL_H

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// What a worker (k7q2tool upgrade --worker, upgrading one box for a station)
// tells the station on its standard output, one JSON object per line:
//   {"event":"stage","stage":"burning"}      the upgrade reached a stage
//   {"event":"progress","value":420}         progress on the 0..1000 scale
//   {"event":"outcome", ...}                 the box's outcome, the last line
// Both ends of the conversation live here.
class WorkerChannel
{
public:
    struct Event
    {
        enum Kind { kUnknown, kStage, kProgress, kOutcome };
        Kind kind = kUnknown;
        QString stage;
        int value = 0;
        QJsonObject outcome;   // without its "event" field
    };

    static QByteArray stage_line(const QString &stage);
    static QByteArray progress_line(int value);
    static QByteArray outcome_line(const QJsonObject &outcome);

    // A line the worker wrote, with or without its line break; kUnknown for
    // anything else.
    static Event read_line(const QByteArray &line);
};

#endif
