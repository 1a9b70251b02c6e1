/*
 * Holds the records database's migrations as a list of SQL texts and brings a database up to the
 * last of them. init opens a transaction, takes a lock and makes sure the version table exists;
 * migrate then reads the version reached and runs what follows it. The steps share one
 * transaction, and PostgreSQL rolls back table and index changes too, so a failed step leaves no
 * half-migrated schema.
 */
#include "recordsschema.h"

#include "recordsdatabase.h"

#include <QStringList>

namespace RecordsSchema {

namespace {

// Held for the length of the transaction, so that only one init migrates.
const char kLockKey[] = "730215";

// Version 1: one row per attempt, with what a report or a trace asks by.
const char kVersion1[] =
    "CREATE TABLE upgrade_records ("
    " id uuid PRIMARY KEY,"
    " time timestamptz NOT NULL,"
    " station text NOT NULL,"
    " port text NOT NULL,"
    " usb_place text,"
    " device text,"
    " model text NOT NULL,"
    " serial text NOT NULL,"
    " version text,"
    " result text NOT NULL CHECK (result IN ('verified', 'failed')),"
    " stage text NOT NULL,"
    " code text NOT NULL,"
    " reason text,"
    " seconds double precision NOT NULL,"
    " fingerprint text,"
    " package_sha256 text,"
    " versions_before jsonb,"
    " versions_after jsonb,"
    " versions_packed jsonb,"
    " record jsonb NOT NULL,"
    " shipped timestamptz NOT NULL DEFAULT now());"
    "CREATE INDEX upgrade_records_time ON upgrade_records (time);"
    "CREATE INDEX upgrade_records_serial ON upgrade_records (serial, time);"
    "CREATE INDEX upgrade_records_station ON upgrade_records (station, time);"
    "CREATE INDEX upgrade_records_failures ON upgrade_records (stage, code) WHERE result = 'failed';";

// Version 2: the columns a report counts by, in an index led by the station.
// Stations insert side by side, so one station's rows lie on every page of
// the table; a report of a few stations reads this index alone instead.
const char kVersion2[] =
    "CREATE INDEX upgrade_records_report ON upgrade_records (station, time)"
    " INCLUDE (id, serial, port, result, stage, code, reason, seconds);"
    "DROP INDEX upgrade_records_station;";

// The position is the version less one: version 2 is kMigrations[1]. A new migration goes at the
// end, which also raises latest_version(); moving an entry would make existing databases skip or
// repeat steps.
const char *const kMigrations[] = {kVersion1, kVersion2};

int current_version(RecordsDatabase &database, QString *problem)
{
    RecordsDatabase::Rows rows;
    // max is null over an empty table; coalesce makes it 0, so a fresh database starts at version
    // 1. Failure is -1 because 0 is a valid answer.
    if (!database.query(QStringLiteral("SELECT coalesce(max(version), 0) FROM k7q2_schema"), {}, &rows)) {
        *problem = database.error_text();
        return -1;
    }
    return rows.values.value(0).value(0).toInt();
}

int migrate(RecordsDatabase &database, QString *problem)
{
    const int found = current_version(database, problem);
    if (found < 0)
        return -1;
    if (found > latest_version()) {
        *problem = QStringLiteral("the records database has schema version %1, newer than this program's %2; "
                                  "nothing was changed")
                       .arg(found)
                       .arg(latest_version());
        return -1;
    }
    // A database at version 1 runs only kMigrations[1], one at version 2 runs nothing. Each
    // version row is written in the same transaction as its migration, so the two cannot disagree.
    for (int version = found + 1; version <= latest_version(); ++version) {
        if (!database.execute(QString::fromUtf8(kMigrations[version - 1]))
            || !database.execute(QStringLiteral("INSERT INTO k7q2_schema (version) VALUES ($1)"),
                                 {QByteArray::number(version)})) {
            *problem = database.error_text();
            return -1;
        }
    }
    return latest_version();
}

}

int latest_version()
{
    return int(sizeof kMigrations / sizeof kMigrations[0]);
}

int init(RecordsDatabase &database, QString *problem)
{
    // The lock comes before the version is read: a second init waits there and then sees what the
    // first one committed. It also covers CREATE TABLE IF NOT EXISTS, which can fail in PostgreSQL
    // when two sessions run it at once.
    const QStringList opening{
        QStringLiteral("BEGIN"),
        QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(QLatin1String(kLockKey)),
        QStringLiteral("CREATE TABLE IF NOT EXISTS k7q2_schema ("
                       " version integer PRIMARY KEY, applied timestamptz NOT NULL DEFAULT now())")};
    for (const QString &statement : opening) {
        if (!database.execute(statement)) {
            *problem = database.error_text();
            database.execute(QStringLiteral("ROLLBACK"));
            return -1;
        }
    }
    const int reached = migrate(database, problem);
    if (reached < 0 || !database.execute(QStringLiteral("COMMIT"))) {
        // A reason already given by migrate is kept; a failed COMMIT has only the database's own
        // text.
        if (problem->isEmpty())
            *problem = database.error_text();
        database.execute(QStringLiteral("ROLLBACK"));
        return -1;
    }
    return reached;
}

}
