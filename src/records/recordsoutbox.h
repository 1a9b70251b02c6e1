#ifndef RECORDSOUTBOX_H
#define RECORDSOUTBOX_H

#include <QObject>
#include <QString>
#include <QThread>
#include <atomic>

class OutboxShipper;

// A station's record file as the outbox of the plant's database: each time
// a record was written, a thread of its own ships what the file's cursor has
// not passed yet. The station never waits for it: a request is only a flag
// (however many records come, at most one request is pending), and a
// database that is away, slow or refusing is told once, retried with a
// growing pause and shipped to, in order, when it is back.
class RecordsOutbox : public QObject
{
    Q_OBJECT

public:
    // How long to wait before trying a database that was away again: the
    // first pause, doubled each time up to the longest.
    struct Pauses
    {
        int first_retry_msec = 1000;
        int longest_retry_msec = 60000;
    };

    RecordsOutbox(const QString &connection, const QString &record_file, const Pauses &pauses);
    // Lets a shipment under way end; what it did not ship stays in the file for the next time.
    ~RecordsOutbox() override;

    // A record was written to the file; returns at once.
    void record_written();
    // Waits until the requests made so far were tried. For the end of a run only.
    void settle();
    // Record lines of the file the database does not hold yet.
    int not_yet_shipped() const;

signals:
    // On the station's thread: the database is away (why, without any password) ...
    void trouble(const QString &what);
    // ... and took everything once it was back.
    void back();

private:
    QThread thread;
    OutboxShipper *shipper = nullptr;
    QString file;
};

#endif
