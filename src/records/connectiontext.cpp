/*
 * Hides passwords in two passes over a text: patterns catch the URI and password= forms whatever
 * the value, then the exact values found by passwords_of are replaced wherever they still stand.
 */
#include "connectiontext.h"

#include <QRegularExpression>
#include <QStringList>
#include <libpq-fe.h>

namespace ConnectionText {

namespace {

const QString kHidden = QStringLiteral("***");

// The password values that the connection string and the environment carry.
QStringList passwords_of(const QString &connection)
{
    QStringList found;
    const QString from_environment = qEnvironmentVariable("PGPASSWORD");
    if (!from_environment.isEmpty())
        found << from_environment;
    char *error = nullptr;
    // libpq decodes quoting and percent escapes, so the plain value is found too: p%40ss in a URI
    // gives p@ss. A string it cannot parse returns null, leaving only PGPASSWORD.
    PQconninfoOption *options = PQconninfoParse(connection.toUtf8().constData(), &error);
    PQfreemem(error);
    if (!options)
        return found;
    for (PQconninfoOption *option = options; option->keyword; ++option) {
        if (qstrcmp(option->keyword, "password") == 0 && option->val && *option->val)
            found << QString::fromUtf8(option->val);
    }
    PQconninfoFree(options);
    return found;
}

}

QString scrubbed(const QString &text, const QString &connection)
{
    QString shown = text;
    // The user name is captured and put back, so of bob:x1 only x1 is hidden.
    static const QRegularExpression uri_password(QStringLiteral("(://[^:/@?#\\s]*):[^@/?#\\s]*@"));
    static const QRegularExpression key_password(
        QStringLiteral("(password\\s*=\\s*)('(?:[^'\\\\]|\\\\.)*'|[^&\\s]+)"),
        QRegularExpression::CaseInsensitiveOption);
    shown.replace(uri_password, QStringLiteral("\\1:") + kHidden + QLatin1Char('@'));
    shown.replace(key_password, QStringLiteral("\\1") + kHidden);
    for (const QString &password : passwords_of(connection))
        shown.replace(password, kHidden);
    return shown;
}

}
