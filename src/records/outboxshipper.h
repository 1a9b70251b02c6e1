#ifndef OUTBOXSHIPPER_H
#define OUTBOXSHIPPER_H

#include "recordsdatabase.h"
#include "recordsoutbox.h"

#include <QObject>
#include <QTimer>
#include <atomic>
#include <memory>

// The shipping thread's side of a RecordsOutbox: one connection, kept while
// it works and made anew after a failure, and the retry timer.
class OutboxShipper : public QObject
{
    Q_OBJECT

public:
    OutboxShipper(const QString &connection, const QString &record_file, const RecordsOutbox::Pauses &pauses);

    // Set by the station before it asks; cleared when the request is taken.
    std::atomic<bool> requested{false};

public slots:
    void ship_requested();
    void settled() {}

signals:
    void trouble(const QString &what);
    void back();

private:
    void ship();
    void retry_later(const QString &what);

    QString connection;
    QString file;
    RecordsOutbox::Pauses pauses;
    std::unique_ptr<RecordsDatabase> database;
    QTimer retry;
    int next_pause_msec;
    bool troubled = false;
};

#endif
