/*
 * Checks how InstallationFolder decides where the program's data lies and where a user's files go.
 * The first test sets environment variables and asks for the per-user places; the second moves the
 * working directory and names a folder; the third passes made-up Windows paths to look_up(),
 * without touching the disk. The first two change state of the whole process, namely the
 * environment and the working directory, and put it back for the tests after them.
 */
#include "utilities/installationfolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

using Place = std::function<QString()>;
// QtTest carries column values as QVariant, so the function type needs a metatype before a row can
// hold one.
Q_DECLARE_METATYPE(Place)

// The installation folder named or not, and the per-user
// places the programs write to when it may not be written. (The program's
// own folder and share/ are found by the programs themselves: the command
// line and installed-copy tests run them from elsewhere.)
class TestInstallationFolder : public QObject
{
    Q_OBJECT

private slots:

    void per_user_places_follow_the_xdg_variables_data()
    {
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<Place>("place");
        QTest::addColumn<QString>("expected");
        // A row holds the function to ask, so one test body serves the three places.
        const Place config = &InstallationFolder::config_home;
        const Place state = &InstallationFolder::state_home;
        const Place cache = &InstallationFolder::cache_home;
        // The slash at the end of the value is dropped in the answer: /srv/cfg/ gives /srv/cfg.
        QTest::newRow("config set") << QByteArray("XDG_CONFIG_HOME") << QByteArray("/srv/cfg/") << config << "/srv/cfg";
        // A null byte array stands for a variable that is not set; the answer is then built from
        // HOME.
        QTest::newRow("config unset") << QByteArray("XDG_CONFIG_HOME") << QByteArray() << config << "/home/op/.config";
        // A relative path counts as if the variable were not set, so cfg gives /home/op/.config.
        QTest::newRow("config relative is ignored")
            << QByteArray("XDG_CONFIG_HOME") << QByteArray("cfg") << config << "/home/op/.config";
        QTest::newRow("state set") << QByteArray("XDG_STATE_HOME") << QByteArray("/srv/state") << state << "/srv/state";
        QTest::newRow("state unset") << QByteArray("XDG_STATE_HOME") << QByteArray() << state << "/home/op/.local/state";
        QTest::newRow("cache set") << QByteArray("XDG_CACHE_HOME") << QByteArray("/srv/cache") << cache << "/srv/cache";
        QTest::newRow("cache unset") << QByteArray("XDG_CACHE_HOME") << QByteArray() << cache << "/home/op/.cache";
    }

    void per_user_places_follow_the_xdg_variables()
    {
        QFETCH(QByteArray, variable);
        QFETCH(QByteArray, value);
        QFETCH(Place, place);
        QFETCH(QString, expected);
        // Both old values are read before anything is changed, and put back before QCOMPARE, which
        // leaves the function when it fails.
        const QByteArray saved = qgetenv(variable.constData());
        const QByteArray saved_home = qgetenv("HOME");
        // A fixed HOME makes the expected fallbacks, such as /home/op/.cache, the same on every
        // machine.
        qputenv("HOME", "/home/op");
        if (value.isNull())
            qunsetenv(variable.constData());
        else
            qputenv(variable.constData(), value);
        const QString found = place();
        qputenv("HOME", saved_home);
        // qputenv() with a null array would leave the variable set but empty, so one that was not
        // set before is removed again just below.
        qputenv(variable.constData(), saved);
        if (saved.isNull())
            qunsetenv(variable.constData());
        QCOMPARE(found, expected);
    }

    // A folder that holds a settings file is not used only because it is the
    // working directory; named (--installation, K7Q2_INSTALLATION) it is, with
    // the relative paths it always had, and written where it is.
    void only_a_named_working_directory_is_the_folder()
    {
        QTemporaryDir folder;
        QVERIFY(QDir(folder.path()).mkpath("ini"));
        QVERIFY(QDir(folder.path()).mkpath("internal_upg/K7Q2A"));
        QFile settings(folder.filePath("ini/K7Q2A_upgrader.ini"));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        // The file stays empty, since this test looks at places and not at settings.
        settings.close();
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(folder.path()));

        // The working directory holds a settings file by now, yet the answer is the program's own
        // folder. This needs a run in which no folder has been named yet and none is found beside
        // the test program.
        QCOMPARE(InstallationFolder::found(), InstallationFolder::Found::kNowhere);
        QCOMPARE(InstallationFolder::path(), QCoreApplication::applicationDirPath());
        QCOMPARE(InstallationFolder::settings_places().first(),
                 QCoreApplication::applicationDirPath() + "/ini/K7Q2A_upgrader.ini");

        // Naming goes through the environment variable, as the next check shows.
        InstallationFolder::name_folder(folder.path());
        QCOMPARE(qEnvironmentVariable(InstallationFolder::kEnvironmentVariable), folder.path());
        QCOMPARE(InstallationFolder::found(), InstallationFolder::Found::kNamed);
        // While the named folder is the working directory, data and log paths begin with "./", but
        // settings_file() is absolute.
        QCOMPARE(InstallationFolder::file_path("internal_upg/K7Q2A/K7Q2A_upg.ini"),
                 QStringLiteral("./internal_upg/K7Q2A/K7Q2A_upg.ini"));
        QCOMPARE(InstallationFolder::settings_file(), QDir::currentPath() + "/ini/K7Q2A_upgrader.ini");
        QCOMPARE(InstallationFolder::log_files().first(), QStringLiteral("./debuglog.log"));
        QVERIFY(InstallationFolder::may_write_in("."));
        QCOMPARE(InstallationFolder::package_file("./internal_upg/K7Q2A/K7Q2A", "./internal_upg/K7Q2A"),
                 QStringLiteral("./internal_upg/K7Q2A/K7Q2A"));

