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

private slots:
    void a_second_run_waits_for_the_first()
    {
        QTemporaryDir folder;
        PackageLock first(folder.path());
        PackageLock second(folder.path());
        QVERIFY(first.take(1000));
        QVERIFY(!second.take(200));

        QTimer::singleShot(300, [&first] { first.release(); });
        QElapsedTimer clock;
        clock.start();
        QVERIFY(second.take(10000));
        QVERIFY(clock.elapsed() >= 250);
        QVERIFY(second.is_held());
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
        QVERIFY(lock.take(1000));
        QVERIFY(lock.is_held());
    }

    void a_folder_without_a_lock_file_is_not_locked()
    {
        QTemporaryDir folder;
        PackageLock lock(folder.filePath(QStringLiteral("not-there")));
        QVERIFY(lock.take(1000));
        QVERIFY(!lock.is_held());
    }
};

QTEST_GUILESS_MAIN(TestPackageLock)
#include "tst_packagelock.moc"
