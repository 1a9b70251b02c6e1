/*
 * Runs a real station window with a simulated box and compares three views of the same record: the
 * verdict on the tile, the labels in the header, and the row count read over a separate
 * connection. The server and its schema are made once for the whole class, while the fixture and
 * the records folder are new for each test. PGPASSFILE is shared by the whole process: the station
 * and rows_of both log in through it, so a test that changes it must put the right file back
 * before it counts rows.
 */
#include "offscreen_leaks.h"

#include "postgresserver.h"
#include "records/recordsdatabase.h"
#include "records/recordsschema.h"
#include "station/stationtexts.h"
#include "widgetparts.h"
#include "window/stationtile.h"
#include "window/stationwindow.h"
#include "windowfixture.h"

#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// The station window ships its records to a real PostgreSQL server that the
// test starts, as the command-line station does: each record in the table
// once, and with the database away, or refusing the station's password, the
// boxes upgrade all the same while the header says, in the operator's
// language, why and how many records wait, until they are shipped.
class TestStationWindowRecords : public QObject, private WindowFixture
{
    Q_OBJECT

private:
    // An upper bound, not a delay: the QTRY macros poll and go on as soon as their condition
    // holds.
    static constexpr int kUpgradeMsec = 60000;

    // Shared by all tests, so rows stay in the table from one test to the next; that is why every
    // test plugs a box with a serial of its own.
    PostgresServer server;
    QTemporaryDir work;
    // Replaced for every test, so a record left waiting by one test is neither counted nor shipped
    // by the next.
    std::unique_ptr<QTemporaryDir> records;

    // Opens a new connection per call and gives -1 when connecting or querying fails. A 0
    // therefore means the query really ran and found nothing, and a polling comparison with 1
    // simply tries again while the server is away.
    qint64 rows_of(const QString &serial) const
    {
        RecordsDatabase database;
        RecordsDatabase::Rows rows;
        if (!database.connect(server.url())
            || !database.query(QStringLiteral("SELECT count(*) FROM upgrade_records WHERE serial = $1"),
                               {serial.toUtf8()}, &rows))
            return -1;
        return rows.values.value(0).value(0).toLongLong();
    }

    // Settings and board options must name the same records folder, which init has to have
    // created. The caller owns the window; the tests keep it in a local, so it is gone before
    // cleanup deletes the folder.
    std::unique_ptr<StationWindow> open_station(const QString &database, const QString &port)
    {
        StationSettings settings;
        settings.start = true;
        settings.records_folder = records->path();
        settings.records_database = database;
        StationBoard::Options options;
        options.worker_program = QStringLiteral(K7_DIST_DIR "/k7q2tool");
        options.records_folder = records->path();
        options.named_ports = QStringList{port};
        auto window = std::make_unique<StationWindow>(settings, options);
        window->show();
        return window;
    }

    // Qt emits activated only when a user picks an entry, not on setCurrentIndex, so the signal is
    // sent by hand to act like the operator.
    static void choose_language(StationWindow &window, int language)
    {
        auto *combo = part<QComboBox>(window, "cb_language");
        combo->setCurrentIndex(language);
        emit combo->activated(language);
    }

    // Loads the expected text into a StationTexts of its own, so the comparison does not lean on
    // what the window has loaded.
    static QString station_text(int language, const QString &key)
    {
        StationTexts texts;
        texts.load_language(language);
        return texts.text(key);
    }

    BoxSimulator &plug(const QString &serial)
    {
        BoxIdentity identity;
        identity.serial = serial;
        return plug_box({}, {}, identity);
    }

private slots:
    // The password file must be named before the first connect, because libpq looks it up while
    // connecting. The table has to exist before any station ships to it.
    void initTestCase()
    {
        QVERIFY2(server.start(), qPrintable(server.error_text()));
        qputenv("PGPASSFILE", QFile::encodeName(server.password_file()));
        RecordsDatabase database;
        QString problem;
        QVERIFY2(database.connect(server.url()), qPrintable(database.error_text()));
        QVERIFY2(RecordsSchema::init(database, &problem) > 0, qPrintable(problem));
    }

    void init()
    {
        QVERIFY2(set_up(), qPrintable(set_up_failure()));
        // Short retry times, so that a station whose database was away tries again well within the
        // test's time limit.
        installation->set_setting("records", "retry_msec", 100);
        installation->set_setting("records", "retry_longest_msec", 400);
        installation->reload_settings();
        records = std::make_unique<QTemporaryDir>();
    }

    // QtTest runs this after a failed test too, so a test that stopped with the wrong password
    // file set does not spoil the next one.
    void cleanup()
    {
        tear_down();
        records.reset();
        qputenv("PGPASSFILE", QFile::encodeName(server.password_file()));
    }

