/*
 * Turns one package file into a result record and an exit status. run() turns away a path that is
 * no usable file, then has an UpgradePackageReader take the package apart. The local helpers build
 * the record from that reader: header, items, the signed set behind it and the faults. Good and
 * damaged packages share this path; only afterwards does validity decide whether the record is
 * printed as it stands or goes through report_damage(), which adds the failure fields.
 */
#include "inspectcommand.h"

#include "package/upgradepackagereader.h"
#include "exitstatus.h"
#include "firmware/firmwaremanifest.h"
#include "firmware/packageorigin.h"
#include "firmware/packagesetnote.h"
#include "firmware/signingkey.h"
#include "firmware/truststore.h"
#include "resultprinter.h"
#include "process/resultrecord.h"
#include "utilities/regularfile.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonValue>

namespace {

// Joins the version's bytes in stored order as decimal numbers: 1, 0, 12 gives "v1.0.12".
QString version_text(const PackageVersion &version)
{
    QStringList digits;
    for (quint8 digit : version)
        digits << QString::number(digit);
    return QLatin1Char('v') + digits.join(QLatin1Char('.'));
}

QString crc_text(quint8 crc)
{
    // Two hex digits at least, padded with zero, so 10 prints as "0x0a" and 255 as "0xff".
    return QStringLiteral("0x%1").arg(crc, 2, 16, QLatin1Char('0'));
}

// A default QJsonValue is JSON null, so a script can tell an unknown value from a text.
QJsonValue text_or_null(const QString &text)
{
    return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}

// The signed firmware set the package was built from, when its images are
// that set's: looked for where the note beside the package says, and in the
// package's own folder.
void add_set_of(ResultRecord &record, const UpgradePackageReader &reader, const QString &package_path,
                const QStringList &trusted_keys)
{
    const QString hash = FirmwareManifest::file_sha256(package_path);
    // The hash is taken once and serves both the note's lookup and the record, so both speak of
    // the same bytes.
    const PackageSetNote note = PackageSetNote::read(package_path, hash);
    // The noted folder is listed ahead of the package's own.
    const PackageOrigin origin = PackageOrigin::find(
        reader, {note.set_folder, QFileInfo(package_path).absolutePath()}, TrustStore::standard(trusted_keys));
    record.add(QStringLiteral("sha256"), text_or_null(hash))
        .add(QStringLiteral("set_fingerprint"), text_or_null(origin.fingerprint))
        .add(QStringLiteral("set_short_fingerprint"), text_or_null(SigningKey::short_fingerprint(origin.fingerprint)))
        .add(QStringLiteral("set_model"), text_or_null(origin.model))
        .add(QStringLiteral("set_folder"), text_or_null(origin.folder))
        .add(QStringLiteral("set_origin"), origin.is_known() ? QStringLiteral("signed-set") : QStringLiteral("unknown"));
}

// Faults belong to the whole package and name their item by position, so `index` must be the
// item's place in reader.items().
ResultRecord item_record(const PackageItemInfo &item, int index, const QVector<PackageFault> &faults)
{
    bool crc_good = true;
    // Only a Crc fault on this very item clears the flag. With one Crc fault on item 2, items 0
    // and 1 keep crc_ok true, and a fault in another field of item 2 would not change it.
    for (const PackageFault &fault : faults)
        crc_good = crc_good && !(fault.item == index && fault.field == PackageFault::Crc);
    ResultRecord record;
    // Lengths and offsets are cast to double because JSON numbers are held that way in Qt.
    record.add(QStringLiteral("name"), item.name)
        .add(QStringLiteral("version"), version_text(item.version))
        .add(QStringLiteral("length"), double(item.length))
        .add(QStringLiteral("crc"), crc_text(item.crc))
        .add(QStringLiteral("crc_ok"), crc_good)
        .add(QStringLiteral("offset"), double(item.data_offset));
    return record;
}

QStringList fault_texts_of(const UpgradePackageReader &reader)
{
    QStringList texts;
    for (const PackageFault &fault : reader.faults())
        texts << fault.text();
    return texts;
}

// The package's header, its set and its items, as far as they could be read.
ResultRecord package_record(const UpgradePackageReader &reader, const QString &path, const QStringList &trusted_keys)
{
    QList<ResultRecord> items;
    for (int i = 0; i < reader.items().size(); ++i)
        items << item_record(reader.items().at(i), i, reader.faults());

    ResultRecord record;
    // The path is made absolute and tidied: run in /work, "out/../a.pkg" is printed as
    // "/work/a.pkg".
    record.add(QStringLiteral("package"), QDir::cleanPath(QDir::current().absoluteFilePath(path)))
        .add(QStringLiteral("bytes"), double(reader.size()))
        .add(QStringLiteral("device_mode"), reader.header().device_mode)
        .add(QStringLiteral("version"), version_text(reader.header().version))
        .add(QStringLiteral("item_count"), reader.header().item_count)
        .add(QStringLiteral("valid"), reader.is_valid());
    add_set_of(record, reader, path, trusted_keys);
    record
        .add_list(QStringLiteral("items"), items);
    // Added for valid packages too, so the field is present in either case.
    record.add(QStringLiteral("faults"), QJsonArray::fromStringList(fault_texts_of(reader)));
    return record;
}

}

