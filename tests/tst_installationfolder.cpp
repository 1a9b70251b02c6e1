#include "utilities/installationfolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

using Place = std::function<QString()>;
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
        const Place config = &InstallationFolder::config_home;
        const Place state = &InstallationFolder::state_home;
        const Place cache = &InstallationFolder::cache_home;
        QTest::newRow("config set") << QByteArray("XDG_CONFIG_HOME") << QByteArray("/srv/cfg/") << config << "/srv/cfg";
        QTest::newRow("config unset") << QByteArray("XDG_CONFIG_HOME") << QByteArray() << config << "/home/op/.config";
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
        const QByteArray saved = qgetenv(variable.constData());
        const QByteArray saved_home = qgetenv("HOME");
        qputenv("HOME", "/home/op");
        if (value.isNull())
            qunsetenv(variable.constData());
        else
            qputenv(variable.constData(), value);
        const QString found = place();
        qputenv("HOME", saved_home);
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
        settings.close();
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(folder.path()));

        QCOMPARE(InstallationFolder::found(), InstallationFolder::Found::kNowhere);
        QCOMPARE(InstallationFolder::path(), QCoreApplication::applicationDirPath());
        QCOMPARE(InstallationFolder::settings_places().first(),
                 QCoreApplication::applicationDirPath() + "/ini/K7Q2A_upgrader.ini");

        InstallationFolder::name_folder(folder.path());
        QCOMPARE(qEnvironmentVariable(InstallationFolder::kEnvironmentVariable), folder.path());
        QCOMPARE(InstallationFolder::found(), InstallationFolder::Found::kNamed);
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
        QCOMPARE(InstallationFolder::settings_places(), QStringList{InstallationFolder::path() + "/ini/K7Q2A_upgrader.ini"});
        InstallationFolder::name_folder(QString());
        QCOMPARE(InstallationFolder::found(), InstallationFolder::Found::kNowhere);
    }
};

QTEST_GUILESS_MAIN(TestInstallationFolder)
#include "tst_installationfolder.moc"
