#ifndef BYTEPACER_H
#define BYTEPACER_H

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QQueue>
#include <QTimer>

// Lets bytes through in order, each chunk no earlier than its due time and,
// when throttled, no faster than a 115200-baud line carries them (ten bits a
// byte). Timer-driven: between releases nothing runs.
class BytePacer : public QObject
{
    Q_OBJECT

public:
    explicit BytePacer(QObject *parent = nullptr);

    void set_throttled(bool throttled);
    // The chunk becomes due `delay_ms` after the previous chunk was due (or
    // after now, when nothing is waiting), so delays and gaps add up in order.
    void push(const QByteArray &bytes, int delay_ms = 0);
    void clear();
    bool is_idle() const;

    static qint64 line_time_ns(qint64 bytes);

signals:
    void released(const QByteArray &bytes);

private:
    void release_due();
    void schedule_at(qint64 when_ns);

    struct Chunk
    {
        qint64 due_ns;
        QByteArray bytes;
    };

    QQueue<Chunk> waiting;
    QTimer timer;
    QElapsedTimer clock;
    bool throttled = false;
    qint64 last_due_ns = 0;
    qint64 line_free_ns = 0;
};

#endif
