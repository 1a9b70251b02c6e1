#ifndef CONNECTIONTEXT_H
#define CONNECTIONTEXT_H

#include <QString>

// A database's connection string as it may be shown: every message that
// names the database or repeats what libpq said goes through here, so a
// password written into the string, or handed to libpq by PGPASSWORD, is
// never printed or logged.
namespace ConnectionText {

// The text with any password in it replaced by "***": the password of a URI
// (user:secret@host), a password= key or query parameter, and the very
// values the connection string and PGPASSWORD hold.
QString scrubbed(const QString &text, const QString &connection);

}

#endif
