#ifndef YIELDREPORT_H
#define YIELDREPORT_H

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

// What a set of record lines says about the boxes they record: attempts,
// boxes, yields, times, attempts per hour and failures by their kind.
//
// Lines are taken one at a time and nothing is kept per line, so a report
// over a million lines holds no more than one entry per box, per hour and per
// kind of failure (the times of verified attempts are counted per tenth of a
// second, the resolution they are recorded with). A line that is not a
// record (not JSON, not of this layout, times out of range, far too long) is
// counted by its place and never stops the report.
class YieldReport
{
public:
    // Only attempts that ended in [since, until) count; an invalid bound is open.
    void set_range(const QDateTime &since, const QDateTime &until);

    // One line of a record file: a record counts, a notice is passed over,
    // anything else is a bad line.
    void add_line(const QByteArray &line, const QString &file, int line_number);
    // One record, already parsed; false when it is not a record.
    bool add_record(const QJsonObject &record);
    // Every line of a record file; false when it cannot be read.
    bool add_file(const QString &path);

    struct HourCount
    {
        QDateTime hour;   // the beginning of the hour, in UTC
        int attempts = 0;
        int failed = 0;
    };
    struct FailureCount
    {
        QString stage;
        QString code;
        QString reason;   // as the first such failure gave it
        int count = 0;
    };
    struct BadLine
    {
        QString file;
        int line = 0;
        QString reason;   // what is wrong with it, in a few words
    };
    // The longest line read as a possible record; a longer one is a bad
    // line, passed over without being held.
    static constexpr qint64 kLongestLine = 64 * 1024;
    // The longest time a verified attempt can have taken; a record claiming
    // more, or less than nothing, is a bad line.
    static constexpr double kLongestRunSeconds = 24 * 3600;

    // Figures counted elsewhere with the same rules (by the records
    // database), added to those of the lines read.
    struct Counted
    {
        int verified = 0;
        int failed = 0;
        int boxes = 0;
        int first_pass_boxes = 0;   // boxes whose first attempt verified
        int verified_boxes = 0;     // boxes verified at least once
        QList<HourCount> hours;
        QList<FailureCount> failures;
        QMap<qint64, int> verified_tenths;   // tenths of a second → verified attempts
    };
    void add_counted(const Counted &counted);

    int attempts() const { return verified_count + failed_count; }
    int boxes() const { return int(box_states.size()) + counted.boxes; }
    int verified() const { return verified_count; }
    int failed() const { return failed_count; }
    int retries() const { return attempts() - boxes(); }
    // Fractions from 0 to 1; 0 before any box.
    double first_pass_yield() const;
    double final_yield() const;
    // Of the verified attempts; -1 before any.
    double seconds_median() const { return seconds_quantile(0.5); }
    double seconds_p95() const { return seconds_quantile(0.95); }
    QList<HourCount> per_hour() const;
    // Largest first; equal counts by stage and code.
    QList<FailureCount> failures() const;
    const QList<BadLine> &bad_lines() const { return bad; }

    // The figures as one JSON object, with the field names of the report's schema.
    QJsonObject to_json() const;

    static bool is_record(const QJsonObject &object);
    // A line that says something about the station rather than an attempt
    // (ports left without a slot): read past, never counted, never bad.
    static bool is_notice(const QJsonObject &object);

private:
    struct BoxState
    {
        QDateTime first_attempt;
        bool first_verified = false;
        bool ever_verified = false;
    };

    static QString box_key(const QJsonObject &record);
    static bool seconds_in_range(const QJsonObject &record);
    static void pass_over_rest_of_line(QIODevice &file);
    bool in_range(const QDateTime &time) const;
    void count_box(const QString &key, const QDateTime &time, bool verified);
    void count_failure(const QJsonObject &record);
    double seconds_quantile(double fraction) const;

    QDateTime since;
    QDateTime until;
    int verified_count = 0;
    int failed_count = 0;
    Counted counted;   // only its box counts are kept; the rest is merged
    QHash<QString, BoxState> box_states;
    QMap<qint64, HourCount> hours;            // by the hour's seconds since the epoch
    QHash<QString, FailureCount> failure_kinds;   // by stage and code
    QMap<qint64, int> verified_tenths;        // tenths of a second → verified attempts
    QList<BadLine> bad;
};

#endif
