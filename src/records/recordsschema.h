#ifndef RECORDSSCHEMA_H
#define RECORDSSCHEMA_H

#include <QString>

class RecordsDatabase;

// The tables of a plant's records database and their versions. Each
// migration takes the schema one version forward and is never changed once
// shipped; k7q2_schema holds the version reached. A database newer than this
// program is left alone.
namespace RecordsSchema {

constexpr const char *kRecordsTable = "upgrade_records";

// Brings the schema to this program's version inside one transaction (two
// stations initialising at once wait for each other). The version reached,
// or -1 with the reason in *problem.
int init(RecordsDatabase &database, QString *problem);
// The version the program knows.
int latest_version();

}

#endif
