/*
 * Runs an OutboxShipper on a thread of its own and passes it requests through queued calls; its
 * signals come back to this object's thread.
 */
#include "recordsoutbox.h"

#include "outboxshipper.h"
#include "recordshipper.h"

RecordsOutbox::RecordsOutbox(const QString &connection, const QString &record_file, const Pauses &pauses)
    : file(record_file)
{
    shipper = new OutboxShipper(connection, record_file, pauses);
    shipper->moveToThread(&thread);
    connect(&thread, &QThread::finished, shipper, &QObject::deleteLater);
    connect(shipper, &OutboxShipper::trouble, this, &RecordsOutbox::trouble);
    connect(shipper, &OutboxShipper::back, this, &RecordsOutbox::back);
    thread.start();
}

RecordsOutbox::~RecordsOutbox()
{
    thread.quit();
    thread.wait();
}

void RecordsOutbox::record_written()
{
    // Only the call that turns the flag from false to true queues a shipment; later ones join it.
    if (!shipper->requested.exchange(true))
        QMetaObject::invokeMethod(shipper, "ship_requested", Qt::QueuedConnection);
}

void RecordsOutbox::settle()
{
    // Queued behind earlier requests, so it returns after them.
    QMetaObject::invokeMethod(shipper, "settled", Qt::BlockingQueuedConnection);
}

int RecordsOutbox::not_yet_shipped() const
{
    return RecordShipper::pending(file);
}
