/*
 * Installs the build into a temporary prefix, takes away write permission and runs the installed
 * programs against a simulated box. initTestCase() picks the user, installs, records the state of
 * the prefix and starts the simulator, whose link is the port for the later tests. command()
 * builds each command line, so the programs get the same user and per-user folders. The tests
 * depend on their order: Qt runs them as declared, and the last one compares the prefix with the
 * record taken at the start.
 */
#include "linkwait.h"
#include "toolprocess.h"
#include "core/toolversion.h"
#include "utilities/inieditor.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <pwd.h>
#include <unistd.h>

// The build installed into a temporary prefix that the programs may not
// write, used from another working directory: as user nobody on a root-owned
// prefix when the tests run as root (root ignores file modes), otherwise as
// the user running the tests on a prefix without write permission. The
// programs read the shipped data from share/k7q2-upgrader and write the log,
// built packages and settings changes to the per-user places, which point
// into the test's own folder; nothing is written under the prefix.
class TestInstalledCopy : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir root;
    QString base;
    QString prefix;
    // The words that switch the user, put in front of each command; empty when the tests do not
    // run as root.
    QStringList run_as;
    QProcess box;
    // State of the prefix after installation, as listing() gives it;
    // nothing_was_written_under_the_prefix() compares against it.
    QMap<QString, QString> installed_files;

    static constexpr int kRunMsec = 120000;

    QString place(const QString &relative) const { return base + QLatin1Char('/') + relative; }
    QString data_file(const QString &relative) const { return prefix + "/share/k7q2-upgrader/" + relative; }
    QString link() const { return place("box/link"); }

    // How a program of the prefix is started: as the user chosen above, with
    // the per-user places in the test's folder.
    QStringList command(const QString &program, const QStringList &arguments,
                        const QString &state_home = QString()) const
    {
        // The user switch comes before env, and env before the program, so the first word is the
        // one to execute: setpriv when running as root, otherwise env. For a scan as a normal user
        // the line reads env, HOME=..., the other variables, <prefix>/bin/k7q2tool, scan.
        return run_as
               + QStringList{"env", "HOME=" + place("home"), "XDG_CONFIG_HOME=" + place("config"),
                             "XDG_STATE_HOME=" + (state_home.isEmpty() ? place("state") : state_home),
                             "XDG_CACHE_HOME=" + place("cache"), "QT_QPA_PLATFORM=offscreen",
                             prefix + "/bin/" + program}
               + arguments;
    }

    ToolProcess run(const QString &program, const QStringList &arguments, const QString &state_home = QString())
    {
        const QStringList line = command(program, arguments, state_home);
        return ToolProcess::run(line.first(), line.mid(1), place("work"), kRunMsec);
    }

    // Every file and folder under the prefix with its size, time and mode.
    QMap<QString, QString> listing() const
    {
        QMap<QString, QString> files;
        // Hidden and System bring in dot files and broken links, so that a stray one shows up in
        // the comparison too.
        QDirIterator it(prefix, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            // The map is ordered by relative path, so two listings compare equal whatever order
            // the folders are read in.
            files.insert(QDir(prefix).relativeFilePath(info.filePath()),
                         QStringLiteral("%1 %2 %3")
                             .arg(info.size())
                             .arg(info.lastModified().toMSecsSinceEpoch())
                             .arg(int(info.permissions()), 0, 16));
        }
        return files;
    }

    static bool set_writable(const QString &top, bool writable)
    {
        // The paths are collected before a mode is changed, so the walk is not affected by the
        // changes.
        QStringList paths{top};
        QDirIterator it(top, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            paths << it.next();
        const QFileDevice::Permissions write = QFileDevice::WriteOwner | QFileDevice::WriteUser
                                               | QFileDevice::WriteGroup | QFileDevice::WriteOther;
        for (const QString &path : paths) {
            const QFileInfo info(path);
            // Setting permissions on a link would change the file it points to, which may lie
            // outside the tree.
            if (info.isSymLink())
                continue;
            // Write bits are cleared for owner, group and others, but only the owner's comes back:
            // 0775 becomes 0555 and later 0755.
            const QFileDevice::Permissions kept = info.permissions() & ~write;
            const QFileDevice::Permissions owner_write = QFileDevice::WriteOwner | QFileDevice::WriteUser;
            if (!QFile::setPermissions(path, writable ? kept | owner_write : kept))
                return false;
        }
        return true;
    }

    // A folder the programs' user owns.
    bool make_user_folder(const QString &relative, uid_t uid, gid_t gid)
    {
        if (!QDir().mkpath(place(relative)))
            return false;
        // Without a user switch the folder already belongs to the right user; changing the owner
        // is needed, and permitted, as root.
        return run_as.isEmpty() || ::chown(QFile::encodeName(place(relative)).constData(), uid, gid) == 0;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(root.isValid());
        // Paths are compared as text with what the programs print, so links in the temporary path
        // are resolved once here.
        base = QFileInfo(root.path()).canonicalFilePath();
        uid_t uid = ::geteuid();
        gid_t gid = ::getegid();
        if (uid == 0) {
            // The record lies in storage that a later call may overwrite, so the two ids are
            // copied out of it.
            const passwd *nobody = ::getpwnam("nobody");
            if (!nobody)
                QSKIP("running as root and there is no user nobody to run the installed programs as");
            if (QStandardPaths::findExecutable("setpriv").isEmpty())
                QSKIP("running as root and setpriv (util-linux) is missing, so the programs cannot run as another user");
            uid = nobody->pw_uid;
            gid = nobody->pw_gid;
            run_as = QStringList{"setpriv", QStringLiteral("--reuid=%1").arg(uid), QStringLiteral("--regid=%1").arg(gid),
                                 "--clear-groups"};
            // A trial run of "true" shows whether the switch works here. Where it does not, the
            // tests are skipped instead of failing one by one.
            if (QProcess::execute(run_as.first(), run_as.mid(1) + QStringList{"true"}) != 0)
                QSKIP("setpriv cannot switch to user nobody here (no CAP_SETUID?)");
        }
        // QTemporaryDir creates its folder for the owner alone. Mode 0755 lets the other user pass
        // through it to the prefix and the per-user folders.
        QVERIFY(QFile::setPermissions(root.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                       | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                                       | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                                       | QFileDevice::ExeOther));

        prefix = place("prefix");
        QProcess install;
        install.start(QStringLiteral(K7_CMAKE_COMMAND), {"--install", K7_BUILD_DIR, "--prefix", prefix});
        QVERIFY(install.waitForFinished(kRunMsec));
        QVERIFY2(install.exitCode() == 0, install.readAll().constData());

        // A start language other than the last one: the window's first start
        // then has a change to save.
        QString error;
        QVERIFY2(IniEditor::set_value(data_file("ini/K7Q2A_upgrader.ini"), "app_lang", "K7Q2A", "2", &error),
                 qPrintable(error));
        // Write permission goes after the last wanted change and before the record is taken,
        // because modes and times are part of the listing.
        QVERIFY(set_writable(prefix, false));
        installed_files = listing();

        // These lie beside the prefix, not in it, and belong to the user the programs run as.
        for (const char *folder : {"home", "config", "state", "cache", "work", "box"})
            QVERIFY2(make_user_folder(folder, uid, gid), folder);
        // The simulator is started through command() too, so it creates its link as the same user
        // that will open it.
        const QStringList line = command("k7q2-boxsim", {"--link", link()});
        box.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        box.start(line.first(), line.mid(1));
        // The later tests use the link as their port, so they must not begin before it exists.
        QVERIFY(wait_until([this] { return QFileInfo::exists(link()); }, 20000));
    }

    void cleanupTestCase()
    {
        if (box.state() != QProcess::NotRunning) {
            box.terminate();
            box.waitForFinished(10000);
        }
        // The prefix is still empty when setup stopped before choosing it. Otherwise the owner
        // gets write permission back, without which the temporary folder could not be removed.
        if (!prefix.isEmpty())
            set_writable(prefix, true);
    }

    void programs_tell_their_version()
    {
        const ToolProcess tool = run("k7q2tool", {"--version"});
        QCOMPARE(tool.exit_code, 0);
        QCOMPARE(QString::fromUtf8(tool.out), "k7q2tool " + ToolVersion::number() + "\n");
        const ToolProcess window = run("k7q2-upgrader", {"--version"});
        QCOMPARE(window.exit_code, 0);
        QCOMPARE(QString::fromUtf8(window.out), "k7q2-upgrader " + ToolVersion::number() + "\n");
    }

    void scan_and_upgrade_end_verified_with_writes_in_the_user_places()
    {
        const ToolProcess scan = run("k7q2tool", {"scan", "--json", "--port", link()});
        QVERIFY2(scan.exit_code == 0, scan.transcript());
        const QJsonArray boxes = scan.json_out().value("boxes").toArray();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.at(0).toObject().value("port").toString(), link());

        const ToolProcess upgrade = run("k7q2tool", {"upgrade", "--json", "--port", link()});
        QVERIFY2(upgrade.exit_code == 0, upgrade.transcript());
        const QJsonObject result = upgrade.json_out();
        QCOMPARE(result.value("result").toString(), QStringLiteral("verified"));
        // The built package belongs under the cache folder, since the program cannot write beside
        // the shipped data.
        const QString package = place("cache/k7q2-upgrader/K7Q2A/K7Q2A_v1.0.0.7.img");
        QCOMPARE(result.value("package").toString(), package);
        QVERIFY(QFileInfo(package).size() > 0);

        QFile log(place("state/k7q2-upgrader/debuglog.log"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray text = log.readAll();
        QVERIFY(text.contains("finish upg"));
        // The log naming the folder under the prefix shows that the shipped data was the source.
        QVERIFY(text.contains(data_file("internal_upg/K7Q2A").toUtf8()));
        // The working directory must stay empty: a file written by a relative path would land
        // there.
        QCOMPARE(QDir(place("work")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    void window_saves_a_change_in_the_user_settings_file()
    {
        const QString personal = place("config/k7q2-upgrader/K7Q2A_upgrader.ini");
        QProcess window;
        const QStringList line = command("k7q2-upgrader", {});
        window.setWorkingDirectory(place("work"));
        window.start(line.first(), line.mid(1));
        // The first start has something to save because initTestCase() set the start language to
        // 2. Both waits end before the window is stopped, as it needs time to write the file and
        // to finish starting.
        const bool saved = wait_until([&] { return QFileInfo(personal).size() > 0; }, 30000);
        const bool started = wait_until([&] {
            QFile log(place("state/k7q2-upgrader/debuglog.log"));
            return log.open(QIODevice::ReadOnly) && log.readAll().contains("启动完成");
        }, 30000);
        // setpriv and env replace themselves with the program they start, so the signal reaches
        // the window itself.
        window.terminate();
        QVERIFY(window.waitForFinished(10000));
        // The results are checked after the window has ended, so a failed check leaves no process
        // behind.
        QVERIFY2(saved, window.readAllStandardError().constData());
        QVERIFY(started);

        // Only the changed value; everything else is still read from the shipped file.
        QFile file(personal);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("[language_conf]\nlast_lang=2\n"));
        QFile log(place("state/k7q2-upgrader/debuglog.log"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(log.readAll().contains("last lang is 2"));
    }

    void nowhere_to_write_the_log_is_said_once()
    {
        // The state folder is set to one inside the read-only prefix, so the log cannot be
        // created. The scan must still succeed, and the complaint must appear on the error output
        // exactly once.
        const ToolProcess scan = run("k7q2tool", {"scan", "--port", link()}, data_file("ini"));
        QVERIFY2(scan.exit_code == 0, scan.transcript());
        QCOMPARE(scan.err.count("cannot write the log"), 1);
        QVERIFY2(scan.err.contains("k7q2tool: cannot write the log to " + data_file("ini").toUtf8()),
                 scan.transcript());
    }

    void nothing_was_written_under_the_prefix()
    {
        // This has to stay the last test: it vouches for those that ran before it.
        QCOMPARE(listing(), installed_files);
    }
};

QTEST_GUILESS_MAIN(TestInstalledCopy)
#include "tst_installed_copy.moc"
