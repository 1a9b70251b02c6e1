/*
 * Checks IniEditor::set_value() from two sides: the value as QSettings reads it back, and the
 * bytes of the file around it. The tests share one settings.ini in a temporary folder, so each
 * test writes or removes that file before it calls the editor. A last test gives a path that
 * cannot exist and expects an error text and an untouched file.
 */
#include "utilities/inieditor.h"
#include "utilities/utf8text.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// One value of an INI file changed in place: QSettings reads every value back
// as it was given, and every other line of the file stays as it was.
class TestIniEditor : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir folder;

    QString path() const { return folder.filePath(QStringLiteral("settings.ini")); }

    // A failed write ends the whole run through qFatal(), since the checks after it would judge
    // the wrong content. The file is closed when the function returns, so the editor finds it
    // complete.
    void write_file(const QByteArray &content)
    {
        QFile file(path());
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            qFatal("cannot write %s", qPrintable(path()));
    }

    QByteArray file_bytes() const
    {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Takes the path in QSettings form, group and key joined by a slash, such as app/last_path.
    QVariant read_back(const QString &key_path) const
    {
        QSettings settings(path(), QSettings::IniFormat);
        Utf8Text::use_for(settings);
        return settings.value(key_path);
    }

private slots:
    void values_read_back_unchanged_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("number") << QStringLiteral("2");
        QTest::newRow("empty") << QString();
        QTest::newRow("folder") << QStringLiteral("/home/operator/firmware");
        QTest::newRow("backslashes") << QStringLiteral("C:\\fw\\new");
        // QSettings reads an unquoted comma as a list separator, and toString() of a list of two
        // is empty.
        QTest::newRow("comma") << QStringLiteral("/srv/a,b");
        QTest::newRow("semicolon and equals") << QStringLiteral("x;y=z");
        // Without quotes QSettings would drop the outer spaces.
        QTest::newRow("spaces at the ends") << QStringLiteral("  padded ");
        QTest::newRow("double quotes") << QStringLiteral("say \"hi\"");
        QTest::newRow("line breaks and tab") << QStringLiteral("one\r\ntwo\tthree");
        // The literal is split in two because \x takes as many hex digits as follow: in one piece,
        // 1f would become part of the escape.
        QTest::newRow("control byte before a hex digit") << QStringLiteral("\x01" "1f");
        // QSettings stores typed values as text that begins with @, so a plain string like this
        // must be escaped to come back as a string.
        QTest::newRow("typed-value marker") << QStringLiteral("@Variant(x)");
        QTest::newRow("chinese and japanese") << QStringLiteral("/srv/升级包/日本語");
        // These four UTF-8 bytes are one character, which a QString holds as two UTF-16 units.
        QTest::newRow("outside the basic plane") << QString::fromUtf8("/srv/\xF0\x9F\x93\xA6 box");
    }

    void values_read_back_unchanged()
    {
        QFETCH(QString, value);
        write_file("; kept\n[app]\nlast_path=old\n");
        QString error;
        QVERIFY2(IniEditor::set_value(path(), "app", "last_path", value, &error), qPrintable(error));
        QCOMPARE(read_back("app/last_path").toString(), value);
        // Only the start is compared: how the value is quoted or escaped is left to the editor.
        QVERIFY(file_bytes().startsWith("; kept\n[app]\nlast_path="));
    }

    void the_line_goes_where_it_belongs_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("key present")
            << QByteArray("; head\n[a]\nk=1 ; old\n\n[b]\nk=2\n") << QByteArray("; head\n[a]\nk=1 ; old\n\n[b]\nk=7\n");
        // The new line follows the last key of the group, ahead of the comment and the blank line
        // that end it.
        QTest::newRow("key added to its group")
            << QByteArray("[b]\nx=1\n; note\n\n[c]\ny=2\n") << QByteArray("[b]\nx=1\nk=7\n; note\n\n[c]\ny=2\n");
        QTest::newRow("same key in another group untouched")
            << QByteArray("[a]\nk=1\n[b]\n") << QByteArray("[a]\nk=1\n[b]\nk=7\n");
        // The last line has no line end here, so one is added before the blank line and the new
        // group.
        QTest::newRow("group added") << QByteArray("[a]\nk=1") << QByteArray("[a]\nk=1\n\n[b]\nk=7\n");
        QTest::newRow("CRLF file") << QByteArray("[b]\r\nk=1\r\nx=2\r\n") << QByteArray("[b]\r\nk=7\r\nx=2\r\n");
        QTest::newRow("comment that looks like the key")
            << QByteArray("[b]\n;k=old\nk=1\n") << QByteArray("[b]\n;k=old\nk=7\n");
        QTest::newRow("no file yet") << QByteArray() << QByteArray("[b]\nk=7\n");
    }

    void the_line_goes_where_it_belongs()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        // Rows share the folder; without this, the row with an empty "before" would find the file
        // of the row before it.
        QFile::remove(path());
        if (!before.isEmpty())
            write_file(before);
        QString error;
        QVERIFY2(IniEditor::set_value(path(), "b", "k", "7", &error), qPrintable(error));
        QCOMPARE(file_bytes(), after);
        QCOMPARE(read_back("b/k").toString(), QStringLiteral("7"));
    }

    void a_folder_that_cannot_hold_the_file_is_reported()
    {
        QString error;
        // The parent of this path is a regular file, so creating the file fails even for root,
        // whom a folder without write permission would not stop.
        const QString inside_a_file = path() + QStringLiteral("/nested.ini");
        write_file("[a]\n");
        QVERIFY(!IniEditor::set_value(inside_a_file, "a", "k", "1", &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(file_bytes(), QByteArray("[a]\n"));
    }
};

QTEST_GUILESS_MAIN(TestIniEditor)
#include "tst_inieditor.moc"
