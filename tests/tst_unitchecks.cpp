/*
 * Calls the UnitChecks functions directly, without a port or a box. Each data function starts from
 * a base record, changes a field or two per row and states the expected decision, and the test of
 * the same name makes the call and compares. Some records are edited further between rows, so the
 * order of those lines matters: a row holds the values as they were when it was added. The check
 * after an upgrade has two steps, where check_units() counts matching units and
 * check_radio_modules() chooses its comparison by that count.
 */
#include "process/unitchecks.h"
#include "snrecords.h"

#include <QtTest>

// The decisions taken from what a box reports, on records built in memory:
// which template packs the firmware, whether a package goes to the box, and
// whether the units came back with the packed versions.

using namespace UnitChecks;

namespace {

using namespace SnRecords;

// TX1 and TX2 at v1.1.0.7, RX at v1.2.0.7, the modules at v1.0.6.6.
PackageVersions packed_package()
{
    PackageVersions packed;
    packed.item_count = 5;
    packed.tx1 = 1107;
    packed.tx2 = 1107;
    packed.rx = 1207;
    packed.box = 1307;
    packed.rtx = 1066;
    return packed;
}


}

// QtTest stores column values as metatypes, so these types must be declared before a column or
// QFETCH uses them.
Q_DECLARE_METATYPE(SnCodeInfo)
Q_DECLARE_METATYPE(PackageVersions)
Q_DECLARE_METATYPE(UnitState)

class TestUnitChecks : public QObject
{
    Q_OBJECT

private slots:
    void firm_type_choice_data()
    {
        QTest::addColumn<SnCodeInfo>("record");
        QTest::addColumn<bool>("first_stage");
        QTest::addColumn<QString>("firm_type");
        QTest::addColumn<int>("tx1_module");  // -1: the receiver decided alone

        // 0 can't serve as the mark here, because it is a real answer: TX1 was asked and had no
        // module version.
        const int not_asked = -1;
        // The base for most rows: module support is on and all three modules are at 1066, the
        // version that firm_type_choice() asks for.
        SnCodeInfo current = empty_record();
        current.rtx_support = 1;
        put(current.rxrtx, {1, 0, 6, 6});
        put(current.tx1rtx, {1, 0, 6, 6});
        put(current.tx2rtx, {1, 0, 6, 6});
        QTest::newRow("every module at the wanted version") << current << false << kFirmTypeNew << 1066;
        QTest::newRow("a first stage never touches the modules") << current << true << kFirmTypeNew << not_asked;

        SnCodeInfo no_support = current;
        no_support.rtx_support = 0;
        // 9999 differs from the wanted 1066, so this row would choose the other template if the
        // support flag were not looked at first.
        put(no_support.rxrtx, {9, 9, 9, 9});
        QTest::newRow("no module support") << no_support << false << kFirmTypeNew << not_asked;

        SnCodeInfo old_rx = current;
        // 1065 against 1066 settles the choice at the receiver, so TX1's module is not asked for.
        put(old_rx.rxrtx, {1, 0, 6, 5});
        QTest::newRow("the receiver's module is behind") << old_rx << false << kFirmTypeNewRtx << not_asked;

        SnCodeInfo old_tx1 = current;
        put(old_tx1.tx1rtx, {1, 0, 6, 4});
        QTest::newRow("the receiver's module is current, TX1's is not") << old_tx1 << false << kFirmTypeNewRtx << 1064;
        QTest::newRow("a first stage keeps TX1's old module") << old_tx1 << true << kFirmTypeNew << not_asked;

        SnCodeInfo old_tx2 = current;
        // 1070 is newer than 1066 and still leads to the template with modules: the test is for a
        // difference, not for an older version. TX1 was asked before TX2, so its 1066 is in the
        // result.
        put(old_tx2.tx2rtx, {1, 0, 7, 0});
        QTest::newRow("TX2's module is ahead") << old_tx2 << false << kFirmTypeNewRtx << 1066;

        SnCodeInfo hex_letter = current;
        // A place has to be a single decimal digit, so 10 makes the whole module version
        // unreadable. The unit version set next shows that a receiver is there, and a receiver
        // without a module version calls for the template with modules.
        put(hex_letter.rxrtx, {1, 0, 10, 6});
        put(hex_letter.rx_ver, {1, 2, 0, 7});
        QTest::newRow("a module byte of 10 reads as no module version, the unit has one")
            << hex_letter << false << kFirmTypeNewRtx << not_asked;

        SnCodeInfo rx_without_anything = current;
        // The base record has no unit versions, so with its module cleared the receiver counts as
        // not there. Both transmitters are at 1066, which leaves nothing to renew.
        put(rx_without_anything.rxrtx, {});
        QTest::newRow("a receiver without versions leaves the choice to the transmitters")
            << rx_without_anything << false << kFirmTypeNew << 1066;

        SnCodeInfo only_tx2 = empty_record();
        only_tx2.rtx_support = 1;
        // TX2 has a unit version but no module version, which is enough for the template with
        // modules. TX1 was asked and gives 0.
        put(only_tx2.tx2_ver, {1, 2, 0, 0});
        QTest::newRow("a unit version without any module version") << only_tx2 << false << kFirmTypeNewRtx << 0;

        SnCodeInfo nothing = empty_record();
        nothing.rtx_support = 1;
        QTest::newRow("no unit reports anything") << nothing << false << kFirmTypeNew << 0;
    }