        // Named from elsewhere, its absolute path; failures name it alone.
        QVERIFY(QDir::setCurrent(previous));
        QCOMPARE(InstallationFolder::path(), QFileInfo(folder.path()).absoluteFilePath());
        // With a folder named there is one place to look, so the program's own folder is not tried
        // as a substitute.
        QCOMPARE(InstallationFolder::settings_places(), QStringList{InstallationFolder::path() + "/ini/K7Q2A_upgrader.ini"});
        // An empty name takes the naming back, so the process does not go on pointing at a folder
        // that is about to be deleted.
        InstallationFolder::name_folder(QString());
        QCOMPARE(InstallationFolder::found(), InstallationFolder::Found::kNowhere);
    }

    // Windows folders as Qt names them: the lookup asks for the settings file
    // where it belongs and answers with the folder as the system wrote it.
    void the_lookup_takes_windows_folders_as_they_are_data()
    {
        using Found = InstallationFolder::Found;
        QTest::addColumn<QString>("named");
        QTest::addColumn<QString>("programs");
        // The paths at which the settings file is to be taken as present; a path not listed counts
        // as absent.
        QTest::addColumn<QStringList>("holding_settings");
        // The enum travels as int, which QtTest can store without a metatype declaration.
        QTest::addColumn<int>("found");
        QTest::addColumn<QString>("folder");
        const QString settings = QStringLiteral("/ini/K7Q2A_upgrader.ini");
        const QString installed = QStringLiteral("C:/Program Files/k7q2-upgrader");
        QTest::newRow("installed: beside the .exe")
            << QString() << installed << QStringList{installed + settings} << int(Found::kExecutableFolder) << installed;
        QTest::newRow("spaces and letters beyond Latin-1")
            << QString() << QStringLiteral("D:/工具/K7Q2 升级") << QStringList{QStringLiteral("D:/工具/K7Q2 升级") + settings}
            << int(Found::kExecutableFolder) << QStringLiteral("D:/工具/K7Q2 升级");
        QTest::newRow("network share") << QString() << QStringLiteral("//server/tools/k7q2")
                                       << QStringList{QStringLiteral("//server/tools/k7q2") + settings}
                                       << int(Found::kExecutableFolder) << QStringLiteral("//server/tools/k7q2");
        // The folder already ends in a slash, so joining must not double it: the path asked for is
        // E:/ini/K7Q2A_upgrader.ini, while the answer stays E:/.
        QTest::newRow("the root of a drive") << QString() << QStringLiteral("E:/") << QStringList{QStringLiteral("E:") + settings}
                                             << int(Found::kExecutableFolder) << QStringLiteral("E:/");
        // Both places hold the file, and the one beside the program wins.
        QTest::newRow("the .exe's folder before share/")
            << QString() << QStringLiteral("C:/k7q2/bin")
            << QStringList{QStringLiteral("C:/k7q2/bin") + settings, QStringLiteral("C:/k7q2/share/k7q2-upgrader") + settings}
            << int(Found::kExecutableFolder) << QStringLiteral("C:/k7q2/bin");
        // The shared folder is given relative to the programs: C:/k7q2/bin with
        // ../share/k7q2-upgrader must be asked for as C:/k7q2/share/k7q2-upgrader, with the ".."
        // resolved.
        QTest::newRow("share/ beside bin/") << QString() << QStringLiteral("C:/k7q2/bin")
                                            << QStringList{QStringLiteral("C:/k7q2/share/k7q2-upgrader") + settings}
                                            << int(Found::kSharedData) << QStringLiteral("C:/k7q2/share/k7q2-upgrader");
        // The list names the ini folder but not the file in it, so the lookup finds nothing and
        // falls back to the program's folder.
        QTest::newRow("nowhere: the .exe's folder stands")
            << QString() << installed << QStringList{QStringLiteral("C:/Program Files/k7q2-upgrader/ini")}
            << int(Found::kNowhere) << installed;
        // A named folder wins although the settings file lies beside the program, and its
        // backslashes are kept.
        QTest::newRow("named, as written") << QStringLiteral("D:\\line 3\\k7q2") << installed
                                           << QStringList{installed + settings} << int(Found::kNamed)
                                           << QStringLiteral("D:\\line 3\\k7q2");
    }

    void the_lookup_takes_windows_folders_as_they_are()
    {
        QFETCH(QString, named);
        QFETCH(QString, programs);
        QFETCH(QStringList, holding_settings);
        QFETCH(int, found);
        QFETCH(QString, folder);
        // The lambda stands in for the file system. It compares exact text, so a path with a
        // doubled slash or an unresolved ".." would not match.
        const auto lookup = InstallationFolder::look_up(named, programs, QStringLiteral("../share/k7q2-upgrader"),
                                                        [&](const QString &path) { return holding_settings.contains(path); });
        QCOMPARE(int(lookup.found), found);
        QCOMPARE(lookup.folder, folder);
    }
};

QTEST_GUILESS_MAIN(TestInstallationFolder)
#include "tst_installationfolder.moc"
