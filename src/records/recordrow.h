#ifndef RECORDROW_H
#define RECORDROW_H

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// One record line as a row of the records table, in the form the insert
// reads (a JSON object with the table's column names). Texts from a box are
// data: they travel inside one bound parameter, never in a statement.
namespace RecordRow {

// The row of one record line; id derived from the line when the record has none.
QJsonObject of(const QJsonObject &record, const QByteArray &line);
// The statement that inserts a JSON array of rows, bound as $1; a row whose
// id is already there is left alone.
QString insert_statement();

}

#endif