    void firm_type_choice()
    {
        QFETCH(SnCodeInfo, record);
        QFETCH(bool, first_stage);
        QFETCH(QString, firm_type);
        QFETCH(int, tx1_module);

        const FirmTypeChoice choice = UnitChecks::firm_type(record, 1066, first_stage);
        QCOMPARE(choice.firm_type, firm_type);
        QCOMPARE(choice.tx1_module.value_or(-1), tx1_module);
    }

    void stored_package_reply_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QVector<int>>("stored");

        // The reply is a count byte followed by four bytes each for TX1, TX2, RX, the box and the
        // module, 21 bytes in all. 01010107 gives 1117, so mixing up TX1 and TX2 would show.
        QTest::newRow("a whole reply")
            << QByteArray::fromHex("05" "01010007" "01010107" "01020007" "01030007" "01000606")
            << QVector<int>{5, 1107, 1117, 1207, 1307, 1066};
        QTest::newRow("bytes past the reply are ignored")
            << QByteArray::fromHex("05" "01010007" "01010107" "01020007" "01030007" "01000606" "ffff")
            << QVector<int>{5, 1107, 1117, 1207, 1307, 1066};
        // Five bytes cover the count and TX1 only; the four versions after them come out as 0.
        QTest::newRow("a short reply reads the missing bytes as 0")
            << QByteArray::fromHex("0501010007") << QVector<int>{5, 1107, 0, 0, 0, 0};
        QTest::newRow("no reply") << QByteArray() << QVector<int>{0, 0, 0, 0, 0, 0};
        // ff is -1 as a signed byte. As the count it is kept, but inside a version it turns the
        // whole version into 0, not just its own place.
        QTest::newRow("the count is signed, a version with a negative byte reads as 0")
            << QByteArray::fromHex("ff" "01ff0007" "00000000" "00000000" "00000000" "00000000")
            << QVector<int>{-1, 0, 0, 0, 0, 0};
    }

    void stored_package_reply()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QVector<int>, stored);

        const PackageVersions package = stored_package(reply);
        // The extra parentheses keep the commas in the braces from being taken as separators of
        // macro arguments.
        QCOMPARE((QVector<int>{package.item_count, package.tx1, package.tx2, package.rx, package.box, package.rtx}),
                 stored);
    }

    void package_to_send_data()
    {
        QTest::addColumn<PackageVersions>("stored");
        QTest::addColumn<bool>("send");

        QTest::newRow("the box holds this package") << packed_package() << false;
        // A default PackageVersions stands for a box that has no package stored.
        QTest::newRow("the box holds nothing") << PackageVersions() << true;
        // Pointers to members let one loop change each field in turn, so a field left out of the
        // comparison would fail its own row.
        const struct
        {
            const char *name;
            int PackageVersions::*field;
        } fields[] = {
            {"item count", &PackageVersions::item_count}, {"TX1", &PackageVersions::tx1},
            {"TX2", &PackageVersions::tx2},               {"RX", &PackageVersions::rx},
            {"box", &PackageVersions::box},               {"module", &PackageVersions::rtx},
        };
        for (const auto &field : fields) {
            PackageVersions other = packed_package();
            // The member pointer is read from the table first and then applied to the package, so
            // the TX1 row turns 1107 into 1108 and leaves the other five fields equal.
            other.*field.field += 1;
            QTest::addRow("the %s differs", field.name) << other << true;
        }
    }

    void package_to_send()
    {
        QFETCH(PackageVersions, stored);
        QFETCH(bool, send);
        QCOMPARE(need_to_send_package(packed_package(), stored), send);
    }

    void unit_states_data()
    {
        QTest::addColumn<Version>("reported");
        QTest::addColumn<int>("flag");
        QTest::addColumn<int>("packed");
        QTest::addColumn<UnitState>("state");

        QTest::newRow("the packed version") << Version{1, 1, 0, 7} << 1 << 1107 << UnitState::kMatched;
        // 1307 against 1107 still matches because the second place, the code place, is left out on
        // both sides.
        QTest::newRow("the code place is not compared") << Version{1, 3, 0, 7} << 1 << 1107 << UnitState::kMatched;
        QTest::newRow("a flag is not needed to match") << Version{1, 1, 0, 7} << 0 << 1107 << UnitState::kMatched;
        QTest::newRow("another version") << Version{1, 1, 0, 6} << 1 << 1107 << UnitState::kDiffers;
        // With no version to compare, the flag decides: set means the unit is there but silent,
        // clear means it is absent.
        QTest::newRow("no version, flag set") << Version{} << 1 << 1107 << UnitState::kSilent;
        QTest::newRow("no version, no flag") << Version{} << 0 << 1107 << UnitState::kAbsent;
        // Without its code place 0400 is 0, so it counts as no version at all.
        QTest::newRow("only the code place") << Version{0, 4, 0, 0} << 0 << 1107 << UnitState::kAbsent;
        // A packed version of 0 gives nothing to compare with, so a valid reported version is
        // passed over and again the flag decides.
        QTest::newRow("nothing packed for the unit, flag set") << Version{1, 1, 0, 7} << 1 << 0 << UnitState::kSilent;
        QTest::newRow("nothing packed for the unit, no flag") << Version{1, 1, 0, 7} << 0 << 0 << UnitState::kAbsent;
    }

    void unit_states()
    {
        QFETCH(Version, reported);
        QFETCH(int, flag);
        QFETCH(int, packed);
        QFETCH(UnitState, state);
        quint8 bytes[4];
        put(bytes, reported);
        QCOMPARE(unit_state(bytes, quint8(flag), packed), state);
    }

    void record_after_upgrade_data()
    {
        QTest::addColumn<SnCodeInfo>("record");
        QTest::addColumn<PackageVersions>("packed");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("matched_units");

        const PackageVersions packed = packed_package();
        PackageVersions without_module = packed;
        // A module version of 0 in the package switches the module comparison off.
        without_module.rtx = 0;
        const SnCodeInfo all = upgraded_record();
        QTest::newRow("every unit and module at the packed version") << all << packed << int(kConfirmed) << 3;

        // Units are checked in the order TX1, TX2, RX, and the first that differs or is silent
        // ends the check. matched_before is therefore the number of units ahead of it: 0, 1 and 2.
        const struct
        {
            const char *name;
            quint8 SnCodeInfo::*flag;
            quint8 (SnCodeInfo::*version)[4];
            CheckResult differs;
            CheckResult silent;
            int matched_before;
        } units[] = {
            {"TX1", &SnCodeInfo::tx1_flag, &SnCodeInfo::tx1_ver, kTx1Differs, kTx1Silent, 0},
            {"TX2", &SnCodeInfo::tx2_flag, &SnCodeInfo::tx2_ver, kTx2Differs, kTx2Silent, 1},
            {"RX", &SnCodeInfo::rx_flag, &SnCodeInfo::rx_ver, kRxDiffers, kRxSilent, 2},
        };
        for (const auto &unit : units) {
            // Only the last place changes, so TX1 for example reports 1106 where 1107 is packed.
            SnCodeInfo differs = all;
            (differs.*unit.version)[3] = 6;
            QTest::addRow("%s reports another version", unit.name)
                << differs << packed << int(unit.differs) << unit.matched_before;
            SnCodeInfo silent = all;
            put(silent.*unit.version, {});
            QTest::addRow("%s is there but reports no version", unit.name)
                << silent << packed << int(unit.silent) << unit.matched_before;
            // With the flag cleared as well, the missing version is no failure: the other two
            // units match and the record is confirmed.
            SnCodeInfo absent = silent;
            absent.*unit.flag = 0;
            QTest::addRow("%s is not there", unit.name) << absent << packed << int(kConfirmed) << 2;
        }

        SnCodeInfo old_module = all;
        // The receiver's module reads 1065 against the packed 1066. The same record is confirmed
        // in the next row, where the package has no module version.
        put(old_module.rxrtx, {1, 0, 6, 5});
        QTest::newRow("three units, one module behind") << old_module << packed << int(kThreeUnitsModuleDiffers) << 3;
        QTest::newRow("a package without a module version leaves the modules alone")
            << old_module << without_module << int(kConfirmed) << 3;

        const SnCodeInfo none = empty_record();
        QTest::newRow("no unit there") << none << packed << int(kNothingCompared) << 0;
        QTest::newRow("no unit there, no module version packed") << none << without_module << int(kNothingCompared) << 0;
        PackageVersions nothing_packed;
        SnCodeInfo unflagged = all;
        // With nothing packed, a set flag would make a unit silent and end the check with a
        // failure. Clearing all three flags makes the units absent, so no comparison takes place.
        unflagged.tx1_flag = unflagged.tx2_flag = unflagged.rx_flag = 0;
        QTest::newRow("every unit there, nothing packed for them")
            << unflagged << nothing_packed << int(kNothingCompared) << 0;

        // From here to the last one-unit row a single record is edited step by step. Each edit
        // first brings the module of the previous row up to date or clears it, so only one module
        // at a time can cause the result.
        SnCodeInfo tx1_alone = empty_record();
        put(tx1_alone.tx1_ver, {1, 1, 0, 7});
        put(tx1_alone.tx1rtx, {1, 0, 6, 5});
        QTest::newRow("one unit, TX1's module behind") << tx1_alone << packed << int(kOneUnitTx1ModuleDiffers) << 1;
        put(tx1_alone.tx1rtx, {1, 0, 6, 6});
        put(tx1_alone.tx2rtx, {1, 0, 6, 5});
        QTest::newRow("one unit, TX2's module behind") << tx1_alone << packed << int(kOneUnitTx2ModuleDiffers) << 1;
        put(tx1_alone.tx2rtx, {});
        put(tx1_alone.rxrtx, {1, 0, 6, 5});
        QTest::newRow("one unit, the receiver's module behind") << tx1_alone << packed << int(kOneUnitRxModuleDiffers) << 1;
        put(tx1_alone.rxrtx, {1, 0, 6, 6});
        QTest::newRow("one unit, the receiver's module current") << tx1_alone << packed << int(kConfirmed) << 1;
        put(tx1_alone.tx2rtx, {1, 0, 6, 6});
        // With one matched unit, a transmitter's missing module version is passed over; only
        // versions that are reported are compared.
        put(tx1_alone.tx1rtx, {});
        QTest::newRow("one unit, TX1 without a module version") << tx1_alone << packed << int(kConfirmed) << 1;

        // Without RX's version and flag two units match, and other module rules apply. A missing
        // module version fails only if another reported module differs from the packed one: TX1
        // missing with RX at 1065 fails, but with RX at 1066 it passes.
        SnCodeInfo two = all;
        put(two.rx_ver, {});
        two.rx_flag = 0;
        put(two.tx1rtx, {});
        put(two.rxrtx, {1, 0, 6, 5});
        QTest::newRow("two units, TX1 without a module version, RX's behind")
            << two << packed << int(kTwoUnitsTx1ModuleMissing) << 2;
        put(two.rxrtx, {1, 0, 6, 6});
        QTest::newRow("two units, TX1 without a module version, the others current")
            << two << packed << int(kConfirmed) << 2;
        put(two.tx1rtx, {1, 0, 6, 6});
        put(two.tx2rtx, {});
        put(two.rxrtx, {1, 0, 6, 5});
        QTest::newRow("two units, TX2 without a module version, RX's behind")
            << two << packed << int(kTwoUnitsTx2ModuleMissing) << 2;
        // The same rule for the receiver: its module is missing and TX2's at 1065 differs, so the
        // result names the receiver's module and not TX2's.
        put(two.tx2rtx, {1, 0, 6, 5});
        put(two.rxrtx, {});
        QTest::newRow("two units, no receiver module, TX2's behind")
            << two << packed << int(kTwoUnitsRxModuleMissing) << 2;
        put(two.tx2rtx, {1, 0, 6, 6});
        QTest::newRow("two units, no receiver module, the others current") << two << packed << int(kConfirmed) << 2;
        // All three module versions are present now, and with two units the receiver's 1065 does
        // not fail the record.
        put(two.rxrtx, {1, 0, 6, 5});
        QTest::newRow("two units, a receiver module reported is not compared") << two << packed << int(kConfirmed) << 2;
    }

    void record_after_upgrade()
    {
        QFETCH(SnCodeInfo, record);
        QFETCH(PackageVersions, packed);
        QFETCH(int, result);
        QFETCH(int, matched_units);

        const SuccessCheck check = check_record(record, packed);
        QCOMPARE(int(check.result), result);
        QCOMPARE(check.matched_units, matched_units);
    }

    // With one unit matched and no receiver module version, only an absent
    // TX2 and a set receiver flag make the receiver's module missing.
    void second_transmitter_absent_data()
    {
        QTest::addColumn<SnCodeInfo>("record");
        QTest::addColumn<PackageVersions>("packed");
        QTest::addColumn<bool>("tx2_absent");
        QTest::addColumn<int>("result");

        const PackageVersions packed = packed_package();
        SnCodeInfo rx_alone = empty_record();
        put(rx_alone.rx_ver, {1, 2, 0, 7});
        // The flag plays no part in matching the unit, whose version already equals the packed
        // 1207. It matters later, when the module step decides whether a module version is
        // missing.
        rx_alone.rx_flag = 1;
        QTest::newRow("the receiver alone, its flag set") << rx_alone << packed << true << int(kOneUnitRxModuleMissing);

        SnCodeInfo rx_unflagged = rx_alone;
        rx_unflagged.rx_flag = 0;
        QTest::newRow("the receiver alone, its flag clear") << rx_unflagged << packed << true << int(kConfirmed);

        SnCodeInfo tx2_alone = empty_record();
        put(tx2_alone.tx2_ver, {1, 1, 0, 7});
        QTest::newRow("TX2 is the unit that matched") << tx2_alone << packed << false << int(kConfirmed);

        SnCodeInfo tx2_reports = rx_alone;
        put(tx2_reports.tx2_ver, {1, 1, 0, 7});
        PackageVersions without_tx2 = packed;
        // With 0 packed and its flag clear, TX2 counts as absent although it reports 1107. The
        // receiver is then the one matched unit, and its missing module version is a failure.
        without_tx2.tx2 = 0;
        QTest::newRow("a package without TX2 makes a reporting TX2 absent")
            << tx2_reports << without_tx2 << true << int(kOneUnitRxModuleMissing);

        SnCodeInfo rx_module_reported = rx_alone;
        // The version equals the packed 1066, so the module is neither missing nor different.
        put(rx_module_reported.rxrtx, {1, 0, 6, 6});
        QTest::newRow("the receiver reports its module") << rx_module_reported << packed << true << int(kConfirmed);
    }

    void second_transmitter_absent()
    {
        QFETCH(SnCodeInfo, record);
        QFETCH(PackageVersions, packed);
        QFETCH(bool, tx2_absent);
        QFETCH(int, result);

        // The two steps are called one after the other to see tx2_absent between them. The unit
        // step has to be confirmed with one match, so that the final result comes from the module
        // step alone.
        const SuccessCheck units = check_units(record, packed);
        QCOMPARE(int(units.result), int(kConfirmed));
        QCOMPARE(units.matched_units, 1);
        QCOMPARE(units.tx2_absent, tx2_absent);
        QCOMPARE(int(check_radio_modules(record, packed.rtx, units)), result);
    }

    void receiver_module_missing_data()
    {
        QTest::addColumn<bool>("tx2_absent");
        QTest::addColumn<int>("rx_flag");
        QTest::addColumn<bool>("missing");
        // Both conditions must hold, so only this one of the four combinations counts the module
        // as missing.
        QTest::newRow("TX2 absent, receiver flagged") << true << 1 << true;
        QTest::newRow("TX2 absent, receiver not flagged") << true << 0 << false;
        QTest::newRow("TX2 there, receiver flagged") << false << 1 << false;
        QTest::newRow("TX2 there, receiver not flagged") << false << 0 << false;
    }

    void receiver_module_missing()
    {
        QFETCH(bool, tx2_absent);
        QFETCH(int, rx_flag);
        QFETCH(bool, missing);
        SnCodeInfo record = empty_record();
        record.rx_flag = quint8(rx_flag);
        // Filled by hand instead of by check_units(), so that the flag and the absence of TX2 can
        // be combined freely.
        SuccessCheck units;
        units.matched_units = 1;
        units.tx2_absent = tx2_absent;
        QCOMPARE(rx_module_missing(record, units), missing);
    }
};

// The functions work on plain records, so no application object or event loop is needed.
QTEST_APPLESS_MAIN(TestUnitChecks)
#include "tst_unitchecks.moc"
