/*
 * Checks how a box's versions are worded for an operator: first a single version string through a
 * static call, then lines and lists built from two JSON objects, one from before a run and one
 * from after it. One installation is opened and its settings reloaded before the first test, and
 * it is kept until the last has ended.
 */
#include "core/languagetexts.h"
#include "installation.h"
#include "window/versionwords.h"

#include <QtTest>

#include <memory>

// A box's versions in words: its own version as operators are shown it, and
// its units' versions before and after a run, absent units left out.
class TestVersionWords : public QObject
{
    Q_OBJECT

    std::unique_ptr<Installation> installation;

    // The receiver's version is fixed, so it is the same before and after, and the list must still
    // show it.
    static QJsonObject units(const QString &tx1, const QString &tx2, const QString &box)
    {
        return QJsonObject{{"tx1", tx1},
                           {"tx2", tx2},
                           {"rx", "V1.2.0.6"},
                           {"box", box},
                           {"tx1_rtx", "V0.0.0.0"},
                           {"tx2_rtx", "V0.0.0.0"},
                           {"rx_rtx", "V0.0.0.0"}};
    }

private slots:
    void initTestCase()
    {
        installation = std::make_unique<Installation>(QStringLiteral(K7_DIST_DIR));
        QVERIFY(installation->is_valid());
        installation->reload_settings();
    }

    void cleanupTestCase()
    {
        installation.reset();
    }

    void own_version_shows_the_second_component_as_zero_data()
    {
        QTest::addColumn<QString>("reported");
        QTest::addColumn<QString>("shown");
        QTest::newRow("usual") << "V1.2.6.6" << "V1.0.6.6";
        QTest::newRow("padded") << " V1.3.0.7 " << "V1.0.0.7";
        // Without a dot it is the first character that becomes the zero: "V1" gives "01".
        QTest::newRow("no dot") << "V1" << "01";
        // Nothing follows the dot, so there is no character to replace and the text stays as it
        // is.
        QTest::newRow("ends at the dot") << "V1." << "V1.";
        QTest::newRow("nothing") << "" << "";
    }

    void own_version_shows_the_second_component_as_zero()
    {
        QFETCH(QString, reported);
        QFETCH(QString, shown);
        QCOMPARE(VersionWords::own_version(reported), shown);
    }

    void units_before_and_after_in_the_operators_language()
    {
        LanguageTexts texts;
        texts.load_language(1);
        const VersionWords words(texts);
        const QJsonObject before = units("V1.1.0.6", "V0.0.0.0", "V1.3.0.6");
        // Only TX1 and the box move, from 6 to 7 in the last component.
        const QJsonObject after = units("V1.1.0.7", "V0.0.0.0", "V1.3.0.7");

        QCOMPARE(words.own_version_hint(), texts.op_msg_version_own);
        QCOMPARE(words.case_unit(before, after), QStringLiteral("Case unit: V1.3.0.6 → V1.3.0.7"));
        // With no versions from after the run, the line keeps its arrow and ends in an ellipsis.
        QCOMPARE(words.case_unit(before, QJsonObject()), QStringLiteral("Case unit: V1.3.0.6 → …"));
        // The second transmitter and the radio modules report zeros: this kit has none.
        QCOMPARE(words.all_units(before, after), QStringLiteral("Unit versions (before → after):\n"
                                                               "TX1: V1.1.0.6 → V1.1.0.7\n"
                                                               "RX: V1.2.0.6 → V1.2.0.6\n"
                                                               "Charging case: V1.3.0.6 → V1.3.0.7"));
    }
};

QTEST_GUILESS_MAIN(TestVersionWords)
#include "tst_versionwords.moc"