    void each_record_reaches_the_table_once()
    {
        const BoxSimulator &box = plug(QStringLiteral("WINDOW-SHIPPED"));
        auto window = open_station(server.url(), box.link_path());
        // The emptiness check comes first because tiles()[0] needs a tile to exist; the verdict
        // stays empty until the upgrade has ended.
        QTRY_VERIFY_WITH_TIMEOUT(!window->tiles().empty() && !window->tiles()[0]->verdict().isEmpty(), kUpgradeMsec);
        QCOMPARE(window->tiles()[0]->verdict(), QStringLiteral("PASS"));
        QTRY_COMPARE_WITH_TIMEOUT(rows_of(QStringLiteral("WINDOW-SHIPPED")), qint64(1), kUpgradeMsec);
        QVERIFY(!part<QLabel>(*window, "lb_database_problem")->isVisible());
        QVERIFY(!part<QLabel>(*window, "lb_not_in_database")->isVisible());

        // Opened again on the same folder, the station ships nothing twice.
        window.reset();
        window = open_station(server.url(), box.link_path());
        // The renamed file shows that the second window has the day's records behind it; only then
        // does counting again mean anything.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(records->filePath(QDate::currentDate().toString("yyyy-MM-dd")
                                                                  + ".jsonl.shipped")),
                                 kUpgradeMsec);
        // A polling comparison would pass at once, as the count is already 1. The fixed wait
        // leaves time for a second row to turn up.
        QTest::qWait(500);
        QCOMPARE(rows_of(QStringLiteral("WINDOW-SHIPPED")), qint64(1));
    }

    // The operator reads what is wrong in the window's language, never
    // libpq's English, and the box is upgraded all the same.
    void trouble_is_said_in_the_language_data()
    {
        QTest::addColumn<QString>("trouble");
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("key");
        // Five rows for the database being away and two for the refused password, seven in all;
        // key names the text the header must show.
        for (int language = 0; language < 5; ++language)
            QTest::newRow(qPrintable(QStringLiteral("away, language %1").arg(language)))
                << "away" << language << "station_database_away";
        for (int language : {1, 2})
            QTest::newRow(qPrintable(QStringLiteral("password refused, language %1").arg(language)))
                << "password" << language << "station_database_login";
    }

    void trouble_is_said_in_the_language()
    {
        QFETCH(QString, trouble);
        QFETCH(int, language);
        QFETCH(QString, key);
        QString database = server.url();
        if (trouble == QLatin1String("away")) {
            // Port 1 normally has no listener, so the connection is refused quickly instead of
            // timing out.
            database = QStringLiteral("postgresql://k7@127.0.0.1:1/postgres");
        } else {
            const QString wrong = work.filePath(QStringLiteral("wrong-pgpass"));
            QFile file(wrong);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("*:*:*:k7:not-the-password\n") > 0);
            file.close();
            // libpq ignores a password file that group or others can read, and the login would
            // then fail for lack of a password instead of a wrong one.
            QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
            qputenv("PGPASSFILE", QFile::encodeName(wrong));
        }
        const QString serial = QStringLiteral("WINDOW-%1-%2").arg(trouble).arg(language);
        const BoxSimulator &box = plug(serial);
        auto window = open_station(database, box.link_path());
        choose_language(*window, language);
        QTRY_VERIFY_WITH_TIMEOUT(!window->tiles().empty() && !window->tiles()[0]->verdict().isEmpty(), kUpgradeMsec);
        QCOMPARE(window->tiles()[0]->verdict(), station_text(language, "station_pass"));

        QLabel *problem = part<QLabel>(*window, "lb_database_problem");
        QTRY_VERIFY_WITH_TIMEOUT(problem->isVisible(), kUpgradeMsec);
        QCOMPARE(problem->text(), station_text(language, key));
        QTRY_COMPARE_WITH_TIMEOUT(text_of(*window, "lb_not_in_database"),
                                  station_text(language, "station_not_in_database").arg(1), kUpgradeMsec);
        // An untranslated libpq message would usually name the host, so its absence backs up the
        // text comparison above.
        QVERIFY(!problem->text().contains(QStringLiteral("127.0.0.1")));
        QVERIFY(!problem->text().contains(server.password()));
        // rows_of logs in with this file; with the wrong one it would return -1 and not the
        // expected 0.
        qputenv("PGPASSFILE", QFile::encodeName(server.password_file()));
        QCOMPARE(rows_of(serial), qint64(0));
    }

    // The database stopped while the station runs: the box upgraded
    // meanwhile waits, is counted, and reaches the table once it is back.
    void database_back_ships_what_waited()
    {
        // The server goes down before the window opens, so the record cannot be shipped at first
        // and has to wait in the folder.
        QVERIFY2(server.stop(), qPrintable(server.error_text()));
        const BoxSimulator &box = plug(QStringLiteral("WINDOW-WAITED"));
        auto window = open_station(server.url(), box.link_path());
        QTRY_VERIFY_WITH_TIMEOUT(!window->tiles().empty() && !window->tiles()[0]->verdict().isEmpty(), kUpgradeMsec);
        QCOMPARE(window->tiles()[0]->verdict(), QStringLiteral("PASS"));
        QTRY_COMPARE_WITH_TIMEOUT(text_of(*window, "lb_not_in_database"),
                                  QStringLiteral("1 records not yet in the database"), kUpgradeMsec);
        QVERIFY(part<QLabel>(*window, "lb_database_problem")->isVisible());

        // The open window keeps the URL it was given, and the schema is not made again, so the
        // server must come back at the same place with its data.
        QVERIFY2(server.start_again(), qPrintable(server.error_text()));
        QTRY_COMPARE_WITH_TIMEOUT(rows_of(QStringLiteral("WINDOW-WAITED")), qint64(1), kUpgradeMsec);
        // The row can be visible to another connection before the header has caught up, so both
        // labels are polled.
        QTRY_VERIFY_WITH_TIMEOUT(!part<QLabel>(*window, "lb_database_problem")->isVisible(), kUpgradeMsec);
        QTRY_VERIFY_WITH_TIMEOUT(!part<QLabel>(*window, "lb_not_in_database")->isVisible(), kUpgradeMsec);
    }
};

QTEST_MAIN(TestStationWindowRecords)
#include "tst_stationwindow_records.moc"
