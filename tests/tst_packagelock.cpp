#include "process/packagelock.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSysInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

// Runs that pack into one folder take turns; a lock of a run that died is
// taken over; a folder that takes no lock file does not stop a run.
class TestPackageLock : public QObject
{
    Q_OBJECT

    // A run's pause: the event loop runs meanwhile, and the run goes on.
    const PackageLock::Pause waiting = [](int msec) {
        QTest::qWait(msec);
        return true;
    };

private slots:
    void a_second_run_waits_for_the_first()
    {
        QTemporaryDir folder;
        PackageLock first(folder.path());
        PackageLock second(folder.path());
        QVERIFY(first.take(1000, waiting));
        QVERIFY(!second.take(200, waiting));

        QTimer::singleShot(300, [&first] { first.release(); });
        QElapsedTimer clock;
        clock.start();
        QVERIFY(second.take(10000, waiting));
        QVERIFY(clock.elapsed() >= 250);
        QVERIFY(second.is_held());
    }

    // A run stopped while it waits for the folder stops waiting at once.
    void a_stopped_run_stops_waiting()
    {
        QTemporaryDir folder;
        PackageLock first(folder.path());
        PackageLock second(folder.path());
        QVERIFY(first.take(1000, waiting));
        int pauses = 0;
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!second.take(60000, [&pauses](int) { return ++pauses < 3; }));
        QCOMPARE(pauses, 3);
        QVERIFY(clock.elapsed() < 30000);
        QVERIFY(!second.is_held());
    }

    void the_lock_of_a_run_that_died_is_taken_over()
    {
        QTemporaryDir folder;
        QProcess ended;
        ended.start(QStringLiteral("sleep"), {QStringLiteral("0.1")});
        QVERIFY(ended.waitForStarted(5000));
        const qint64 pid = ended.processId();
        QVERIFY(ended.waitForFinished(5000));
        QFile left(folder.filePath(QLatin1String(PackageLock::kFileName)));
        QVERIFY(left.open(QIODevice::WriteOnly));
        left.write(QByteArray::number(pid) + "\nk7q2tool\n" + QSysInfo::machineHostName().toUtf8() + "\n");
        left.close();

        PackageLock lock(folder.path());
        QVERIFY(lock.take(1000, waiting));
        QVERIFY(lock.is_held());
    }

    // A link at the lock's name is never followed: it is removed and the
    // lock taken; what it points to, if anything, stays as it was.
    void a_link_at_the_lock_is_taken_over_data()
    {
        QTest::addColumn<bool>("dangling");
        QTest::newRow("dangling") << true;
        QTest::newRow("to a file outside") << false;
    }

    void a_link_at_the_lock_is_taken_over()
    {
        QFETCH(bool, dangling);
        QTemporaryDir folder;
        QTemporaryDir outside;
        const QString target = outside.filePath(QStringLiteral("target"));
        if (!dangling) {
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("left alone");
        }
        const QString name = folder.filePath(QLatin1String(PackageLock::kFileName));
        QVERIFY(QFile::link(target, name));

        PackageLock lock(folder.path());
        QElapsedTimer clock;
        clock.start();
        QVERIFY(lock.take(5000, waiting));
        QVERIFY(clock.elapsed() < 1000);
        QVERIFY(lock.is_held());
        QVERIFY(!QFileInfo(name).isSymLink());
        if (dangling) {
            QVERIFY(!QFile::exists(target));
        } else {
            QFile file(target);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray("left alone"));
        }
    }

    // A lock that stays held is named, with the process that holds it.
    void a_lock_not_taken_names_itself_and_its_holder()
    {
        QTemporaryDir folder;
        PackageLock first(folder.path());
        PackageLock second(folder.path());
        QVERIFY(first.take(1000, waiting));
        QVERIFY(!second.take(100, waiting));
        QCOMPARE(second.failure_text(), QStringLiteral("the package lock %1 is held by process %2")
                                            .arg(folder.filePath(QLatin1String(PackageLock::kFileName)))
                                            .arg(QCoreApplication::applicationPid()));
    }

    void a_folder_without_a_lock_file_is_not_locked()
    {
        QTemporaryDir folder;
        PackageLock lock(folder.filePath(QStringLiteral("not-there")));
        QVERIFY(lock.take(1000, waiting));
        QVERIFY(!lock.is_held());
    }
};

QTEST_GUILESS_MAIN(TestPackageLock)
#include "tst_packagelock.moc"
