#ifndef OUTBOXSHIPPER_H
#define OUTBOXSHIPPER_H

#include "recordsdatabase.h"
#include "recordsoutbox.h"

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <atomic>
#include <memory>
#include <optional>

// The shipping thread's side of a RecordsOutbox: one connection, kept while
// it works and made anew after a failure, and the retry timer.
class OutboxShipper : public QObject
{
    Q_OBJECT

public:
    OutboxShipper(const QString &connection, const RecordsOutbox::Pauses &pauses);

    // Set by the station before it asks; cleared when the request is taken.
    std::atomic<bool> requested{false};

    // Ships this file too, after those named before it.
    void add_file(const QString &file);

public slots:
    void ship_requested();
    void settled() {}

signals:
    void trouble(RecordsOutbox::Trouble trouble, const QString &details);
    void back();
    void pending_changed(int records);

private:
    void ship();
    bool connected();
    void retry_later(RecordsOutbox::Trouble trouble, const QString &details);
    void count_pending();

    QString connection;
    QStringList files;
    RecordsOutbox::Pauses pauses;
    std::unique_ptr<RecordsDatabase> database;
    QTimer retry;
    int next_pause_msec;
    std::optional<RecordsOutbox::Trouble> told;   // the trouble told, until the records got through
};

#endif
