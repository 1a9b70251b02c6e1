#ifndef RECORDSOUTBOX_H
#define RECORDSOUTBOX_H

#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>

class OutboxShipper;

// A station's record files as the outbox of the plant's database: each time
// a record was written, a thread of its own ships what the files' cursors
// have not passed yet. The station never waits for it: a request is only a
// flag (however many records come, at most one request is pending), and a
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

        // [records] retry_msec= and retry_longest_msec= of the settings, else the defaults.
        static Pauses of_settings();
    };

    // What keeps the records from the database.
    enum class Trouble
    {
        kAway,           // no server answers
        kLoginRefused,   // the server refuses the station's login (password, role, database)
        kRefused,        // the server refuses the records (rights, schema)
        kRecordFile      // a record file cannot be read, or how far it was shipped cannot be kept
    };
    Q_ENUM(Trouble)

    // [records] database= of the settings: the connection string; empty: no shipping.
    static QString database_of_settings();

    RecordsOutbox(const QString &connection, const Pauses &pauses);
    // Lets a batch under way end; what it did not ship stays in the files for the next time.
    ~RecordsOutbox() override;

    // A record was written to this file, or the file holds records from
    // before (a day the station was closed with the database away); returns at once.
    void record_written(const QString &file);
    // Waits until the requests made so far were tried. For the end of a run only.
    void settle();
    // Record lines of the files named that the database does not hold yet.
    int not_yet_shipped() const;

signals:
    // On the station's thread: the database cannot take the records (the
    // details in English, for the log, without any password) ...
    void trouble(RecordsOutbox::Trouble trouble, const QString &details);
    // ... and took everything once it was back.
    void back();
    // After each try: the record lines of the files named not in the database yet.
    void pending_changed(int records);

private:
    QThread thread;
    OutboxShipper *shipper = nullptr;
    QStringList files;
};

#endif
