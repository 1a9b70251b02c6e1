#ifndef PROGRESSPRINTER_H
#define PROGRESSPRINTER_H

#include <QElapsedTimer>
#include <QString>
#include <cstdio>

// Shows progress on the 0..1000 scale on standard error: on a terminal one
// bar redrawn in place (percentage, transfer rate, elapsed time), otherwise a
// plain line now and then, so that a log file or a pipe gets readable lines
// instead of carriage returns. Without a stream it shows nothing.
class ProgressPrinter
{
public:
    explicit ProgressPrinter(FILE *stream = stderr);

    // A new phase worth a line of its own ("sending package", "box upgrading").
    void phase(const QString &text);
    // value on the 0..1000 scale; bytes_sent is what the transfer has moved so
    // far (negative while nothing is being transferred).
    void update(int value, qint64 bytes_sent = -1);
    // Leaves the bar's line, so that whatever follows starts on a fresh one.
    void finish();

    static QString bar_text(int value, double bytes_per_sec, qint64 elapsed_msec);
    // A time as minutes and seconds, "mm:ss".
    static QString elapsed_text(qint64 msec);
    // Where it shows progress; null when it shows nothing.
    FILE *output() const { return stream; }

private:
    void draw(int value);
    void write_line(const QString &text);
    double rate(qint64 bytes_sent);

    FILE *stream;
    bool on_terminal;
    bool bar_open = false;
    int last_drawn = -1;
    int last_plain_step = -1;
    QElapsedTimer run_clock;
    QElapsedTimer transfer_clock;
    qint64 last_bytes = -1;
    double last_rate = -1;
};

#endif
