/*
 * Runs k7q2tool as a child process on a private installation and checks how it treats signed,
 * altered, unsigned and untrusted firmware sets. init() empties two folders and has the fixture
 * build the installation; a test then changes the set, keys or settings and may plug in a
 * simulated box. Exit code, JSON and error text are compared with the expected ones, and the box
 * shows from its own side which commands and files arrived. Changes must be on disk before the
 * tool starts, since the child reads files and not the test's objects.
 */
#include "boxesfixture.h"
#include "firmware/firmwareset.h"
#include "firmware/signingkey.h"
#include "firmware/truststore.h"
#include "hostframes.h"
#include "firmware/packagesetnote.h"
#include "package/upgradepackagepacker.h"
#include "package/upgradepackagereader.h"
#include "toolprocess.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>
#include <QJsonArray>
#include <QJsonDocument>
#include <functional>
#include <sys/stat.h>
#include <sys/types.h>

// Signed firmware sets: k7q2tool keygen, sign and verify, and the check an
// upgrade makes before anything is packed or sent, against a simulated box in
// a private copy of the installation, whose sample sets the build signed.
class TestCliFirmware : public QObject, private BoxesFixture
{
    Q_OBJECT

private:
    // Upper limit for an ordinary run, 120 s, and the default of tool(). Tests that expect an
    // early refusal pass the shorter limit below, so that a hang shows up soon.
    static constexpr int kRunMsec = 120000;
    // A refusal comes before anything is packed or sent; a run that takes
    // longer hangs on something it should never have opened.
    static constexpr int kRefusalMsec = 20000;
    // The frames that ask a box who it is: the version and serial-number queries.
    static constexpr quint8 kVersionQuery = 0xB1;
    // Together with kVersionQuery this forms the set of commands a refused upgrade may have sent.
    // The tests subtract both from received_commands() and expect nothing to remain.
    static constexpr quint8 kSnCodeQuery = 0xA5;

    // Scratch folder outside the installation. Besides the keys it takes the images and manifests
    // that tests move or copy out of the set, and the private configuration and state folders, so
    // init() clears all of these at once.
    QTemporaryDir keys;

    // The list must not be empty, because its first entry is read as the command name. A box has
    // to be plugged in before this is called for an upgrade, or its port is missing from the
    // command line.
    ToolProcess tool(const QStringList &arguments, int max_msec = kRunMsec)
    {
        // Only an upgrade looks for boxes: the plugged-in ones, named.
        QStringList ports;
        // With two boxes plugged in, an upgrade gets "--port A --port B" after its own arguments.
        // For verify, sign, keygen and inspect the list stays empty, so the same helper serves
        // them unchanged.
        for (const auto &plugged : boxes) {
            if (arguments.first() == QLatin1String("upgrade"))
                ports << QStringLiteral("--port") << plugged->link_path();
        }
        // The installation's path goes along with each run, so the sets, settings and keys the
        // tool finds are the private copies that the test has just changed.
        return ToolProcess::run(QStringLiteral(K7_DIST_DIR "/k7q2tool"), arguments + ports, installation->path(),
                                max_msec);
    }

    // Derived from the place of upgrade.ini, so it means the ordinary set. The special set lies
    // elsewhere, and tests that need both take the folder of each ini file themselves.
    QString set_folder() const { return QFileInfo(installation->upgrade_ini()).absolutePath(); }
    // Takes a path relative to the set with forward slashes, such as firmware/tx/extra.bin. The
    // tool names files in the same form, so one text serves both to touch the file and to check
    // the report.
    QString set_file(const QString &relative) const { return set_folder() + QLatin1Char('/') + relative; }

    // A key of this test's own, made by the tool; the installation does not trust it.
    QString make_key(const QString &name)
    {
        // The private key is written at this path and its public half beside it with .pub
        // appended, which is why the tests pass key + ".pub" to --trust.
        const QString path = keys.filePath(name);
        const ToolProcess run = tool({"keygen", path});
        // An empty result means that keygen failed. QVERIFY cannot be used here, since it leaves
        // with a plain return and this function has to return a string.
        return run.exit_code == 0 ? path : QString();
    }

