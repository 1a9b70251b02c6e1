/*
 * Fills a StationTile from a hand-made StationSlot, then reads it through Qt's accessibility
 * interface, as assistive software would. The tile's own name must match the sentence expected for
 * its state. After that, walk() goes down the tree of children and gathers the visible buttons and
 * progress bars that have no name.
 */
#include "offscreen_leaks.h"
#include "core/languagetexts.h"
#include "station/stationslot.h"
#include "station/stationtexts.h"
#include "window/stationtile.h"

#include <QAccessible>
#include <QJsonObject>
#include <QProgressBar>
#include <QtTest>

// A station tile as a screen reader sees it: the tile says where its box is
// and how it stands, and none of its controls is without a name.
class TestStationTileAccess : public QObject
{
    Q_OBJECT

private:
    static void walk(QAccessibleInterface *node, QStringList &unnamed)
    {
        for (int i = 0; i < node->childCount(); ++i) {
            QAccessibleInterface *child = node->child(i);
            // Skipping an invisible child skips everything below it too, so a control hidden in
            // this state may go unnamed.
            if (!child || child->state().invisible)
                continue;
            const QAccessible::Role role = child->role();
            const bool control = role == QAccessible::PushButton || role == QAccessible::ProgressBar;
            // A name of spaces alone counts as missing, since nothing would be read out.
            if (control && child->text(QAccessible::Name).trimmed().isEmpty())
                unnamed << child->object()->objectName();
            walk(child, unnamed);
        }
    }

private slots:
    void tile_reads_as_a_person_would_say_it_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("said");
        QTest::newRow("running") << int(StationSlot::kRunning) << "USB 1-1.3, /dev/ttyUSB2: Sending the package";
        // The reason is worded from the record's codes with the panel's texts,
        // here their built-in Chinese.
        QTest::newRow("failed") << int(StationSlot::kFailed)
                                << QString::fromUtf8("USB 1-1.3, /dev/ttyUSB2: FAIL, 收纳盒没有重新连接");
        QTest::newRow("passed") << int(StationSlot::kPassed) << "USB 1-1.3, /dev/ttyUSB2: PASS";
    }

    void tile_reads_as_a_person_would_say_it()
    {
        QFETCH(int, state);
        QFETCH(QString, said);
        StationSlot slot;
        slot.port = QStringLiteral("/dev/ttyUSB2");
        slot.place = QStringLiteral("USB 1-1.3");
        slot.state = StationSlot::State(state);
        slot.stage = QStringLiteral("burning");
        slot.progress = 300;
        // The outcome is set for every row, so the running and passed rows also show that a
        // failure's reason stays out of their names.
        slot.outcome = QJsonObject {{"reason", "the box did not come back"}, {"code", -2}, {"stage", "waiting-for-box"}};
        StationTexts texts;
        const LanguageTexts panel_texts;
        StationTile tile;
        // The tile has to be shown before the walk: children of a hidden tile report themselves
        // invisible, and the check would pass without looking at one control.
        tile.show();
        tile.show_slot(slot, texts, panel_texts);

        QAccessibleInterface *read = QAccessible::queryAccessibleInterface(&tile);
        QVERIFY(read);
        QCOMPARE(read->text(QAccessible::Name), said);
        QStringList unnamed;
        walk(read, unnamed);
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(", ")));
    }
};

QTEST_MAIN(TestStationTileAccess)
#include "tst_stationtile_access.moc"
