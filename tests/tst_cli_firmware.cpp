#include "boxesfixture.h"
#include "firmware/firmwareset.h"
#include "firmware/signingkey.h"
#include "firmware/truststore.h"
#include "hostframes.h"
#include "toolprocess.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <sys/stat.h>

// Signed firmware sets: k7q2tool keygen, sign and verify, and the check an
// upgrade makes before anything is packed or sent, against a simulated box in
// a private copy of the installation, whose sample sets the build signed.
class TestCliFirmware : public QObject, private BoxesFixture
{
    Q_OBJECT

private:
    static constexpr int kRunMsec = 120000;
    // The frames that ask a box who it is: the version and serial-number queries.
    static constexpr quint8 kVersionQuery = 0xB1;
    static constexpr quint8 kSnCodeQuery = 0xA5;

    QTemporaryDir keys;

    ToolProcess tool(const QStringList &arguments)
    {
        // Only an upgrade looks for boxes: the plugged-in ones, named.
        QStringList ports;
        for (const auto &plugged : boxes) {
            if (arguments.first() == QLatin1String("upgrade"))
                ports << QStringLiteral("--port") << plugged->link_path();
        }
        return ToolProcess::run(QStringLiteral(K7_DIST_DIR "/k7q2tool"), arguments + ports, installation->path(),
                                kRunMsec);
    }

    QString set_folder() const { return QFileInfo(installation->upgrade_ini()).absolutePath(); }
    QString set_file(const QString &relative) const { return set_folder() + QLatin1Char('/') + relative; }

    // A key of this test's own, made by the tool; the installation does not trust it.
    QString make_key(const QString &name)
    {
        const QString path = keys.filePath(name);
        const ToolProcess run = tool({"keygen", path});
        return run.exit_code == 0 ? path : QString();
    }

    static bool rewrite(const QString &path, const std::function<void(QByteArray &)> &change)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadWrite))
            return false;
        QByteArray bytes = file.readAll();
        change(bytes);
        return file.seek(0) && file.write(bytes) == bytes.size() && file.resize(bytes.size());
    }

    // The commands the box received: nothing but who-are-you queries when a
    // set was refused.
    QSet<quint8> received_commands() const
    {
        QSet<quint8> commands;
        for (const HostFrame &frame : host_frames(box->received_bytes()))
            commands.insert(frame.cmd);
        return commands;
    }

