/*
 * Builds a package from pairs of arguments, the last pair naming the package itself. Two checks go
 * over the arguments first, versions and then images, and a fault there ends the run as bad usage
 * before the packer is started. Only then does the packer do the work, and its result code decides
 * between a failure message and a record of the package made. The checks report just the first
 * fault they meet, so a user with several sees them one run at a time.
 */
#include "packcommand.h"

#include "package/upgradepackagepacker.h"
#include "exitstatus.h"
#include "resultprinter.h"
#include "process/resultrecord.h"
#include "utilities/regularfile.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {

// The package format holds one digit per version component, so only this
// form is recorded as it was written.
const QString kVersionForm = QStringLiteral("v[0-9]\\.[0-9]\\.[0-9]\\.[0-9]");

// Empty when every version has the form the package can hold; otherwise
// what is wrong with the first one that has not.
QString version_problem(const QStringList &arguments)
{
    static const QRegularExpression form(QRegularExpression::anchoredPattern(kVersionForm));
    // Versions sit at the odd places. For PATH VER NAME VER the loop checks 1 and 3, so the
    // package's own version is held to the same form, and the entry before each is the name shown
    // in the message.
    for (int i = 1; i < arguments.size(); i += 2) {
        if (!form.match(arguments.at(i)).hasMatch())
            return QStringLiteral("pack: version \"%1\" of %2 is not of the form vD.D.D.D, a \"v\" and four "
                                  "single digits separated by dots, for example v1.2.0.7")
                .arg(arguments.at(i), arguments.at(i - 1));
    }
    return QString();
}

// Empty when every image named (each PATH; the last pair names the package)
// can be packed; otherwise what is wrong with the first that cannot.
QString unusable_image(const QStringList &arguments)
{
    // The bound leaves out the last pair, whose first entry is the package's name and need not
    // exist as a file. With four arguments only place 0 is checked, with six places 0 and 2.
    for (int i = 0; i + 2 < arguments.size(); i += 2) {
        const RegularFile image(arguments.at(i));
        if (!image.is_fine())
            return image.problem_text();
    }
    return QString();
}

// General wording for a result code, used by run when the packer gives no text of its own. A code
// not listed gives an empty string, so a new packer code needs a line here to be explained to the
// user.
QString pack_failure_text(int result)
{
    switch (result) {
    case UpgradePackagePacker::kPackBadArguments: return QStringLiteral("the arguments do not form pairs");
    case UpgradePackagePacker::kPackItemMissing: return QStringLiteral("an image file does not exist");
    case UpgradePackagePacker::kPackNotWritten:
        return QStringLiteral("the package file cannot be written whole (its folder, a full disk, or an image that "
                              "changed while it was packed); an earlier package under its name is kept");
    case UpgradePackagePacker::kPackImageRefused: return QStringLiteral("an image file cannot be packed");
    case UpgradePackagePacker::kPackFieldTooLarge:
        return QStringLiteral("a name, the item count or an image does not fit the package format");
    default: return QString();
    }
}

}

QString PackCommand::description() const
{
    return QStringLiteral(
        "Packs the images PATH, each with its version VER, into the package\n"
        "NAME_VER.img. An image's file name becomes its item name; logo.bin gets\n"
        "its version block in front. Prints the package's path.\n"
        "\n"
        "Every VER, the package's too, has the form vD.D.D.D: a \"v\" and four\n"
        "single digits separated by dots (v1.2.0.7), the only form the package\n"
        "can hold; any other is refused with exit status 2. The package is\n"
        "written beside NAME_VER.img and renamed to it only when complete, so a\n"
        "failed pack leaves no new file and an earlier package as it was.\n"
        "\n"
        "Every PATH must be a readable regular file with something in it; a\n"
        "missing, empty or unreadable file, a folder, a pipe or a device is\n"
        "refused (exit status 2) before the package is touched. A symbolic\n"
        "link at NAME_VER.img is replaced by the package; what it points to is\n"
        "left alone.");
}

bool PackCommand::accepts(const QStringList &arguments) const
{
    // An odd count would leave a path or name without its version, and the loops above step in
    // twos and read the neighbour of each entry.
    return arguments.size() >= 2 && arguments.size() % 2 == 0;
}

int PackCommand::run(const CommandContext &context)
{
    // Versions are checked before images, so a malformed version is reported without a single
    // image file being looked at.
    const QString problem = version_problem(context.arguments);
    if (!problem.isEmpty()) {
        context.results.print_usage_error(problem + QStringLiteral(" (see k7q2tool pack --help)"));
        return ExitStatus::kBadUsage;
    }
    const QString unusable = unusable_image(context.arguments);
    if (!unusable.isEmpty()) {
        context.results.print_usage_error(QStringLiteral("pack: %1; nothing was written").arg(unusable));
        return ExitStatus::kBadUsage;
    }
    UpgradePackagePacker packer;
    const int result = packer.start_pack(context.arguments);
    if (result != UpgradePackagePacker::kPackOk) {
        const QString problem = packer.problem_text();
        // The packer's own text is preferred because the table knows only the code. The closing
        // remark is added to that text alone; the table's entries stand as they are, and one of
        // them says what becomes of an earlier package.
        context.results.print_failure(name(), QStringLiteral("packing"), QString::number(result),
                                      problem.isEmpty() ? pack_failure_text(result)
                                                        : problem + QStringLiteral("; nothing was written"));
        return ExitStatus::kFailed;
    }
    // Path and size are read from the finished file, so this has to stay after the check of the
    // result.
    const QFileInfo package(packer.get_pkg_path());
    ResultRecord record;
    record.add(QStringLiteral("package"), package.absoluteFilePath())
        .add(QStringLiteral("items"), packer.versions.item_count)
        .add(QStringLiteral("bytes"), double(package.size()));
    context.results.print(record);
    return ExitStatus::kSuccess;
}
