/*
 * Ships a record file to the database, retrying with growing pauses while that fails. A failed
 * connect or shipment drops the connection and arms the timer, whose timeout runs ship() again on
 * a new one. troubled lets trouble() go out once per outage and back() once when it ends.
 */
#include "outboxshipper.h"

#include "recordshipper.h"

OutboxShipper::OutboxShipper(const QString &connection, const QString &record_file,
                             const RecordsOutbox::Pauses &pauses)
    : connection(connection), file(record_file), pauses(pauses), retry(this),
      next_pause_msec(pauses.first_retry_msec)
{
    retry.setSingleShot(true);
    connect(&retry, &QTimer::timeout, this, &OutboxShipper::ship);
}

// While the database is away the retry timer decides when to try again:
// new records wait in the file instead of knocking at each one.
void OutboxShipper::ship_requested()
{
    // Cleared before shipping, so a request made during ship() sets it anew.
    requested = false;
    if (!retry.isActive())
        ship();
}

void OutboxShipper::ship()
{
    if (!database) {
        database = std::make_unique<RecordsDatabase>();
        if (!database->connect(connection)) {
            const QString why = database->error_text();
            database.reset();
            retry_later(why);
            return;
        }
    }
    RecordShipper shipper(*database);
    RecordShipper::Outcome outcome;
    if (!shipper.ship(file, &outcome)) {
        const QString why = shipper.error_text();
        database.reset();
        retry_later(why);
        return;
    }
    next_pause_msec = pauses.first_retry_msec;
    if (troubled) {
        troubled = false;
        emit back();
    }
}

void OutboxShipper::retry_later(const QString &what)
{
    if (!troubled) {
        troubled = true;
        emit trouble(what);
    }
    retry.start(next_pause_msec);
    // With pauses of 1000 and 5000 ms the waits run 1000, 2000, 4000, 5000, 5000.
    next_pause_msec = qMin(next_pause_msec * 2, pauses.longest_retry_msec);
}