QString InspectCommand::description() const
{
    return QStringLiteral(
        "Reads the package PKG and prints its header (device mode, version, item\n"
        "count) and every item (name, version, length, XOR and whether the data\n"
        "matches it). A damaged package (an empty file too) is printed as far as\n"
        "it can be followed; each fault goes to standard error and the exit\n"
        "status is 1. A PKG that is missing, unreadable or not a file is refused\n"
        "with exit status 2.\n"
        "Also prints the package's SHA-256 and the firmware set it was built\n"
        "from, only when that is checked: a signed set present in the folder\n"
        "PKG.set.json beside it names, or in the package's own folder, that\n"
        "verifies with a trusted key (keys/, --trust) and lists every item's\n"
        "data: its signer fingerprint, model and folder, and set_origin\n"
        "signed-set; otherwise those are null and set_origin is unknown.");
}

int InspectCommand::run(const CommandContext &context)
{
    // Needs at least one argument, as first() may not be called on an empty list.
    const QString path = context.arguments.first();
    const RegularFile file(path);
    // An empty file passes on purpose: it counts as a damaged package with status 1, not as a
    // usage error with status 2.
    if (file.problem() != RegularFile::kFine && file.problem() != RegularFile::kEmpty) {
        context.results.print_usage_error(QStringLiteral("inspect: %1").arg(file.problem_text()));
        return ExitStatus::kBadUsage;
    }
    UpgradePackageReader reader;
    reader.read_file(path);

    // Built before validity is looked at, so a damaged package still shows what could be read.
    ResultRecord record = package_record(reader, path, context.trusted_keys);
    if (reader.is_valid()) {
        context.results.print(record);
        return ExitStatus::kSuccess;
    }
    report_damage(context, reader, record);
    return ExitStatus::kFailed;
}

// Called only for a package that is not valid, and relies on the reader holding at least one
// fault. It extends the caller's record in place.
void InspectCommand::report_damage(const CommandContext &context, const UpgradePackageReader &reader,
                                   ResultRecord &record) const
{
    // The first fault gives the stage and the reason; the full list is already in the record's
    // faults.
    const PackageFault &first = reader.faults().first();
    const QString stage = PackageFault::field_name(first.field);
    const QString code = QStringLiteral("damaged");
    QString reason = first.text();
    // Three faults give the first one's text followed by " (and 2 more)"; a single fault gets no
    // suffix.
    if (reader.faults().size() > 1)
        reason += QStringLiteral(" (and %1 more)").arg(reader.faults().size() - 1);
    // The package as far as it could be read, and where it is damaged.
    record.add(QStringLiteral("result"), QStringLiteral("failed"))
        .add(QStringLiteral("command"), name())
        .add(QStringLiteral("stage"), stage)
        .add(QStringLiteral("code"), code)
        .add(QStringLiteral("reason"), reason);
    context.results.print(record);
    // Repeats the stage, code and reason just put in the record, so the two outputs agree.
    context.results.print_failure_line(name(), stage, code, reason);
}
