/*
 * Sums record lines into totals, hours, box states and kinds of failure, and works out yields and
 * quantiles from them when asked. add_file hands each line to add_line, which parses it and passes
 * it to add_record, where the counting is done. add_counted merges figures counted elsewhere into
 * the same members, but keeps their box counts apart because they come without box keys. The range
 * is tested as each record is added, so set_range must come before the first one.
 */
#include "yieldreport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <algorithm>
#include <cmath>

namespace {

// The layout of record lines this report reads; a line of another is not counted.
constexpr int kRecordSchema = 1;
constexpr qint64 kSecondsPerHour = 3600;
constexpr double kTenthsPerSecond = 10.0;

// A code may be a JSON number or a string; as text, 12 and "12" fall into the same kind of
// failure.
QString text_of(const QJsonValue &value)
{
    return value.isString() ? value.toString() : value.toVariant().toString();
}

// A code that reads as a whole number goes out as a number, whichever way the record wrote it:
// "12" becomes 12, while "E12" stays a string.
QJsonValue code_json(const QString &code)
{
    bool number = false;
    const int value = code.toInt(&number);
    return number ? QJsonValue(value) : QJsonValue(code);
}

}

void YieldReport::set_range(const QDateTime &from, const QDateTime &to)
{
    since = from;
    until = to;
}

// A line without a schema field is taken to be of the current layout.
bool YieldReport::is_record(const QJsonObject &object)
{
    const QString result = object.value(QStringLiteral("result")).toString();
    return object.value(QStringLiteral("schema")).toInt(kRecordSchema) == kRecordSchema
           && (result == QLatin1String("verified") || result == QLatin1String("failed"))
           && QDateTime::fromString(object.value(QStringLiteral("time")).toString(), Qt::ISODate).isValid();
}

// An object that also has a result is no notice, so it is judged as a record.
bool YieldReport::is_notice(const QJsonObject &object)
{
    return object.value(QStringLiteral("schema")).toInt(kRecordSchema) == kRecordSchema
           && object.value(QStringLiteral("notice")).isString() && !object.contains(QStringLiteral("result"))
           && QDateTime::fromString(object.value(QStringLiteral("time")).toString(), Qt::ISODate).isValid();
}

void YieldReport::add_line(const QByteArray &line, const QString &file, int line_number)
{
    // A blank line is neither counted nor listed as bad, though add_file still numbers it.
    if (line.trimmed().isEmpty())
        return;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        bad.append({file, line_number, QStringLiteral("not JSON")});
    else if (is_notice(document.object()))
        return;
    else if (!add_record(document.object()))
        bad.append({file, line_number,
                    is_record(document.object()) ? QStringLiteral("seconds out of range") : QStringLiteral("not a record")});
}

bool YieldReport::add_file(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    int line_number = 0;
    while (!file.atEnd()) {
        // Leaves room for the longest line, its newline and one byte more. A line of 65536 bytes
        // and its newline fits and is read; 65537 bytes without the newline are already too many,
        // so an endless line is noticed without being held.
        const QByteArray line = file.readLine(kLongestLine + 2);
        ++line_number;
        const bool ended = line.endsWith('\n');
        if (line.size() - (ended ? 1 : 0) > kLongestLine) {
            // Without a newline the rest of the line is still unread and would be taken for the
            // next line, which would also put later line numbers out.
            if (!ended)
                pass_over_rest_of_line(file);
            bad.append({path, line_number, QStringLiteral("longer than %1 KiB").arg(kLongestLine / 1024)});
            continue;
        }
        add_line(line, path, line_number);
    }
    return true;
}

// Reads on to the end of the line a piece at a time, keeping none of it.
void YieldReport::pass_over_rest_of_line(QIODevice &file)
{
    while (!file.atEnd()) {
        if (file.readLine(kLongestLine).endsWith('\n'))
            return;
    }
}

// A time a box's run cannot have taken says the record is not to be believed.
bool YieldReport::seconds_in_range(const QJsonObject &record)
{
    const QJsonValue seconds = record.value(QStringLiteral("seconds"));
    // The field may be absent, but when present it must be a number: a null or a string is out of
    // range.
    if (seconds.isUndefined())
        return true;
    const double value = seconds.toDouble(-1);
    return seconds.isDouble() && std::isfinite(value) && value >= 0 && value <= kLongestRunSeconds;
}

