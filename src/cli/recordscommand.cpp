/*
 * Sets up the records database or ships record files to it, depending on the first argument. What
 * can be judged without the database is settled first: its name must be given and the files to
 * push must be found, or the run ends as bad usage. Then one connection is opened and handed to
 * init or push. From there on failures share one path, which prints the reason under the database
 * step and returns the failed status.
 */
#include "recordscommand.h"

#include "exitstatus.h"
#include "reportcommand.h"
#include "resultprinter.h"
#include "process/resultrecord.h"
#include "records/recordsdatabase.h"
#include "records/recordshipper.h"
#include "records/recordsschema.h"

#include <QJsonArray>

QString RecordsCommand::description() const
{
    return QStringLiteral(
        "The plant's records database (PostgreSQL), named with --database URL\n"
        "(postgresql://station@db.plant/k7q2 or \"host=db.plant dbname=k7q2\"),\n"
        "without a password: libpq takes it from PGPASSFILE, ~/.pgpass or\n"
        "PGPASSWORD, and no message shows one.\n"
        "\n"
        "records init makes the tables, or brings them to this program's schema\n"
        "version; running it again changes nothing.\n"
        "records push FILE... ships record files (a folder stands for every\n"
        "*.jsonl in it) in batches. FILE.shipped beside each file keeps how far\n"
        "the database has committed, so a push stopped at any moment and run\n"
        "again sends every record exactly once; a record the database already\n"
        "holds (by its id) is left as it is.");
}

bool RecordsCommand::accepts(const QStringList &arguments) const
{
    // Needed before first() is called, which must not be used on an empty list.
    if (arguments.isEmpty())
        return false;
    // init takes nothing after it, while push needs at least one file or folder.
    if (arguments.first() == QLatin1String("init"))
        return arguments.size() == 1;
    return arguments.first() == QLatin1String("push") && arguments.size() > 1;
}

int RecordsCommand::run(const CommandContext &context)
{
    if (context.database.isEmpty()) {
        context.results.print_usage_error(QStringLiteral("records needs --database URL"));
        return ExitStatus::kBadUsage;
    }
    QStringList files;
    if (context.arguments.first() == QLatin1String("push")) {
        QString problem;
        // The paths after the word push are turned into the list of files here, before connecting,
        // so a wrong path is reported even when the database is down.
        files = ReportCommand::record_files(context.arguments.mid(1), &problem);
        if (!problem.isEmpty()) {
            context.results.print_usage_error(problem);
            return ExitStatus::kBadUsage;
        }
    }
    RecordsDatabase database;
    if (!database.connect(context.database))
        return database_failure(context, QStringLiteral("unreachable"), database.error_text());
    return files.isEmpty() ? init(context, database) : push(context, database, files);
}

// Prints the schema version that RecordsSchema returns; a negative number is its sign of failure,
// with the reason in problem.
int RecordsCommand::init(const CommandContext &context, RecordsDatabase &database)
{
    QString problem;
    const int version = RecordsSchema::init(database, &problem);
    if (version < 0)
        return database_failure(context, QStringLiteral("refused"), problem);
    context.results.print(ResultRecord()
                              .add(QStringLiteral("database"), database.shown_name())
                              .add(QStringLiteral("schema_version"), version));
    return ExitStatus::kSuccess;
}

// Ships the files one after another in the order given and prints a single result at the end, with
// a total and an entry for each file. One shipper serves them all, and its error text explains the
// file that stopped the run.
int RecordsCommand::push(const CommandContext &context, RecordsDatabase &database, const QStringList &files)
{
    RecordShipper shipper(database);
    QList<ResultRecord> shipped_files;
    int shipped = 0;
    for (const QString &file : files) {
        RecordShipper::Outcome outcome;
        const bool whole = shipper.ship(file, &outcome);
        // The total counts only records shipped by this run; those the database already held are
        // kept apart in each file's entry, so files of 5 and 3 new records give 8, however many
        // were there before.
        shipped += outcome.shipped;
        QJsonArray not_records;
        // Lines that hold no record are listed by number in the file's entry. They do not end the
        // push here; only the return value of ship does.
        for (int line : outcome.not_records)
            not_records.append(line);
        shipped_files << ResultRecord()
                             .add(QStringLiteral("file"), file)
                             .add(QStringLiteral("shipped"), outcome.shipped)
                             .add(QStringLiteral("already_there"), outcome.already)
                             .add(QStringLiteral("not_records"), not_records);
        // The first file that is not shipped whole ends the push. Later files are not tried, and
        // the entries gathered so far are not printed, since the failure message takes the
        // result's place.
        if (!whole)
            return database_failure(context, QStringLiteral("refused"), shipper.error_text());
    }
    context.results.print(ResultRecord()
                              .add(QStringLiteral("database"), database.shown_name())
                              .add(QStringLiteral("shipped"), shipped)
                              .add_list(QStringLiteral("files"), shipped_files));
    return ExitStatus::kSuccess;
}

// Code "unreachable" when no connection was made, "refused" when the
// database (or a day file) stopped the work.
int RecordsCommand::database_failure(const CommandContext &context, const QString &code, const QString &reason)
{
    // Returns the status as well as printing, so that callers can end with a single return.
    context.results.print_failure(name(), QStringLiteral("database"), code, reason);
    return ExitStatus::kFailed;
}
