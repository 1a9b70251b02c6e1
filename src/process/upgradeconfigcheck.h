#ifndef UPGRADECONFIGCHECK_H
#define UPGRADECONFIGCHECK_H

#include <QString>
#include <QStringList>

class Configs;

// An upgrade configuration looked at before any box is asked: the file is
// there and holds settings, it has a command template and the keys every
// command needs, and each image a template names can be packed. An image
// folder chosen by a unit code is looked at for every code the settings
// file lists: at least one of them must hold the image, and every one that
// holds it must hold a regular, readable, non-empty file.
class UpgradeConfigCheck
{
public:
    // `path` is the configuration file as it was looked for; `configs` the
    // tool's settings, whose tables give the folders of the unit codes.
    UpgradeConfigCheck(const QString &path, const Configs &configs);

    bool is_fine() const { return problem.isEmpty(); }
    // One sentence naming the file and what is wrong with it; empty when fine.
    QString problem_text() const { return problem; }

    // The command templates, one per firm type of the box.
    static const QStringList kTemplateKeys;
    // Keys every packing command needs besides a template.
    static const QStringList kRequiredKeys;

private:
    QString check_file() const;
    QString check_templates() const;
    QString check_images(const QString &key, const QStringList &arguments) const;
    QStringList candidates(const QString &argument) const;

    QString path;
    const Configs &configs;
    QString problem;
};

#endif
