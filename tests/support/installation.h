#ifndef INSTALLATION_H
#define INSTALLATION_H

#include <QString>
#include <QTemporaryDir>
#include <QVariant>

// A private copy of the staged installation folder (settings file, shipped
// upgrade configurations, sample images; not the programs) in a temporary
// directory, or in a folder of the given name inside it. While it exists it is
// the working directory and the named installation folder (K7Q2_INSTALLATION,
// inherited by the programs the tests start), a private folder beside it is
// the system's settings folder (K7Q2_SYSTEM_FOLDER), and the shared settings
// object is reopened from it.
class Installation
{
public:
    explicit Installation(const QString &dist_dir, const QString &folder_name = QString());
    ~Installation();
    Installation(const Installation &) = delete;
    Installation &operator=(const Installation &) = delete;

    bool is_valid() const { return valid; }
    QString path() const { return root; }
    QString file_path(const QString &relative) const { return root + QLatin1Char('/') + relative; }
    QString settings_path() const { return file_path("ini/K7Q2A_upgrader.ini"); }
    QString upgrade_ini() const { return file_path("internal_upg/K7Q2A/K7Q2A_upg.ini"); }
    QString special_upgrade_ini() const { return file_path("internal_special_upg/K7Q2A/K7Q2A_upg.ini"); }
    // The system's settings folder as the programs see it (absent until made).
    QString system_folder() const { return folder.filePath("system-etc"); }

    // Edits of the settings file take effect for settings objects made after them.
    void set_setting(const QString &group, const QString &key, const QVariant &value);
    void remove_setting(const QString &group, const QString &key);
    bool remove_settings_file();
    bool remove_folder(const QString &relative);
    // Drops the shared settings object so the next user opens the file as it is now.
    void reload_settings();

private:
    QTemporaryDir folder;
    QString root;
    QString previous_dir;
    bool valid = false;
};

#endif
