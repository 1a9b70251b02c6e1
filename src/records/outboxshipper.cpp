/*
 * Carries the record files into the database: a request leads to ship(), which connects if need be
 * and ships each file from its cursor. The first failure drops the connection, tells the trouble
 * and starts the timer, whose timeout calls ship() again. A full pass sets the pause back to the
 * shortest and, if a trouble was told, emits back().
 */
#include "outboxshipper.h"

#include "recordshipper.h"

#include <QThread>

namespace {

RecordsOutbox::Trouble trouble_of(RecordsDatabase::Failure failure)
{
    switch (failure) {
    case RecordsDatabase::Failure::kUnreachable:
        return RecordsOutbox::Trouble::kAway;
    case RecordsDatabase::Failure::kLoginRefused:
        return RecordsOutbox::Trouble::kLoginRefused;
    case RecordsDatabase::Failure::kRefused:
        return RecordsOutbox::Trouble::kRefused;
    case RecordsDatabase::Failure::kNone:
        // A shipper that failed with kNone was stopped by a record file or its cursor.
        break;
    }
    return RecordsOutbox::Trouble::kRecordFile;
}

}

OutboxShipper::OutboxShipper(const QString &connection, const RecordsOutbox::Pauses &pauses)
    : connection(connection), pauses(pauses), retry(this), next_pause_msec(pauses.first_retry_msec)
{
    retry.setSingleShot(true);
    connect(&retry, &QTimer::timeout, this, &OutboxShipper::ship);
}

void OutboxShipper::add_file(const QString &file)
{
    files << file;
}

// While the database is away the retry timer decides when to try again:
// new records wait in the files instead of knocking at each one.
void OutboxShipper::ship_requested()
{
    // Cleared before the files are read, so a record written during the pass queues another
    // request.
    requested = false;
    if (retry.isActive())
        count_pending();
    else
        ship();
}

bool OutboxShipper::connected()
{
    if (database)
        return true;
    database = std::make_unique<RecordsDatabase>();
    if (database->connect(connection))
        return true;
    // Both are copied before reset() destroys the object that holds them.
    const RecordsDatabase::Failure failure = database->failure();
    const QString why = database->error_text();
    database.reset();
    retry_later(trouble_of(failure), why);
    return false;
}

// The files in the order named, each in the order written.
void OutboxShipper::ship()
{
    if (!connected())
        return;
    RecordShipper shipper(*database);
    for (const QString &file : files) {
        if (QThread::currentThread()->isInterruptionRequested())
            return;
        RecordShipper::Outcome outcome;
        if (!shipper.ship(file, &outcome)) {
            database.reset();
            retry_later(trouble_of(shipper.failure()), shipper.error_text());
            return;
        }
    }
    next_pause_msec = pauses.first_retry_msec;
    count_pending();
    if (told) {
        told.reset();
        emit back();
    }
}

void OutboxShipper::retry_later(RecordsOutbox::Trouble trouble, const QString &details)
{
    // The same trouble again stays silent; a change, say from kAway to kLoginRefused, is told.
    if (told != trouble) {
        told = trouble;
        emit this->trouble(trouble, details);
    }
    count_pending();
    retry.start(next_pause_msec);
    // With the default pauses the waits are 1, 2, 4, 8, 16, 32 and then 60 seconds.
    next_pause_msec = qMin(next_pause_msec * 2, pauses.longest_retry_msec);
}

void OutboxShipper::count_pending()
{
    int count = 0;
    for (const QString &file : files)
        count += RecordShipper::pending(file);
    emit pending_changed(count);
}
