/*
 * Builds a StationTile on its own, feeds it hand-made StationSlot values through show_slot() and
 * reads the result back from its labels and tool tip. No board, port or worker takes part, so a
 * slot's fields are the whole input. Expected wording is taken from the same text objects that are
 * passed to the tile, so the checks hold whatever the texts say. Labels are looked up by object
 * name, which ties these tests to the names the tile gives them.
 */
#include "offscreen_leaks.h"
#include "core/languagetexts.h"
#include "station/stationslot.h"
#include "station/stationtexts.h"
#include "window/stationtile.h"

#include <QJsonObject>
#include <QLabel>
#include <QtTest>

// A station shows each running tile anew every second and at every step of
// its progress, 32 tiles at once: showing a tile again shows or hides none
// of its parts, which would lay the tile out and measure its texts anew.
class TestStationTile : public QObject
{
    Q_OBJECT

    // Counts the parts of a tile that are shown or hidden.
    class VisibilityCount : public QObject
    {
    public:
        int changes = 0;

    protected:
        // Qt sends Show to a child only once its parents are visible, so the tile must be on
        // screen before counting means anything. Returning false lets each part still handle its
        // own event.
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
                ++changes;
            return false;
        }
    };

    // Fills the fields of a running upgrade and of an ended one whatever the state, so two slots
    // from here differ in state alone.
    static StationSlot slot_in(StationSlot::State state)
    {
        StationSlot slot;
        slot.port = QStringLiteral("/dev/ttyUSB2");
        slot.place = QStringLiteral("USB 1-1.3");
        slot.serial = QStringLiteral("K7Q2A0000011");
        slot.model = QStringLiteral("K7Q2A");
        slot.own_version = QStringLiteral("V1.0.6.6");
        slot.units_before = QJsonObject {{"box", "V1.3.0.6"}};
        slot.state = state;
        slot.stage = QStringLiteral("burning");
        slot.progress = 300;
        slot.clock.start();
        slot.outcome = QJsonObject {{"reason", "the box did not come back"}, {"code", -2}, {"stage", "waiting-for-box"}};
        return slot;
    }

private slots:
    void showing_a_tile_again_shows_or_hides_nothing_data()
    {
        QTest::addColumn<bool>("compact");
        // The enum travels as an int, which QTest stores without a metatype declaration, and is
        // cast back in the test.
        QTest::addColumn<int>("state");
        QTest::newRow("roomy, running") << false << int(StationSlot::kRunning);
        QTest::newRow("roomy, failed") << false << int(StationSlot::kFailed);
        QTest::newRow("compact, running") << true << int(StationSlot::kRunning);
        QTest::newRow("compact, failed") << true << int(StationSlot::kFailed);
    }

    void showing_a_tile_again_shows_or_hides_nothing()
    {
        QFETCH(bool, compact);
        QFETCH(int, state);
        StationSlot slot = slot_in(StationSlot::State(state));
        StationTexts texts;
        const LanguageTexts panel_texts;
        StationTile tile;
        tile.set_compact(compact);
        tile.show();
        tile.show_slot(slot, texts, panel_texts);

        // Counting starts after the first show_slot(), whose shows and hides are legitimate.
        VisibilityCount count;
        for (QWidget *part : tile.findChildren<QWidget *>())
            part->installEventFilter(&count);
        // Progress moves from 300 to 310 so that the second call has something new to draw.
        slot.progress = 310;
        tile.show_slot(slot, texts, panel_texts);
        QCOMPARE(count.changes, 0);
    }

    void a_compact_tile_folds_its_details_into_its_tip()
    {
        const StationSlot slot = slot_in(StationSlot::kFailed);
        StationTexts texts;
        const LanguageTexts panel_texts;
        StationTile tile;
        tile.set_compact(true);
        tile.show();
        tile.show_slot(slot, texts, panel_texts);

        const auto *model = tile.findChild<QLabel *>(QStringLiteral("lb_model"));
        const auto *serial = tile.findChild<QLabel *>(QStringLiteral("lb_serial"));
        const auto *reason = tile.findChild<QLabel *>(QStringLiteral("lb_reason"));
        // isHidden() reads the label's own flag, whatever its parents do. The label's text is
        // still set while hidden and serves below as the expected tip content.
        QVERIFY(model->isHidden());
        QCOMPARE(serial->text(), slot.serial);
        QVERIFY(!reason->text().contains(QLatin1Char('\n')));
        const QString tip = tile.toolTip();
        QVERIFY2(tip.contains(model->text()) && tip.contains(slot.port), qPrintable(tip));
        QVERIFY2(tip.contains(texts.text(QStringLiteral("station_serial")).arg(slot.serial)), qPrintable(tip));

        // Roomy again, everything is on the tile and nothing in its tip.
        tile.set_compact(false);
        // The label pointers fetched in compact mode are used again here, so the tile must keep
        // its labels when the mode changes.
        tile.show_slot(slot, texts, panel_texts);
        QVERIFY(!model->isHidden());
        QVERIFY(tile.toolTip().isEmpty());
        QCOMPARE(serial->text(), texts.text(QStringLiteral("station_serial")).arg(slot.serial));
    }

    // A port that shows no box because it is refused says why in the
    // station's words, not in the port's own English line.
    void a_refused_port_says_why_in_the_station_words_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("held") << int(PortRefusal::kHeld);
        QTest::newRow("forbidden") << int(PortRefusal::kForbidden);
        QTest::newRow("does not open") << int(PortRefusal::kDoesNotOpen);
        QTest::newRow("banned") << int(PortRefusal::kBanned);
    }

    void a_refused_port_says_why_in_the_station_words()
    {
        QFETCH(int, kind);
        StationSlot slot;
        slot.port = QStringLiteral("/dev/ttyUSB2");
        // Detail and number are the same in each row, so only the kind can change the wording.
        slot.refusal = PortRefusal(PortRefusal::Kind(kind), slot.port, QStringLiteral("timed out"), 4321);
        const StationTexts texts;
        const LanguageTexts panel_texts;
        StationTile tile;
        tile.show();
        tile.show_slot(slot, texts, panel_texts);

        const QString shown = tile.findChild<QLabel *>(QStringLiteral("lb_stage"))->text();
        QCOMPARE(shown, texts.refusal_text(slot.refusal));
        // The inequality matters: a refusal_text() that merely returned the port's own line would
        // pass the comparison above.
        QVERIFY2(shown.contains(slot.port) && shown != slot.refusal.text(), qPrintable(shown));
    }
};

// Widgets need the QApplication this macro creates.
QTEST_MAIN(TestStationTile)
#include "tst_stationtile.moc"