private slots:
    void init()
    {
        QVERIFY(keys.isValid());
        QVERIFY2(set_up(), qPrintable(set_up_failure()));
    }

    void cleanup()
    {
        tear_down();
    }

    void shipped_sets_verify_with_the_installed_key()
    {
        const TrustStore trust = TrustStore::standard();
        QCOMPARE(trust.size(), 1);
        for (const QString &ini : {installation->upgrade_ini(), installation->special_upgrade_ini()}) {
            const SetVerdict verdict = FirmwareSet(QFileInfo(ini).absolutePath()).check(trust, true, "K7Q2A");
            QVERIFY2(verdict.code == SetVerdict::kSigned, qPrintable(verdict.detail));
            QCOMPARE(verdict.model, QStringLiteral("K7Q2A"));
        }
    }

    void a_signed_set_upgrades_and_its_package_names_the_signer()
    {
        plug_box();
        const ToolProcess run = tool({"upgrade", "--json"});
        QVERIFY2(run.exit_code == 0, run.transcript());
        const QJsonObject outcome = run.json_out();
        const QString fingerprint = outcome.value("fingerprint").toString();
        QCOMPARE(fingerprint.size(), 64);
        const QString package = outcome.value("package").toString();
        QCOMPARE(outcome.value("package_sha256").toString(), FirmwareManifest::file_sha256(package));

        const ToolProcess inspect = tool({"inspect", package, "--json"});
        QVERIFY2(inspect.exit_code == 0, inspect.transcript());
        QCOMPARE(inspect.json_out().value("set_fingerprint").toString(), fingerprint);
        QCOMPARE(inspect.json_out().value("set_model").toString(), QStringLiteral("K7Q2A"));
        // The package itself is the box's format, untouched; what it was
        // built from lies beside it, and stays in the set's folder unsigned.
        QVERIFY(QFile::exists(package + ".set.json"));
        QVERIFY(FirmwareSet(set_folder()).verify(TrustStore::standard()).code == SetVerdict::kSigned);
    }

    void a_refused_set_sends_nothing_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("named");
        QTest::newRow("a flipped byte in an image") << "flip" << "altered" << "firmware/tx/tx_01/txapp.bin";
        QTest::newRow("an edited manifest") << "edit-manifest" << "altered" << "manifest.json";
        QTest::newRow("a file not in the manifest") << "add-file" << "altered" << "firmware/tx/extra.bin";
        QTest::newRow("signed by an untrusted key") << "untrusted" << "untrusted" << "";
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
            QVERIFY(rewrite(set_file("firmware/tx/tx_01/txapp.bin"), [](QByteArray &bytes) { bytes[bytes.size() / 2] = char(bytes.at(bytes.size() / 2) ^ 0x01); }));
        } else if (change == "edit-manifest") {
            QVERIFY(rewrite(set_file("manifest.json"), [](QByteArray &bytes) { bytes.replace("\"model\": \"K7Q2A\"", "\"model\": \"K7Q2B\""); }));
        } else if (change == "add-file") {
            QFile added(set_file("firmware/tx/extra.bin"));
            QVERIFY(added.open(QIODevice::WriteOnly) && added.write("x") == 1);
        } else if (change == "untrusted") {
            const QString key = make_key("stranger.pem");
            QCOMPARE(tool({"sign", set_folder(), "--key", key}).exit_code, 0);
        } else if (change == "other-model") {
            const QString key = make_key("other.pem");
            QCOMPARE(tool({"sign", set_folder(), "--key", key, "--model", "K7Q2B"}).exit_code, 0);
            extra << "--trust" << key + ".pub";
        } else if (change == "unsigned") {
            QVERIFY(QFile::remove(set_file("manifest.json")) && QFile::remove(set_file("manifest.json.sig")));
        }
        plug_box();

        const ToolProcess run = tool(QStringList{"upgrade", "--json"} + extra);
        QVERIFY2(run.exit_code == 6, run.transcript());
        const QJsonObject outcome = run.json_out();
        QCOMPARE(outcome.value("stage").toString(), QStringLiteral("firmware"));
        QCOMPARE(outcome.value("code").toString(), code);
        QVERIFY2(outcome.value("reason").toString().contains(named), qPrintable(outcome.value("reason").toString()));
        QVERIFY(outcome.value("package_sha256").isNull());
        QVERIFY(run.failure_line().startsWith("k7q2tool upgrade: failed at firmware, code " + code));
        QVERIFY(received_commands().subtract({kVersionQuery, kSnCodeQuery}).isEmpty());
        QVERIFY(QDir(set_folder()).entryList({"*.img"}, QDir::Files).isEmpty());
    }

    void an_unsigned_set_upgrades_with_a_warning_when_allowed()
    {
        QVERIFY(QFile::remove(set_file("manifest.json")) && QFile::remove(set_file("manifest.json.sig")));
        installation->set_setting("security", "require_signed", 0);
        plug_box();
        const ToolProcess run = tool({"upgrade", "--json"});
        QVERIFY2(run.exit_code == 0, run.transcript());
        QVERIFY(run.err.contains("k7q2tool upgrade: warning: ") && run.err.contains("is not signed"));
        QVERIFY(run.json_out().value("fingerprint").isNull());
        QVERIFY(!QFile::exists(run.json_out().value("package").toString() + ".set.json"));
    }

    void verify_names_the_signer_or_the_fault()
    {
        const QString key = make_key("maker.pem");
        QVERIFY(!key.isEmpty());
        QCOMPARE(tool({"sign", set_folder(), "--key", key, "--model", "K7Q2A"}).exit_code, 0);
        const ToolProcess refused = tool({"verify", set_folder(), "--json"});
        QCOMPARE(refused.exit_code, 6);
        QCOMPARE(refused.json_out().value("code").toString(), QStringLiteral("untrusted"));

        const ToolProcess trusted = tool({"verify", set_folder(), "--trust", key + ".pub"});
        QVERIFY2(trusted.exit_code == 0, trusted.transcript());
        QFile public_key(key + ".pub");
        QVERIFY(public_key.open(QIODevice::ReadOnly));
        const QString fingerprint = SigningKey::from_public_pem(public_key.readAll()).fingerprint();
        QVERIFY(trusted.out.contains(SigningKey::short_fingerprint(fingerprint).toUtf8()));
        QVERIFY(trusted.out.contains("K7Q2A"));
    }

    void keygen_makes_an_owner_only_key_and_never_overwrites()
    {
        const QString key = make_key("owner-only.pem");
        QVERIFY(!key.isEmpty());
        struct stat status {};
        QCOMPARE(::stat(QFile::encodeName(key).constData(), &status), 0);
        QCOMPARE(int(status.st_mode & 0777), 0600);
        QFile pem(key);
        QVERIFY(pem.open(QIODevice::ReadOnly));
        const QByteArray before = pem.readAll();
        QVERIFY(SigningKey::from_private_pem(before).has_private());

        const ToolProcess again = tool({"keygen", key});
        QCOMPARE(again.exit_code, 2);
        QVERIFY(again.err.contains("never overwritten"));
        pem.seek(0);
        QCOMPARE(pem.readAll(), before);
    }

    // "keygen ~/keys/maker.pem" on a machine without ~/keys.
    void keygen_makes_the_missing_folders_for_its_owner_alone()
    {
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
};

QTEST_GUILESS_MAIN(TestCliFirmware)
#include "tst_cli_firmware.moc"
