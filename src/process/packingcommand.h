#ifndef PACKINGCOMMAND_H
#define PACKINGCOMMAND_H

#include "package/upgradepackagepacker.h"
#include "process/engineresults.h"

#include <QString>
#include <QStringList>

#include <functional>

class RunContext;
struct BoxUnits;

// The packing command the configuration's template makes for the box's
// units, and the package it builds in the configuration's package folder.
class PackingCommand
{
public:
    // Reads the package just built while the folder's lock is still held;
    // false refuses the package.
    using PackageReader = std::function<bool(const QString &path)>;

    explicit PackingCommand(RunContext &run) : run(run) {}

    // The packing command as its list of arguments.
    QStringList get_upg_cmd(const BoxUnits &units) const;
    // The configuration's box version, its digits only.
    QString get_ini_box_ver() const;
    // The folder the configuration's packages are written to.
    QString package_folder() const;
    // That of the configuration at this path, as a run of it writes to.
    static QString package_folder_of_configuration(const QString &upg_ini_path);
    // One of UpgradePackagePacker's answers.
    int run_pack_pkg(const QStringList &cmd);
    // Packs under the folder's lock and hands the package to `read`.
    EngineResult pack_for_the_box(const QStringList &cmd, const PackageReader &read);

    // Each image packed from now on is shown to check; null: none is.
    void set_image_check(const ImageCheck *check) { packer.set_image_check(check); }

    const UpgradePackagePacker &package_builder() const { return packer; }
    QString package_path() { return packer.get_pkg_path(); }
    const PackageVersions &packed_versions() const { return packer.versions; }
    // Why the last packing built no package, when an image or the package
    // folder's lock stopped it: the file or the lock and what is wrong.
    QString problem_text() const { return package_problem; }
    void forget_problem() { package_problem.clear(); }

private:
    // The folder a packing command writes its package to.
    static QString package_folder_of(const QStringList &cmd);
    // The package path ends in the package's name, without its version.
    static QString folder_of_package(const QString &upg_dir, const QString &package);
    static EngineResult result_of_packing(int packed);
    void log_packed_versions(int packed) const;
    void log_first_stage_versions(const BoxUnits &units) const;

    RunContext &run;
    UpgradePackagePacker packer;
    QString package_problem;
};

#endif
