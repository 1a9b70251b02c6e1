/*
 * Turns progress values into a bar on a terminal or into occasional lines elsewhere. Each update
 * first works out the transfer rate and then draws, and the drawing decides whether anything has
 * changed enough to show. An open bar has no line end yet, so a phase closes it through finish
 * before writing its own line. The time shown runs from construction, while the rate has a clock
 * of its own.
 */
#include "progressprinter.h"

#include "utilities/terminaltext.h"

namespace {

constexpr int kScale = 1000;
constexpr int kBarWidth = 30;
// Without a terminal a line every five per cent is enough to see it move.
constexpr int kPlainLineStep = 50;

QString rate_text(double bytes_per_sec)
{
    if (bytes_per_sec < 0)
        return QStringLiteral("      -   ");
    return QStringLiteral("%1 KiB/s").arg(bytes_per_sec / 1024.0, 7, 'f', 1);
}

}

ProgressPrinter::ProgressPrinter(FILE *stream) : stream(stream), on_terminal(TerminalText::is_terminal(stream))
{
    run_clock.start();
}

QString ProgressPrinter::elapsed_text(qint64 msec)
{
    // Minutes are not folded into hours: 3725000 ms gives 62:05.
    const qint64 seconds = msec / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

void ProgressPrinter::phase(const QString &text)
{
    if (!stream)
        return;
    finish();
    write_line(QStringLiteral("[%1] %2").arg(elapsed_text(run_clock.elapsed()), TerminalText::escaped(text)));
}

void ProgressPrinter::update(int value, qint64 bytes_sent)
{
    if (!stream)
        return;
    const double bytes_per_sec = rate(bytes_sent);
    // A transfer too young to measure keeps the last rate shown; only a negative byte count,
    // meaning no transfer, clears it.
    if (bytes_per_sec >= 0)
        last_rate = bytes_per_sec;
    else if (bytes_sent < 0)
        last_rate = -1;
    draw(qBound(0, value, kScale));
}

void ProgressPrinter::finish()
{
    if (!stream)
        return;
    if (bar_open)
        std::fputc('\n', stream);
    bar_open = false;
    // Lets the next update draw the bar again even when its value has not changed.
    last_drawn = -1;
    std::fflush(stream);
}

QString ProgressPrinter::bar_text(int value, double bytes_per_sec, qint64 elapsed_msec)
{
    // Whole marks only, rounded down: 500 fills 15 of 30 places, and 999 fills 29, so the bar is
    // full only at 1000.
    const int filled = value * kBarWidth / kScale;
    return QStringLiteral("[%1%2] %3 %  %4  %5")
        .arg(QString(filled, QLatin1Char('#')), QString(kBarWidth - filled, QLatin1Char('.')))
        .arg(value / 10.0, 5, 'f', 1)
        .arg(rate_text(bytes_per_sec), elapsed_text(elapsed_msec));
}

void ProgressPrinter::draw(int value)
{
    if (on_terminal) {
        if (value == last_drawn)
            return;
        last_drawn = value;
        TerminalText::write(stream, QLatin1Char('\r') + bar_text(value, last_rate, run_clock.elapsed()));
        bar_open = true;
        return;
    }
    // Values 300 to 349 share step 6, so the next line comes at 350.
    const int step = value / kPlainLineStep;
    if (step == last_plain_step)
        return;
    last_plain_step = step;
    write_line(bar_text(value, last_rate, run_clock.elapsed()));
}

void ProgressPrinter::write_line(const QString &text)
{
    TerminalText::write(stream, text + QLatin1Char('\n'));
}

// Bytes per second since the first byte of this transfer, or -1 when there is
// no transfer or too little of it to tell.
double ProgressPrinter::rate(qint64 bytes_sent)
{
    if (bytes_sent < 0) {
        last_bytes = -1;
        return -1;
    }
    // A count lower than the last one means a new transfer has begun, so its clock starts over.
    if (last_bytes < 0 || bytes_sent < last_bytes)
        transfer_clock.start();
    last_bytes = bytes_sent;
    const qint64 msec = transfer_clock.elapsed();
    return msec > 0 ? bytes_sent * 1000.0 / double(msec) : -1;
}