    // Applies a change to a file in place. It returns false when the file cannot be opened or not
    // all bytes were written, so callers wrap it in QVERIFY rather than go on with an unchanged
    // file.
    static bool rewrite(const QString &path, const std::function<void(QByteArray &)> &change)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadWrite))
            return false;
        QByteArray bytes = file.readAll();
        change(bytes);
        // Reading has moved the position to the end, so it goes back to 0 before writing. The
        // resize matters when the change shortened the content: 100 bytes cut to 90 would
        // otherwise keep the last 10 old ones.
        return file.seek(0) && file.write(bytes) == bytes.size() && file.resize(bytes.size());
    }

    // A box that keeps every file it receives in kept.
    QTemporaryDir kept;

    // For tests that look at the files themselves. After a refusal kept_files() must be 0, and
    // after a success box_holds_only_signed_bytes() compares the content. Call it after the set
    // has been changed and before the upgrade runs.
    void plug_keeping_box()
    {
        BoxUpgradePlan plan;
        plan.keep_files_folder = kept.path();
        plug_box({}, plan);
    }

    // Every item of every package the box kept, but for the logo's version
    // block, has the SHA-256 of a file the set's manifest lists; false names
    // the first one that has not.
    bool box_holds_only_signed_bytes(QString &stranger) const
    {
        // The manifest is read as it is now, so this has to be called before a test signs the set
        // again or moves the manifest. If it cannot be opened the result is false and stranger
        // stays as it was.
        QFile manifest(set_file("manifest.json"));
        if (!manifest.open(QIODevice::ReadOnly))
            return false;
        // Hashes are compared without regard to file names, because an item in a package has its
        // own short name and not the path that the manifest lists.
        QSet<QString> signed_hashes;
        for (const QJsonValue &file : QJsonDocument::fromJson(manifest.readAll()).object().value("files").toArray())
            signed_hashes.insert(file.toObject().value("sha256").toString());
        for (const QString &name : QDir(kept.path()).entryList(QDir::Files)) {
            UpgradePackageReader package;
            // An unreadable package counts as a failure but leaves stranger unset, so an empty
            // name in the test's message points to the manifest or the package and not to an item.
            if (!package.read_file(kept.filePath(name)))
                return false;
            for (int i = 0; i < package.items().size(); ++i) {
                QByteArray data = package.item_data(i);
                // The logo item starts with 16 bytes that are not part of the signed file. They
                // are cut from the copy before hashing; with them the hash could not match the
                // manifest's entry.
                if (package.items().at(i).name == QLatin1String("logo"))
                    data.remove(0, 16);
                // toHex() gives lower-case digits, and the lookup compares text exactly, so the
                // manifest's hashes have to be lower case as well.
                const QString hash = QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
                if (!signed_hashes.contains(hash)) {
                    stranger = name + QLatin1Char(':') + package.items().at(i).name;
                    return false;
                }
            }
        }
        // This is also reached when the folder holds no file. A test that wants proof of a
        // transfer therefore checks kept_files() too.
        return true;
    }

    int kept_files() const { return QDir(kept.path()).entryList(QDir::Files).size(); }

    // The commands the box received: nothing but who-are-you queries when a
    // set was refused.
    QSet<quint8> received_commands() const
    {
        // A set, so repeated queries count once: the frames B1, A5, B1 give {B1, A5}. It reads
        // from the fixture's current box, so one must have been plugged in.
        QSet<quint8> commands;
        for (const HostFrame &frame : host_frames(box->received_bytes()))
            commands.insert(frame.cmd);
        return commands;
    }