bool YieldReport::add_record(const QJsonObject &record)
{
    if (!is_record(record) || !seconds_in_range(record))
        return false;
    const QDateTime time = QDateTime::fromString(record.value(QStringLiteral("time")).toString(), Qt::ISODate);
    // Still a valid record, so true: false would make add_line list it as bad. As it never reaches
    // count_box, a box's first attempt means its first within the range.
    if (!in_range(time))
        return true;
    const bool verified = record.value(QStringLiteral("result")).toString() == QLatin1String("verified");
    count_box(box_key(record), time, verified);

    // Rounds down to the hour in seconds since the epoch: 7500 less its remainder 300 gives 7200.
    // Working in UTC keeps the hours apart when local clocks go back.
    const qint64 hour_start = time.toSecsSinceEpoch() - time.toSecsSinceEpoch() % kSecondsPerHour;
    HourCount &hour = hours[hour_start];
    hour.hour = QDateTime::fromSecsSinceEpoch(hour_start, Qt::UTC);
    ++hour.attempts;
    if (verified) {
        ++verified_count;
        const double seconds = record.value(QStringLiteral("seconds")).toDouble();
        // 83.26 seconds is counted under 833. The range check above keeps the keys between 0 and
        // 864000, which bounds the map however many records are read.
        ++verified_tenths[qRound64(seconds * kTenthsPerSecond)];
    } else {
        ++failed_count;
        ++hour.failed;
        count_failure(record);
    }
    return true;
}

bool YieldReport::in_range(const QDateTime &time) const
{
    // The end is exclusive, so an attempt on the boundary of two adjoining ranges counts in just
    // one of them.
    return (!since.isValid() || time >= since) && (!until.isValid() || time < until);
}

// A box is known by its serial number, or by its port when it reported none.
QString YieldReport::box_key(const QJsonObject &record)
{
    // The prefixes keep a serial number that happens to equal a port name from being taken for
    // that port's box.
    const QString serial = record.value(QStringLiteral("serial")).toString();
    return serial.isEmpty() ? QStringLiteral("port:") + record.value(QStringLiteral("port")).toString()
                            : QStringLiteral("serial:") + serial;
}

// Files need not come in the order of time: the first attempt of a box is
// the earliest one, wherever it was read.
void YieldReport::count_box(const QString &key, const QDateTime &time, bool verified)
{
    auto found = box_states.find(key);
    if (found == box_states.end()) {
        box_states.insert(key, {time, verified, verified});
        return;
    }
    BoxState &box = found.value();
    // A failure at 10:00 read before a success at 09:00 ends with first_verified true. Of two
    // attempts at the same time, the one read first stands.
    if (time < box.first_attempt) {
        box.first_attempt = time;
        box.first_verified = verified;
    }
    box.ever_verified = box.ever_verified || verified;
}

void YieldReport::count_failure(const QJsonObject &record)
{
    const QString stage = record.value(QStringLiteral("stage")).toString();
    const QString code = text_of(record.value(QStringLiteral("code")));
    // The newline between them keeps pairs apart that would otherwise join into the same text,
    // such as "a" with "bc" and "ab" with "c".
    FailureCount &kind = failure_kinds[stage + QLatin1Char('\n') + code];
    // A count of 0 means the entry was just created by the lookup, so the first failure of a kind
    // supplies its reason.
    if (kind.count == 0)
        kind = {stage, code, record.value(QStringLiteral("reason")).toString().simplified(), 0};
    ++kind.count;
}

double YieldReport::first_pass_yield() const
{
    if (boxes() == 0)
        return 0;
    const auto first_time = std::count_if(box_states.cbegin(), box_states.cend(),
                                          [](const BoxState &box) { return box.first_verified; });
    // Both sums take in the added figures: 3 of 4 boxes read here and 5 of 6 added give 8 / 10 =
    // 0.8.
    return double(first_time + counted.first_pass_boxes) / double(boxes());
}

double YieldReport::final_yield() const
{
    if (boxes() == 0)
        return 0;
    const auto at_all = std::count_if(box_states.cbegin(), box_states.cend(),
                                      [](const BoxState &box) { return box.ever_verified; });
    return double(at_all + counted.verified_boxes) / double(boxes());
}

