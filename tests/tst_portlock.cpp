#include "utilities/portlock.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <unistd.h>

// The lock a run holds on its box's port from the first open to its end.
class TestPortLock : public QObject
{
    Q_OBJECT

private slots:
    // A second holder is kept out and told who holds the port; once the
    // first lets go, the second takes it.
    void second_holder_is_kept_out_and_told_who_holds_it()
    {
        const QString port = QStringLiteral("/nonexistent/k7q2-test-port-%1").arg(::getpid());
        PortLock first(port);
        PortLock second(port);
        QVERIFY(first.take());
        QVERIFY(first.take());
        QVERIFY(!second.take());
        QCOMPARE(second.holder_pid(), qint64(::getpid()));
        first.release();
        QVERIFY(second.take());
        QVERIFY(second.is_held());
    }

    // One port by any of its spellings; another port has a lock of its own.
    void ports_are_named_by_their_path_data()
    {
        QTest::addColumn<QString>("one");
        QTest::addColumn<QString>("other");
        QTest::addColumn<bool>("same");
        QTest::newRow("bare name and /dev path") << "ttyUSB7" << "/dev/ttyUSB7" << true;
        QTest::newRow("dots in the path") << "/dev/./ttyUSB7" << "/dev/ttyUSB7" << true;
        QTest::newRow("two ports") << "ttyUSB7" << "ttyUSB8" << false;
        QTest::newRow("slashes are not underscores") << "/tmp/a_b" << "/tmp/a/b" << false;
    }

    void ports_are_named_by_their_path()
    {
        QFETCH(QString, one);
        QFETCH(QString, other);
        QFETCH(bool, same);
        QCOMPARE(PortLock::lock_path(one) == PortLock::lock_path(other), same);
    }

    // A link planted at the lock's name is never followed: its target stays
    // as it was, and the port is still locked.
    void planted_link_is_not_followed()
    {
        QTemporaryDir folder;
        const QString target = folder.filePath(QStringLiteral("target"));
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("keep") == 4);
        file.close();
        const QString port = folder.filePath(QStringLiteral("port"));
        const QString lock_path = PortLock::lock_path(port);
        QFile::remove(lock_path);
        QVERIFY(QFile::link(target, lock_path));
        {
            PortLock lock(port);
            PortLock second(port);
            QVERIFY(lock.take());
            QVERIFY(!second.take());
            QVERIFY(!QFileInfo(lock_path).isSymLink());
        }
        QFile::remove(lock_path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("keep"));
    }
};

QTEST_GUILESS_MAIN(TestPortLock)
#include "tst_portlock.moc"
