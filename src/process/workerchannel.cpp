/*
 * Writes a worker's events as JSON lines and parses such lines back into an Event. The three
 * writers share line_of and the key constants with read_line, so renaming a key here changes both
 * ends together.
 */
#include "workerchannel.h"

#include <QJsonDocument>

namespace {

const QString kEvent = QStringLiteral("event");
const QString kStage = QStringLiteral("stage");
const QString kProgress = QStringLiteral("progress");
const QString kOutcome = QStringLiteral("outcome");
const QString kValue = QStringLiteral("value");

// Compact JSON has no line break of its own and escapes those inside strings, so the one added
// here ends the object.
QByteArray line_of(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

}

QByteArray WorkerChannel::stage_line(const QString &stage)
{
    return line_of({{kEvent, kStage}, {kStage, stage}});
}

QByteArray WorkerChannel::progress_line(int value)
{
    return line_of({{kEvent, kProgress}, {kValue, value}});
}

QByteArray WorkerChannel::outcome_line(const QJsonObject &outcome)
{
    QJsonObject line = outcome;
    line.insert(kEvent, kOutcome);
    return line_of(line);
}

WorkerChannel::Event WorkerChannel::read_line(const QByteArray &line)
{
    Event event;
    // Text that is not a JSON object yields an empty object, an empty kind and so kUnknown.
    const QJsonObject object = QJsonDocument::fromJson(line.trimmed()).object();
    const QString kind = object.value(kEvent).toString();
    if (kind == kStage) {
        event.kind = Event::kStage;
        event.stage = object.value(kStage).toString();
    } else if (kind == kProgress) {
        event.kind = Event::kProgress;
        event.value = object.value(kValue).toInt();
    } else if (kind == kOutcome) {
        event.kind = Event::kOutcome;
        event.outcome = object;
        event.outcome.remove(kEvent);
    }
    return event;
}