private slots:
    void init()
    {
        // Each test starts with no key, settings, state or kept file of another.
        for (const QTemporaryDir *private_folder : {&keys, &kept}) {
            QVERIFY(private_folder->isValid());
            // Both folders belong to the test object and live through all its tests, so they are
            // emptied here. removeRecursively() deletes the folder itself as well, and mkpath()
            // below makes it again under the same path.
            QDir(private_folder->path()).removeRecursively();
            QVERIFY(QDir().mkpath(private_folder->path()));
        }
        // This comes after the folders are cleared. A failure here ends init(), and Qt Test then
        // skips the test function instead of running it on half an installation.
        QVERIFY2(set_up(), qPrintable(set_up_failure()));
    }

    void cleanup()
    {
        // Qt Test calls cleanup() after a failed test too, so an early return from a QVERIFY does
        // not leave the box or the installation to the next test.
        tear_down();
    }

    void shipped_sets_verify_with_the_installed_key()
    {
        const TrustStore trust = TrustStore::standard();
        // Exactly one key is expected. A second one would let the checks below pass without
        // showing which key vouches for the sets.
        QCOMPARE(trust.size(), 1);
        for (const QString &ini : {installation->upgrade_ini(), installation->special_upgrade_ini()}) {
            const SetVerdict verdict = FirmwareSet(QFileInfo(ini).absolutePath()).check(trust, true, "K7Q2A");
            // The code is checked before the model, and the verdict's detail is printed on
            // failure, since a bare comparison of two codes would not tell which file was at
            // fault.
            QVERIFY2(verdict.code == SetVerdict::kSigned, qPrintable(verdict.detail));
            QCOMPARE(verdict.model, QStringLiteral("K7Q2A"));
        }
    }

    void a_signed_set_upgrades_and_its_package_names_the_signer()
    {
        plug_keeping_box();
        const ToolProcess run = tool({"upgrade", "--json"});
        QVERIFY2(run.exit_code == 0, run.transcript());
        QString stranger;
        // Needed before the content check, which has nothing to object to in an empty folder.
        QVERIFY(kept_files() > 0);
        QVERIFY2(box_holds_only_signed_bytes(stranger), qPrintable(stranger));
        const QJsonObject outcome = run.json_out();
        const QString fingerprint = outcome.value("fingerprint").toString();
        QCOMPARE(fingerprint.size(), 64);
        const QString package = outcome.value("package").toString();
        // The tool's own figure is held against a hash computed here from the file on disk, so a
        // hash taken before the last byte was written would be noticed.
        QCOMPARE(outcome.value("package_sha256").toString(), FirmwareManifest::file_sha256(package));

        const ToolProcess inspect = tool({"inspect", package, "--json"});
        QVERIFY2(inspect.exit_code == 0, inspect.transcript());
        // inspect gets the package's path and nothing about the earlier run, so the matching
        // fingerprint must come from what lies on disk beside the package and in the set.
        QCOMPARE(inspect.json_out().value("set_fingerprint").toString(), fingerprint);
        QCOMPARE(inspect.json_out().value("set_model").toString(), QStringLiteral("K7Q2A"));
        // The package itself is the box's format, untouched; what it was
        // built from lies beside it, and stays in the set's folder unsigned.
        QVERIFY(QFile::exists(package + ".set.json"));
        // The new package and its note are files the manifest does not list, as extra.bin is in
        // the refusal test. They must not count as alterations, or the first upgrade would make
        // the second one fail.
        QVERIFY(FirmwareSet(set_folder()).verify(TrustStore::standard()).code == SetVerdict::kSigned);
    }

    void a_refused_set_sends_nothing_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("named");
        QTest::newRow("a flipped byte in an image") << "flip" << "altered" << "firmware/tx/tx_01/txapp.bin";
        // The new model is a valid name, but the text no longer fits its signature. The expected
        // code is altered and not model-mismatch, so the content of a manifest counts for nothing
        // until its signature holds.
        QTest::newRow("an edited manifest") << "edit-manifest" << "altered" << "manifest.json";
        QTest::newRow("a file not in the manifest") << "add-file" << "altered" << "firmware/tx/extra.bin";
        QTest::newRow("signed by an untrusted key") << "untrusted" << "untrusted" << "";
        // The reason has to name the model the set was made for, which differs from the
        // installation's K7Q2A in the last letter.
        QTest::newRow("made for another model") << "other-model" << "model-mismatch" << "K7Q2B";
        QTest::newRow("unsigned, signatures required") << "unsigned" << "unsigned" << "";
    }

    void a_refused_set_sends_nothing()
    {
        QFETCH(QString, change);
        QFETCH(QString, code);
        QFETCH(QString, named);
        QStringList extra;
        if (change == "flip") {
            // Flipping the lowest bit of the middle byte leaves the file's size and both its ends
            // as they were, so a check of size or header alone would not see it. For 5000 bytes it
            // is byte 2500 that changes.
            QVERIFY(rewrite(set_file("firmware/tx/tx_01/txapp.bin"), [](QByteArray &bytes) { bytes[bytes.size() / 2] = char(bytes.at(bytes.size() / 2) ^ 0x01); }));
        } else if (change == "edit-manifest") {
            QVERIFY(rewrite(set_file("manifest.json"), [](QByteArray &bytes) { bytes.replace("\"model\": \"K7Q2A\"", "\"model\": \"K7Q2B\""); }));
        } else if (change == "add-file") {
            // The QFile ends with this branch, which flushes and closes it, so the single byte is
            // on disk before the tool runs.
            QFile added(set_file("firmware/tx/extra.bin"));
            QVERIFY(added.open(QIODevice::WriteOnly) && added.write("x") == 1);
        } else if (change == "untrusted") {
            // The set is signed anew, so files, manifest and signature agree with each other. What
            // remains to refuse is the key, which the installation does not know.
            const QString key = make_key("stranger.pem");
            QCOMPARE(tool({"sign", set_folder(), "--key", key}).exit_code, 0);
        } else if (change == "other-model") {
            const QString key = make_key("other.pem");
            QCOMPARE(tool({"sign", set_folder(), "--key", key, "--model", "K7Q2B"}).exit_code, 0);
            // The key is trusted for this run so that the model is the one thing left to object
            // to. Without it the outcome would be untrusted and the model would not be tested.
            extra << "--trust" << key + ".pub";
        } else if (change == "unsigned") {
            // Both files go. With one of them left the set would be half signed, which is a
            // different case from an unsigned one.
            QVERIFY(QFile::remove(set_file("manifest.json")) && QFile::remove(set_file("manifest.json.sig")));
        }
        // Plugged in although nothing may be sent: the box is the witness, and received_commands()
        // below reads what reached it.
        plug_box();

        const ToolProcess run = tool(QStringList{"upgrade", "--json"} + extra);
        QVERIFY2(run.exit_code == 6, run.transcript());
        const QJsonObject outcome = run.json_out();
        QCOMPARE(outcome.value("stage").toString(), QStringLiteral("firmware"));
        QCOMPARE(outcome.value("code").toString(), code);
        QVERIFY2(outcome.value("reason").toString().contains(named), qPrintable(outcome.value("reason").toString()));
        // isNull() is true for a member that is present with the value null. A missing member is
        // undefined in Qt and would fail here, so the key has to stay in the JSON even when no
        // package was made.
        QVERIFY(outcome.value("package_sha256").isNull());
        QVERIFY(run.failure_line().startsWith("k7q2tool upgrade: failed at firmware, code " + code));
        QVERIFY2(!run.hint().isEmpty(), run.transcript());
        // Whatever is left after taking away the two queries is a command that should not have
        // been sent. An empty set passes too, so the tool may refuse before it asks the box
        // anything.
        QVERIFY(received_commands().subtract({kVersionQuery, kSnCodeQuery}).isEmpty());
        // No package file may lie in the set's folder either: the refusal comes before packing and
        // not merely before sending.
        QVERIFY(QDir(set_folder()).entryList({"*.img"}, QDir::Files).isEmpty());
    }

    void an_unsigned_set_upgrades_with_a_warning_when_allowed()
    {
        QVERIFY(QFile::remove(set_file("manifest.json")) && QFile::remove(set_file("manifest.json.sig")));
        // Both steps are needed: the set loses its signature and the installation's switch is
        // turned off. With the switch left on this is the unsigned row of the refusal test.
        installation->set_setting("security", "require_signed", 0);
        plug_box();
        const ToolProcess run = tool({"upgrade", "--json"});
        QVERIFY2(run.exit_code == 0, run.transcript());
        // The warning goes to the error stream, so standard output still parses as one JSON object
        // in the next line.
        QVERIFY(run.err.contains("k7q2tool upgrade: warning: ") && run.err.contains("is not signed"));
        QVERIFY(run.json_out().value("fingerprint").isNull());
        // With no signer there is nothing to note, so no .set.json may appear beside the package.
        // One would claim an origin that the set cannot prove.
        QVERIFY(!QFile::exists(run.json_out().value("package").toString() + ".set.json"));
    }

    void verify_names_the_signer_or_the_fault()
    {
        const QString key = make_key("maker.pem");
        QVERIFY(!key.isEmpty());
        QCOMPARE(tool({"sign", set_folder(), "--key", key, "--model", "K7Q2A"}).exit_code, 0);
        // The same signed set is verified twice, first without and then with --trust. Nothing on
        // disk changes in between, so the differing results come from the option alone.
        const ToolProcess refused = tool({"verify", set_folder(), "--json"});
        QCOMPARE(refused.exit_code, 6);
        QCOMPARE(refused.json_out().value("code").toString(), QStringLiteral("untrusted"));

        const ToolProcess trusted = tool({"verify", set_folder(), "--trust", key + ".pub"});
        QVERIFY2(trusted.exit_code == 0, trusted.transcript());
        QFile public_key(key + ".pub");
        QVERIFY(public_key.open(QIODevice::ReadOnly));
        // The fingerprint is computed here from the public key file and not read from the tool's
        // output, so the tool's text is checked against an independent value.
        const QString fingerprint = SigningKey::from_public_pem(public_key.readAll()).fingerprint();
        QVERIFY(trusted.out.contains(SigningKey::short_fingerprint(fingerprint).toUtf8()));
        QVERIFY(trusted.out.contains("K7Q2A"));
        // The refusal says which key signed and where a trusted key goes.
        const QString hint = refused.json_out().value("hint").toString();
        QVERIFY2(hint.contains(SigningKey::short_fingerprint(fingerprint)) && hint.contains("/etc/k7q2-upgrader/keys/")
                     && hint.contains("--trust"),
                 refused.transcript());
        QVERIFY2(refused.err.contains("Hint: the set is signed by key " + SigningKey::short_fingerprint(fingerprint).toUtf8()),
                 refused.transcript());
    }

    void keygen_makes_an_owner_only_key_and_never_overwrites()
    {
        const QString key = make_key("owner-only.pem");
        QVERIFY(!key.isEmpty());
        struct stat status {};
        QCOMPARE(::stat(QFile::encodeName(key).constData(), &status), 0);
        // The mask 0777 drops the file-type bits that st_mode also carries. 0600 leaves reading
        // and writing to the owner and nothing to group or others.
        QCOMPARE(int(status.st_mode & 0777), 0600);
        QFile pem(key);
        QVERIFY(pem.open(QIODevice::ReadOnly));
        const QByteArray before = pem.readAll();
        // Shows that the text kept for the later comparison is a usable private key, so
        // "unchanged" below does not mean an unchanged empty file.
        QVERIFY(SigningKey::from_private_pem(before).has_private());

        const ToolProcess again = tool({"keygen", key});
        // A path that is taken counts as a mistake on the command line, hence status 2 and not the
        // 1 of a failed run.
        QCOMPARE(again.exit_code, 2);
        QVERIFY(again.err.contains("never overwritten"));
        pem.seek(0);
        QCOMPARE(pem.readAll(), before);
    }

    // "keygen ~/keys/maker.pem" on a machine without ~/keys.
    void keygen_makes_the_missing_folders_for_its_owner_alone()
    {
        // Two levels are missing, made and made/maker. Both are checked below, since a tool could
        // restrict the innermost folder and leave the one above it open to others.
        const QString key = keys.filePath("made/maker/maker.pem");
        const ToolProcess run = tool({"keygen", key});
        QVERIFY2(run.exit_code == 0, run.transcript());
        for (const QString &folder : {keys.filePath("made"), keys.filePath("made/maker")}) {
            struct stat status {};
            QCOMPARE(::stat(QFile::encodeName(folder).constData(), &status), 0);
            QCOMPARE(int(status.st_mode & 0777), 0700);
        }
        QVERIFY(QFileInfo(key + ".pub").isFile());
    }

    // The settings file is not part of the set: a pair text that climbs out
    // of it is refused before anything is packed, naming the setting, even
    // where it leads to an image.
    void a_pair_text_that_leads_out_of_the_set_is_refused()
    {
        const QString elsewhere = keys.filePath("elsewhere");
        QVERIFY(QDir().mkpath(elsewhere));
        QVERIFY(QFile::copy(set_file("firmware/tx/tx_01/txapp.bin"), elsewhere + "/txapp.bin"));
        // Inverting the first byte gives the copy content that is not in the signed set. If it
        // were used all the same, its bytes could be told from the real image's.
        QVERIFY(rewrite(elsewhere + "/txapp.bin", [](QByteArray &bytes) { bytes[0] = char(bytes.at(0) ^ 0xFF); }));
        // Each "/.." climbs one folder, and at the root ".." stays at the root, so 24 of them
        // reach it from any shallower place. With two the text would read /../../tmp/x/elsewhere.
        // It works wherever the private installation happens to lie.
        installation->set_setting("sn_pair_tx", "1", QString("/..").repeated(24) + elsewhere);
        plug_keeping_box();

        const ToolProcess run = tool({"upgrade", "--json"}, kRefusalMsec);
        QVERIFY2(run.exit_code == 6, run.transcript());
        const QJsonObject outcome = run.json_out();
        QCOMPARE(outcome.value("stage").toString(), QStringLiteral("firmware"));
        QCOMPARE(outcome.value("code").toString(), QStringLiteral("outside"));
        // The reason must give the section and the key of the setting, because the fault lies in
        // the settings file and no file of the set could be named for it.
        QVERIFY2(outcome.value("reason").toString().contains("[sn_pair_tx] 1"), run.transcript());
        QCOMPARE(kept_files(), 0);
        QVERIFY(received_commands().subtract({kVersionQuery, kSnCodeQuery}).isEmpty());
    }

    void a_set_with_a_link_or_a_pipe_is_refused_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("named");
        QTest::newRow("a folder behind a link") << "link" << "firmware/tx/tx_01";
        // Both link rows keep the content reachable and identical. The set is refused for the link
        // itself, whether it replaces a folder or a single image.
        QTest::newRow("an image behind a link") << "link" << "firmware/tx/tx_01/txapp.bin";
        QTest::newRow("a pipe at manifest.json") << "pipe" << "manifest.json";
        QTest::newRow("a pipe at manifest.json.sig") << "pipe" << "manifest.json.sig";
    }

    // Nothing is skipped in silence and nothing is waited on: sign, verify
    // and an upgrade each refuse the set at once, naming what is wrong.
    void a_set_with_a_link_or_a_pipe_is_refused()
    {
        QFETCH(QString, change);
        QFETCH(QString, named);
        if (change == "link") {
            const QString moved = keys.filePath("moved");
            // The item is moved out of the set and a link is put in its place. The order matters,
            // because a link cannot be made while the name is still taken.
            QVERIFY(QDir().rename(set_file(named), moved));
            QVERIFY(QFile::link(moved, set_file(named)));
        } else {
            QVERIFY(QFile::remove(set_file(named)));
            // Opening a pipe for reading blocks until somebody opens it for writing, and nobody
            // does here. A tool that opened it would sit until kRefusalMsec runs out, so the type
            // has to be checked first.
            QCOMPARE(::mkfifo(QFile::encodeName(set_file(named)).constData(), 0644), 0);
        }
        const ToolProcess verify = tool({"verify", set_folder(), "--json"}, kRefusalMsec);
        QVERIFY2(verify.exit_code == 6, verify.transcript());
        QCOMPARE(verify.json_out().value("code").toString(), QStringLiteral("altered"));
        QCOMPARE(verify.json_out().value("file").toString(), named);

        const QString key = make_key("maker.pem");
        const ToolProcess sign = tool({"sign", set_folder(), "--key", key}, kRefusalMsec);
        // Signing fails as a run that could not be done, status 1 and code irregular, while verify
        // and upgrade judge an existing set, status 6 and code altered.
        QVERIFY2(sign.exit_code == 1, sign.transcript());
        QVERIFY2(sign.failure_line().contains("code irregular") && sign.failure_line().contains(named),
                 sign.transcript());

        plug_keeping_box();
        // Runs after the refused signing, so the result also shows that the attempt did not turn
        // the set into an acceptable one.
        const ToolProcess run = tool({"upgrade", "--json"}, kRefusalMsec);
        QVERIFY2(run.exit_code == 6, run.transcript());
        QCOMPARE(run.json_out().value("code").toString(), QStringLiteral("altered"));
        QCOMPARE(kept_files(), 0);
    }

    void what_file_browsers_leave_is_passed_over_data()
    {
        QTest::addColumn<QString>("added");
        QTest::addColumn<bool>("passed_over");
        QTest::newRow("Explorer's folder settings") << "desktop.ini" << true;
        // The Windows names are matched without regard to case, the Finder's name exactly as
        // written. The last row of this table holds the tool to that difference.
        QTest::newRow("the same, as Windows may spell it") << "firmware/tx/Desktop.INI" << true;
        QTest::newRow("Explorer's thumbnails") << "firmware/tx/tx_01/Thumbs.db" << true;
        QTest::newRow("Explorer's thumbnails, older") << "firmware/ehthumbs.db" << true;
        QTest::newRow("the Finder's folder settings") << "firmware/.DS_Store" << true;
        QTest::newRow("a macOS resource fork") << "firmware/tx/tx_01/._txapp.bin" << true;
        // The whole file name has to match. A test for the ending alone would let my-desktop.ini
        // through, and with it an unsigned file of someone's choosing.
        QTest::newRow("a name that only ends like one") << "firmware/my-desktop.ini" << false;
        QTest::newRow("the Finder's name in other letters") << "firmware/.ds_store" << false;
    }

    // Verification and the upgrade pass over them, signing leaves them out
    // of the manifest, and none of their bytes reaches the box; anything
    // else unsigned still gets the set refused.
    void what_file_browsers_leave_is_passed_over()
    {
        QFETCH(QString, added);
        QFETCH(bool, passed_over);
        QFile file(set_file(added));
        // Each row gets the same harmless text, so what decides between passing over and refusing
        // is the name and not the content.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("[.ShellClassInfo]\r\n") > 0);
        file.close();
        const ToolProcess verify = tool({"verify", set_folder(), "--json"}, kRefusalMsec);
        // For a name that is not passed over the refusal is the whole test. The steps below need a
        // set that verifies.
        if (!passed_over) {
            QVERIFY2(verify.exit_code == 6, verify.transcript());
            QCOMPARE(verify.json_out().value("file").toString(), added);
            return;
        }
        QVERIFY2(verify.exit_code == 0, verify.transcript());
        plug_keeping_box();
        const ToolProcess run = tool({"upgrade", "--json"});
        QVERIFY2(run.exit_code == 0, run.transcript());
        QString stranger;
        // Done before the set is signed again, as it reads the manifest that the upgrade was
        // checked against.
        QVERIFY2(box_holds_only_signed_bytes(stranger), qPrintable(stranger));

        const QString key = make_key("maker.pem");
        QCOMPARE(tool({"sign", set_folder(), "--key", key}).exit_code, 0);
        QFile manifest(set_file("manifest.json"));
        QVERIFY(manifest.open(QIODevice::ReadOnly));
        // The bare file name is looked for, so an entry in any folder would be found. For
        // ._txapp.bin the listed txapp.bin does no harm, because the search text includes the
        // leading "._".
        QVERIFY(!manifest.readAll().contains(QFileInfo(added).fileName().toUtf8()));
    }

    void the_signing_switch_fails_closed_and_only_tightens_data()
    {
        // "-": no such key, or no such file.
        QTest::addColumn<QString>("installed");
        QTest::addColumn<QString>("system");
        QTest::addColumn<QString>("personal");
        QTest::addColumn<int>("exit_code");
        QTest::addColumn<QString>("stage");
        QTest::newRow("true") << "true" << "-" << "-" << 6 << "firmware";
        QTest::newRow("YES") << "YES" << "-" << "-" << 6 << "firmware";
        QTest::newRow("on") << "on" << "-" << "-" << 6 << "firmware";
        // Words and the single digits 0 and 1 are understood in any case of letters, but 01 is not
        // read as a number. It stops the run as a configuration error, status 4, instead of
        // counting as on or off.
        QTest::newRow("01 is no switch") << "01" << "-" << "-" << 4 << "configuration";
        QTest::newRow("2 is no switch") << "2" << "-" << "-" << 4 << "configuration";
        QTest::newRow("the user's value is no switch") << "off" << "-" << "maybe" << 4 << "configuration";
        // The user's file can switch the requirement on but not off: installed 1 with personal 0
        // stays at 1 and the unsigned set is refused.
        QTest::newRow("the user cannot lift it") << "1" << "-" << "0" << 6 << "firmware";
        QTest::newRow("the user tightens it") << "0" << "-" << "1" << 6 << "firmware";
        QTest::newRow("the system requires it") << "0" << "on" << "-" << 6 << "firmware";
        // The system's file stands above the installed one in both directions, so here Off beats 1
        // and the unsigned set goes through. The row before shows the opposite change.
        QTest::newRow("the system lifts it") << "1" << "Off" << "-" << 0 << "";
        QTest::newRow("False") << "False" << "-" << "-" << 0 << "";
    }

    void the_signing_switch_fails_closed_and_only_tightens()
    {
        QFETCH(QString, installed);
        QFETCH(QString, system);
        QFETCH(QString, personal);
        QFETCH(int, exit_code);
        QFETCH(QString, stage);
        // The set is unsigned in each row, so the exit code depends on nothing but the switch: 6
        // when it is on, 0 when off and 4 when it cannot be read.
        QVERIFY(QFile::remove(set_file("manifest.json")) && QFile::remove(set_file("manifest.json.sig")));
        // QVERIFY leaves by a plain return, so this lambda must return nothing. The QFile closes
        // at its end, which puts the text on disk before the tool starts.
        const auto write_switch = [](const QString &file, const QString &value) {
            QVERIFY(QDir().mkpath(QFileInfo(file).path()));
            QFile settings(file);
            QVERIFY(settings.open(QIODevice::WriteOnly));
            settings.write("[security]\nrequire_signed=" + value.toUtf8() + "\n");
        };
        if (installed == "-")
            installation->remove_setting("security", "require_signed");
        else
            installation->set_setting("security", "require_signed", installed);
        if (system != "-")
            write_switch(installation->system_folder() + "/K7Q2A_upgrader.ini", system);
        const QByteArray saved_config_home = qgetenv("XDG_CONFIG_HOME");
        // Set even when the row has no personal value, so that the settings of whoever runs the
        // tests cannot change a result. Both variants point into keys, which init() empties.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(keys.filePath("config")));
        if (personal != "-")
            write_switch(keys.filePath("config/k7q2-upgrader/K7Q2A_upgrader.ini"), personal);
        plug_keeping_box();

        const ToolProcess run = tool({"upgrade"});
        // The old value is put back before the first check, as a failing QVERIFY2 returns at once
        // and would leave the changed variable to the tests that follow. A null value means that
        // it was not set at all.
        if (saved_config_home.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", saved_config_home);
        QVERIFY2(run.exit_code == exit_code, run.transcript());
        if (exit_code == 0)
            return;
        QVERIFY2(run.failure_line().startsWith("k7q2tool upgrade: failed at " + stage), run.transcript());
        QCOMPARE(kept_files(), 0);
    }

    void a_key_where_anyone_could_have_put_it_is_not_trusted_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("why");
        QTest::newRow("in a folder every user may write") << "folder" << "may be written by every user";
        QTest::newRow("a key file every user may write") << "file" << "may be written by every user";
        QTest::newRow("a link out of its folder") << "link" << "a link that leads out of its folder";
    }

    void a_key_where_anyone_could_have_put_it_is_not_trusted()
    {
        QFETCH(QString, change);
        QFETCH(QString, why);
        const QString folder = installation->file_path("keys");
        const QFileInfoList shipped = QDir(folder).entryInfoList({"*.pub"}, QDir::Files);
        // The test takes away trust in this one key. If there were a second, the set might still
        // verify and the result would say nothing about the reason.
        QCOMPARE(shipped.size(), 1);
        const QString key = shipped.first().filePath();
        if (change == "folder") {
            // Adds the write bit for others and keeps the rest of the mode, so the key stays
            // readable and the new bit is the one reason to reject it.
            QVERIFY(QFile::setPermissions(folder, QFile::permissions(folder) | QFileDevice::WriteOther));
        } else if (change == "file") {
            QVERIFY(QFile::setPermissions(key, QFile::permissions(key) | QFileDevice::WriteOther));
        } else {
            // The same key content stays reachable through the old name. It is rejected because of
            // where the link leads, not because the key is missing or damaged.
            QVERIFY(QFile::rename(key, keys.filePath("shipped.pub")));
            QVERIFY(QFile::link(keys.filePath("shipped.pub"), key));
        }
        const ToolProcess verify = tool({"verify", set_folder(), "--json"});
        QVERIFY2(verify.exit_code == 6, verify.transcript());
        QCOMPARE(verify.json_out().value("code").toString(), QStringLiteral("untrusted"));
        // The key's name and the cause are looked for separately, since the wording between them
        // differs from row to row. The name was read before the change, so for a link it is the
        // link's own name.
        QVERIFY2(verify.err.contains(shipped.first().fileName().toUtf8() + ": it") && verify.err.contains(why.toUtf8()),
                 verify.transcript());
    }

    void a_key_of_the_systems_folder_is_trusted()
    {
        const QString key = make_key("system.pem");
        QVERIFY(!key.isEmpty());
        QCOMPARE(tool({"sign", set_folder(), "--key", key, "--model", "K7Q2A"}).exit_code, 0);
        QVERIFY(QDir().mkpath(installation->system_folder() + "/keys"));
        // The copy is named maker.pub while the key was made as system.pem.pub, so the file's name
        // plays no part in matching it to the signature. No --trust is given below.
        QVERIFY(QFile::copy(key + ".pub", installation->system_folder() + "/keys/maker.pub"));
        const ToolProcess verify = tool({"verify", set_folder()});
        QVERIFY2(verify.exit_code == 0, verify.transcript());
    }

    // A note beside a package is anyone's to write: inspect names the set
    // only for a package whose images are that signed set's, with the set
    // there to check.
    void inspect_names_a_set_only_for_its_own_images()
    {
        plug_box();
        const ToolProcess run = tool({"upgrade", "--json"});
        QVERIFY2(run.exit_code == 0, run.transcript());
        const QString package = run.json_out().value("package").toString();
        const ToolProcess built = tool({"inspect", package, "--json"});
        // First the honest case as a baseline: note, images and set agree. The two cases below
        // each take away one of these.
        QCOMPARE(built.json_out().value("set_origin").toString(), QStringLiteral("signed-set"));
        QCOMPARE(built.json_out().value("set_folder").toString(), set_folder());

        const QString image = keys.filePath("txapp.bin");
        QVERIFY(QFile::copy(set_file("firmware/tx/tx_01/txapp.bin"), image));
        QVERIFY(rewrite(image, [](QByteArray &bytes) { bytes[0] = char(bytes.at(0) ^ 0xFF); }));
        UpgradePackagePacker packer;
        // Packs the changed image directly, without the tool's check, under version v1.0.0.8. The
        // package is well formed, and its image belongs to no signed set.
        QCOMPARE(packer.start_pack({image, "v1.1.0.7", set_folder() + "/K7Q2A", "v1.0.0.8"}),
                 UpgradePackagePacker::kPackOk);
        const QString stranger = packer.get_pkg_path();
        PackageSetNote note = PackageSetNote::read(package, FirmwareManifest::file_sha256(package));
        // The copied note gets the hash of the new package, so note and package fit each other.
        // What can still give it away is a comparison of the images with the set's manifest.
        note.package_sha256 = FirmwareManifest::file_sha256(stranger);
        QVERIFY(note.write(stranger));
        const ToolProcess forged = tool({"inspect", stranger, "--json"});
        // A package of unknown origin is still a valid package, so inspect succeeds and merely
        // withholds the signer.
        QVERIFY2(forged.exit_code == 0, forged.transcript());
        QCOMPARE(forged.json_out().value("set_origin").toString(), QStringLiteral("unknown"));
        QVERIFY(forged.json_out().value("set_fingerprint").isNull());

        QVERIFY(QFile::rename(set_file("manifest.json"), keys.filePath("manifest.json")));
        const ToolProcess absent = tool({"inspect", package, "--json"});
        // Same package and same note as in the first inspection, but without the manifest there is
        // nothing to hold them against, so the origin falls back to unknown.
        QCOMPARE(absent.json_out().value("set_origin").toString(), QStringLiteral("unknown"));
        QVERIFY(absent.json_out().value("set_fingerprint").isNull());
    }

    void old_expired_or_revoked_sets_are_refused_data()
    {
        QTest::addColumn<QStringList>("signing");
        QTest::addColumn<QString>("code");
        QTest::newRow("expired") << QStringList {"--expires", "2020-01-31"} << "expired";
        QTest::newRow("revoked") << QStringList {} << "revoked";
        QTest::newRow("older than one flashed") << QStringList {"--security-version", "2"} << "rollback";
        // The limit is inclusive. With 3 remembered, a set of version 3 may be flashed again,
        // while the 2 of the row before is refused.
        QTest::newRow("as new as one flashed") << QStringList {"--security-version", "3"} << "";
    }

    // The station remembers per model the highest security version it
    // flashed (here 3, from an earlier run); a set of a lower one, past its
    // expiry date or signed by a revoked key is refused before anything is sent.
    void old_expired_or_revoked_sets_are_refused()
    {
        QFETCH(QStringList, signing);
        QFETCH(QString, code);
        const QString key = make_key("maker.pem");
        // Both sets an upgrade may pack from.
        for (const QString &ini : {installation->upgrade_ini(), installation->special_upgrade_ini()}) {
            const QString folder = QFileInfo(ini).absolutePath();
            // No --trust is needed for signing, and the upgrade below gets the key explicitly.
            // Trust is thus settled, and what remains is expiry, revocation or version.
            QCOMPARE(tool(QStringList {"sign", folder, "--key", key, "--model", "K7Q2A"} + signing).exit_code, 0);
        }
        QFile public_key(key + ".pub");
        QVERIFY(public_key.open(QIODevice::ReadOnly));
        const QString fingerprint = SigningKey::from_public_pem(public_key.readAll()).fingerprint();
        if (code == "revoked") {
            QVERIFY(QDir().mkpath(installation->file_path("keys/revoked")));
            QFile listed(installation->file_path("keys/revoked/maker.txt"));
            // The list holds the fingerprint as a line of text. The same key is also passed with
            // --trust, so the row shows that a revocation outweighs trust given on the command
            // line.
            QVERIFY(listed.open(QIODevice::WriteOnly) && listed.write(fingerprint.toLatin1() + "\n") > 0);
        }
        const QByteArray saved_state_home = qgetenv("XDG_STATE_HOME");
        qputenv("XDG_STATE_HOME", QFile::encodeName(keys.filePath("state")));
        QVERIFY(QDir().mkpath(keys.filePath("state/k7q2-upgrader")));
        QFile floors(keys.filePath("state/k7q2-upgrader/security-versions.json"));
        // Writes the remembered version as an earlier run would have left it. The file is closed
        // next because the object lives on, and buffered text would not be seen by the tool.
        QVERIFY(floors.open(QIODevice::WriteOnly) && floors.write("{\"K7Q2A\": 3}\n") > 0);
        floors.close();
        plug_keeping_box();
        const ToolProcess run = tool({"upgrade", "--json", "--trust", key + ".pub"});
        // Restored before the checks, which may return early. Putting back a null value would
        // leave the variable set but empty, so in that case it is removed afterwards.
        qputenv("XDG_STATE_HOME", saved_state_home);
        if (saved_state_home.isNull())
            qunsetenv("XDG_STATE_HOME");
        if (code.isEmpty()) {
            QVERIFY2(run.exit_code == 0, run.transcript());
            return;
        }
        QVERIFY2(run.exit_code == 6, run.transcript());
        QCOMPARE(run.json_out().value("stage").toString(), QStringLiteral("firmware"));
        QCOMPARE(run.json_out().value("code").toString(), code);
        // A refusal has to come with advice on what to do next, whichever of the three causes
        // applies.
        QVERIFY2(!run.json_out().value("hint").toString().isEmpty(), run.transcript());
        QCOMPARE(kept_files(), 0);
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The generated moc file is
// included below because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestCliFirmware)
#include "tst_cli_firmware.moc"
