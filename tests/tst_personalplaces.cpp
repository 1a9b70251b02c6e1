/*
 * Checks how a Windows user's local application folder is worked out from two strings, the local
 * application data value and the profile path. Each row holds both inputs and the expected path,
 * which is compared with what PersonalPlaces::windows_local_app_data returns. The inputs are
 * passed as arguments, so no environment variable has to be set for a row.
 */
#include "utilities/personalplaces.h"

#include <QtTest>

class TestPersonalPlaces : public QObject
{
    Q_OBJECT

private slots:
    void windows_users_write_under_their_local_application_folder_data()
    {
        QTest::addColumn<QString>("local_app_data");
        QTest::addColumn<QString>("user_profile");
        QTest::addColumn<QString>("found");
        const QString profile = QStringLiteral("C:\\Users\\operator");
        QTest::newRow("the variable") << QStringLiteral("C:\\Users\\operator\\AppData\\Local") << profile
                                      << QStringLiteral("C:/Users/operator/AppData/Local");
        // Backslashes become forward slashes and the separator at the end is dropped, while the
        // lower-case drive letter stays as given.
        QTest::newRow("trailing separator, another drive")
            << QStringLiteral("d:\\profiles\\op\\Local\\") << profile << QStringLiteral("d:/profiles/op/Local");
        QTest::newRow("forward slashes") << QStringLiteral("C:/Users/op/AppData/Local") << QString()
                                         << QStringLiteral("C:/Users/op/AppData/Local");
        QTest::newRow("letters beyond Latin-1")
            << QStringLiteral("C:\\Users\\操作员\\AppData\\Local") << QString()
            << QStringLiteral("C:/Users/操作员/AppData/Local");
        // A network path counts as absolute although it has no drive letter; its two leading
        // backslashes become two slashes.
        QTest::newRow("network share") << QStringLiteral("\\\\server\\home\\op\\Local") << profile
                                       << QStringLiteral("//server/home/op/Local");
        QTest::newRow("unset: from the profile") << QString() << profile
                                                 << QStringLiteral("C:/Users/operator/AppData/Local");
        QTest::newRow("relative: from the profile") << QStringLiteral("AppData\\Local") << profile
                                                    << QStringLiteral("C:/Users/operator/AppData/Local");
        // On Windows C:AppData is relative to the current folder of drive C, so it is passed over
        // and the profile plus AppData/Local is used.
        QTest::newRow("drive without separator: from the profile")
            << QStringLiteral("C:AppData") << profile << QStringLiteral("C:/Users/operator/AppData/Local");
        // There is no profile to fall back on here, so the refused value leaves an empty result.
        QTest::newRow("a Unix path is no Windows path") << QStringLiteral("/home/op/.local") << QString() << QString();
        QTest::newRow("neither set") << QString() << QString() << QString();
    }

    void windows_users_write_under_their_local_application_folder()
    {
        QFETCH(QString, local_app_data);
        QFETCH(QString, user_profile);
        QFETCH(QString, found);
        QCOMPARE(PersonalPlaces::windows_local_app_data(local_app_data, user_profile), found);
    }
};

QTEST_GUILESS_MAIN(TestPersonalPlaces)
#include "tst_personalplaces.moc"
