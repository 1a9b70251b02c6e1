#include "stationlines.h"

#include "progressprinter.h"
#include "utilities/terminaltext.h"

namespace {

constexpr int kTickMsec = 1000;
// Off a terminal a box gets a line at every tenth of its progress.
constexpr int kPlainStep = 100;
// Rows of the terminal left to the events above the boxes' lines.
constexpr int kRowsKeptForEvents = 2;
constexpr int kNarrowest = 20;

// Back to the start of the first box line, and everything from there down erased.
QString erase_lines(int count)
{
    return QStringLiteral("\x1b[%1F\x1b[J").arg(count);
}

}

StationLines::StationLines(FILE *stream, int quiet_msec, QObject *parent)
    : QObject(parent), stream(stream), in_place(TerminalText::can_rewrite_lines(stream)), quiet_msec(quiet_msec)
{
    clock.start();
    ticks.setInterval(qMin(kTickMsec, quiet_msec));
    connect(&ticks, &QTimer::timeout, this, &StationLines::tick);
}

StationLines::~StationLines() = default;

QString StationLines::clock_text(qint64 msec)
{
    return QLatin1Char('[') + ProgressPrinter::elapsed_text(msec) + QLatin1Char(']');
}

void StationLines::event(const QString &text)
{
    if (stream)
        redraw({clock_text(clock.elapsed()) + QLatin1Char(' ') + TerminalText::escaped(text)});
}

void StationLines::box_started(const QString &key, const QString &who)
{
    Box box;
    box.who = TerminalText::escaped(who);
    box.stage = QStringLiteral("starting");
    box.in_stage.start();
    box.since_said.start();
    boxes.insert(key, box);
    order.append(key);
    if (!ticks.isActive())
        ticks.start();
    if (in_place)
        redraw();
}

void StationLines::box_stage(const QString &key, const QString &stage)
{
    const auto it = boxes.find(key);
    if (it == boxes.end())
        return;
    it->stage = TerminalText::escaped(stage);
    it->in_stage.restart();
    if (in_place)
        redraw();
    else
        say(*it, it->stage);
}

void StationLines::box_progress(const QString &key, int value)
{
    const auto it = boxes.find(key);
    if (it == boxes.end() || value <= it->value)
        return;
    const int before = it->value;
    it->value = value;
    if (in_place) {
        if (value / 10 != before / 10)
            redraw();
    } else if (value / kPlainStep != before / kPlainStep) {
        say(*it, QStringLiteral("%1, %2 %").arg(it->stage).arg(value / 10.0, 0, 'f', 1));
    }
}

void StationLines::box_ended(const QString &key)
{
    if (!boxes.remove(key))
        return;
    order.removeAll(key);
    if (order.isEmpty())
        ticks.stop();
    if (in_place)
        redraw();
}

void StationLines::set_aside()
{
    if (!stream || !in_place || drawn == 0)
        return;
    TerminalText::write(stream, erase_lines(drawn));
    drawn = 0;
}

void StationLines::show_again()
{
    if (in_place)
        redraw();
}

QString StationLines::box_line(const Box &box) const
{
    return QStringLiteral("%1 %2  %3 %  %4 (%5 s)")
        .arg(clock_text(clock.elapsed()), box.who)
        .arg(box.value / 10.0, 5, 'f', 1)
        .arg(box.stage)
        .arg(box.in_stage.elapsed() / 1000);
}

void StationLines::say(Box &box, const QString &text)
{
    if (!stream)
        return;
    TerminalText::write(stream, QStringLiteral("%1 %2: %3\n").arg(clock_text(clock.elapsed()), box.who, text));
    box.since_said.restart();
}

// On a terminal everything under the events is drawn again in one write;
// elsewhere only the events are written.
void StationLines::redraw(const QStringList &events)
{
    if (!stream)
        return;
    QString text;
    for (const QString &line : events)
        text += line + QLatin1Char('\n');
    if (in_place) {
        if (drawn > 0)
            text.prepend(erase_lines(drawn));
        const QStringList lines = box_lines();
        text += lines.join(QString());
        drawn = int(lines.size());
    }
    if (!text.isEmpty())
        TerminalText::write(stream, text);
}

// The boxes' lines as they fit the terminal: a line longer than it would
// wrap, and more lines than it has would scroll, and either would be taken
// back wrongly; the boxes that do not fit are counted on the last line.
QStringList StationLines::box_lines() const
{
    const int width = qMax(kNarrowest, TerminalText::columns(stream) - 1);
    const int room = qMax(2, TerminalText::rows(stream) - kRowsKeptForEvents);
    const int shown = int(order.size()) > room ? room - 1 : int(order.size());
    QStringList lines;
    for (int index = 0; index < shown; ++index)
        lines << box_line(boxes.value(order.at(index))).left(width) + QLatin1Char('\n');
    if (shown < order.size())
        lines << QStringLiteral("%1 and %2 more boxes running")
                         .arg(clock_text(clock.elapsed()))
                         .arg(order.size() - shown)
                         .left(width)
                     + QLatin1Char('\n');
    return lines;
}

void StationLines::tick()
{
    if (in_place) {
        redraw();
        return;
    }
    for (const QString &key : order) {
        Box &box = boxes[key];
        if (box.since_said.elapsed() >= quiet_msec)
            say(box, QStringLiteral("still %1 (%2 s), %3 %")
                         .arg(box.stage)
                         .arg(box.in_stage.elapsed() / 1000)
                         .arg(box.value / 10.0, 0, 'f', 1));
    }
}