// The range is not applied to these figures, so they must have been counted over the same one. A
// box in both sources counts as two, since no key is there to match it by.
void YieldReport::add_counted(const Counted &more)
{
    verified_count += more.verified;
    failed_count += more.failed;
    counted.boxes += more.boxes;
    counted.first_pass_boxes += more.first_pass_boxes;
    counted.verified_boxes += more.verified_boxes;
    for (const HourCount &hour : more.hours) {
        // Found by its exact second, so an added hour must start on the hour to merge with the one
        // counted here.
        HourCount &mine = hours[hour.hour.toSecsSinceEpoch()];
        mine.hour = hour.hour;
        mine.attempts += hour.attempts;
        mine.failed += hour.failed;
    }
    for (const FailureCount &kind : more.failures) {
        // The key must be built as in count_failure, or one kind of failure would appear twice.
        FailureCount &mine = failure_kinds[kind.stage + QLatin1Char('\n') + kind.code];
        if (mine.count == 0)
            mine = {kind.stage, kind.code, kind.reason, 0};
        mine.count += kind.count;
    }
    // These counts should total more.verified, because the quantiles take their rank from
    // verified_count but walk this map.
    for (auto it = more.verified_tenths.cbegin(); it != more.verified_tenths.cend(); ++it)
        verified_tenths[it.key()] += it.value();
}

// The nearest-rank quantile: the smallest time that at least this fraction
// of the verified attempts took no longer than.
double YieldReport::seconds_quantile(double fraction) const
{
    if (verified_count == 0)
        return -1;
    // With 10 verified attempts the median has rank 5 and the 0.95 quantile rank ceil(9.5) = 10,
    // the slowest. The lower limit of 1 makes a fraction of 0 give the fastest.
    const qint64 rank = qMax<qint64>(1, qint64(std::ceil(fraction * verified_count)));
    qint64 seen = 0;
    // QMap runs in ascending order of key, so the running sum passes from the fastest attempts to
    // the slowest.
    for (auto it = verified_tenths.cbegin(); it != verified_tenths.cend(); ++it) {
        seen += it.value();
        if (seen >= rank)
            return double(it.key()) / kTenthsPerSecond;
    }
    return double(verified_tenths.lastKey()) / kTenthsPerSecond;
}

QList<YieldReport::HourCount> YieldReport::per_hour() const
{
    // In order of time, as the map is sorted by its key; an hour without attempts has no entry.
    return hours.values();
}

QList<YieldReport::FailureCount> YieldReport::failures() const
{
    QList<FailureCount> list = failure_kinds.values();
    // The hash has no stable order, so ties need a full ordering to come out the same each time.
    // Codes compare as text, which puts "10" before "9".
    std::sort(list.begin(), list.end(), [](const FailureCount &a, const FailureCount &b) {
        if (a.count != b.count)
            return a.count > b.count;
        return a.stage != b.stage ? a.stage < b.stage : a.code < b.code;
    });
    return list;
}

QJsonObject YieldReport::to_json() const
{
    QJsonArray hour_list;
    for (const HourCount &hour : per_hour()) {
        hour_list.append(QJsonObject{{QStringLiteral("hour"), hour.hour.toString(Qt::ISODate)},
                                     {QStringLiteral("attempts"), hour.attempts},
                                     {QStringLiteral("failed"), hour.failed}});
    }
    QJsonArray failure_list;
    for (const FailureCount &kind : failures()) {
        failure_list.append(QJsonObject{{QStringLiteral("stage"), kind.stage},
                                        {QStringLiteral("code"), code_json(kind.code)},
                                        {QStringLiteral("reason"), kind.reason},
                                        {QStringLiteral("count"), kind.count}});
    }
    QJsonArray bad_list;
    for (const BadLine &line : bad)
        bad_list.append(QJsonObject{{QStringLiteral("file"), line.file},
                                    {QStringLiteral("line"), line.line},
                                    {QStringLiteral("reason"), line.reason}});
    // The -1 that stands for no verified attempt becomes a JSON null, so it cannot be read as a
    // time.
    const auto seconds = [](double value) { return value < 0 ? QJsonValue() : QJsonValue(value); };
    return QJsonObject{{QStringLiteral("attempts"), attempts()},
                       {QStringLiteral("boxes"), boxes()},
                       {QStringLiteral("verified"), verified()},
                       {QStringLiteral("failed"), failed()},
                       {QStringLiteral("first_pass_yield"), first_pass_yield()},
                       {QStringLiteral("final_yield"), final_yield()},
                       {QStringLiteral("retries"), retries()},
                       {QStringLiteral("seconds_median"), seconds(seconds_median())},
                       {QStringLiteral("seconds_p95"), seconds(seconds_p95())},
                       {QStringLiteral("per_hour"), hour_list},
                       {QStringLiteral("failures"), failure_list},
                       {QStringLiteral("bad_lines"), bad_list}};
}
