/*
 * Starts a thread for an OutboxShipper and passes work to it only as queued calls, while its
 * signals come back to this object's thread. record_written() names a new file first and then asks
 * for shipping.
 */
#include "recordsoutbox.h"

#include "outboxshipper.h"
#include "recordshipper.h"
#include "utilities/configs.h"

namespace {

const QString kGroup = QStringLiteral("records");

int setting(const QString &key)
{
    return Configs::get_instance()->get_raw_data(kGroup, key).toInt();
}

}

RecordsOutbox::Pauses RecordsOutbox::Pauses::of_settings()
{
    Pauses pauses;
    const int first = setting(QStringLiteral("retry_msec"));
    const int longest = setting(QStringLiteral("retry_longest_msec"));
    // A missing or unreadable setting converts to 0 and keeps the default.
    if (first > 0)
        pauses.first_retry_msec = first;
    if (longest > 0)
        pauses.longest_retry_msec = qMax(longest, pauses.first_retry_msec);
    return pauses;
}

QString RecordsOutbox::database_of_settings()
{
    return Configs::get_instance()->get_raw_data(kGroup, QStringLiteral("database")).toString().trimmed();
}

RecordsOutbox::RecordsOutbox(const QString &connection, const Pauses &pauses)
{
    // Qt 5 queues a signal's enum between threads only once it is registered.
    qRegisterMetaType<RecordsOutbox::Trouble>();
    shipper = new OutboxShipper(connection, pauses);
    shipper->moveToThread(&thread);
    // Deletes the shipper on its own thread, where its timer lives.
    connect(&thread, &QThread::finished, shipper, &QObject::deleteLater);
    connect(shipper, &OutboxShipper::trouble, this, &RecordsOutbox::trouble);
    connect(shipper, &OutboxShipper::back, this, &RecordsOutbox::back);
    connect(shipper, &OutboxShipper::pending_changed, this, &RecordsOutbox::pending_changed);
    thread.start();
}

RecordsOutbox::~RecordsOutbox()
{
    // Asked for first, so that ship() stops before its next file and wait() can end.
    thread.requestInterruption();
    thread.quit();
    thread.wait();
}

void RecordsOutbox::record_written(const QString &file)
{
    if (!files.contains(file)) {
        files << file;
        QMetaObject::invokeMethod(shipper, [to = shipper, file] { to->add_file(file); }, Qt::QueuedConnection);
    }
    // exchange() returns the old value: a request not yet taken covers this record too.
    if (!shipper->requested.exchange(true))
        QMetaObject::invokeMethod(shipper, "ship_requested", Qt::QueuedConnection);
}

void RecordsOutbox::settle()
{
    // The empty slot runs after the calls queued before it. Called from the shipper's own thread,
    // this would block forever.
    QMetaObject::invokeMethod(shipper, "settled", Qt::BlockingQueuedConnection);
}

int RecordsOutbox::not_yet_shipped() const
{
    int count = 0;
    for (const QString &file : files)
        count += RecordShipper::pending(file);
    return count;
}
