#include "packcommand.h"

#include "cv_version_packeger/upgrade_package_packer.h"
#include "exitstatus.h"
#include "resultprinter.h"
#include "resultrecord.h"

#include <QFileInfo>

namespace {

QString pack_failure_text(int result)
{
    switch (result) {
    case Upgrade_package_packer::kPackBadArguments: return QStringLiteral("the arguments do not form pairs");
    case Upgrade_package_packer::kPackItemMissing: return QStringLiteral("an image file does not exist");
    case Upgrade_package_packer::kPackNotWritten: return QStringLiteral("the package file cannot be written");
    case Upgrade_package_packer::kPackFieldTooLarge:
        return QStringLiteral("a name, the item count or an image does not fit the package format");
    default: return QString();
    }
}

}

QString PackCommand::description() const
{
    return QStringLiteral(
        "Packs the images PATH, each with its version VER (\"v\" and four digits,\n"
        "v1.2.0.7), into the package NAME_VER.img. An image's file name becomes\n"
        "its item name; logo.bin gets its version block in front. Prints the\n"
        "package's path.");
}

bool PackCommand::accepts(const QStringList &arguments) const
{
    return arguments.size() >= 2 && arguments.size() % 2 == 0;
}

int PackCommand::run(const CommandContext &context)
{
    Upgrade_package_packer packer;
    const int result = packer.start_pack(context.arguments);
    if (result != Upgrade_package_packer::kPackOk) {
        context.results.print_failure(name(), QStringLiteral("packing"), QString::number(result),
                                      pack_failure_text(result));
        return ExitStatus::kFailed;
    }
    const QFileInfo package(packer.get_pkg_path());
    ResultRecord record;
    record.add(QStringLiteral("package"), package.absoluteFilePath())
        .add(QStringLiteral("items"), packer.pkg_item_cnt)
        .add(QStringLiteral("bytes"), double(package.size()));
    context.results.print(record);
    return ExitStatus::kSuccess;
}
