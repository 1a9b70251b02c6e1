#ifndef CONFIGS_H
#define CONFIGS_H

#include <QMap>
#include <QMutex>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

// The tool's own hand-edited settings file, "ini/K7Q2A_upgrader.ini" in the
// installation folder found at the first get_instance(). The tool never
// creates it: without the file every read gives its fallback and nothing is
// written. A change is written at once, because the window's close button
// ends the process without unwinding, and only the changed line is touched,
// so the file keeps its comments. Where the settings file may not be written
// (an installed copy), changes go to a per-user settings file instead, made on
// the first change; the keys it holds are read in preference to the shipped
// ones, and every other key still comes from the shipped file, so a newer
// installation's texts reach the user too. The administrator's settings file
// in the system's folder (/etc/k7q2-upgrader/) sets [station] and [records]
// for every user of the machine, below each user's own.
class Configs
{
public:
    // The unit-code tables of get_sn_pair_by_code.
    enum SnPairTable { kPairTx = 0, kPairRx = 1, kPairBox = 2, kPairTxRtx = 3, kPairRxRtx = 4 };

    static Configs *get_instance();

    // Drops the shared object, so that the next get_instance() opens the file
    // of the working directory current then. For tests, and for a fresh start
    // after the installation folder changed; pointers kept from before dangle.
    static void reset_instance();

    bool file_exist() const;
    QString get_now_path() const;

    QVariant get_raw_data(const QString &group, const QString &key) const;
    void set_raw_data(const QString &group, const QString &key, const QString &text);

    int get_last_lang() const;
    bool save_last_language(int index);
    // The language the operator picked in the window, -1 while none was; it
    // is kept with the user's other changes and wins over the product model's.
    int get_chosen_language() const;
    void save_chosen_language(int index);

    QString get_last_path() const;
    void set_last_path(const QString &path);

    QString get_sn_pair_by_code(quint8 code, int table) const;
    QString get_msg(const QString &name) const;
    QStringList get_ban_port_list() const;


private:
    Configs();

    bool store_present() const;
    bool has_store(int line, const char *operation) const;
    QVariant value(const QString &key_path) const;
    QString text_of(const char *key_path) const;
    void store(const QString &key_path, const QString &text);

    QString full_path;
    // Where changes are written: the settings file itself, or the per-user file.
    QString changes_path;
    std::unique_ptr<QSettings> settings;
    // The per-user file, when changes go there and it exists.
    std::unique_ptr<QSettings> personal;
    // The administrator's file (/etc/k7q2-upgrader/), for [station] and
    // [records]: below the user's own, above the shipped defaults.
    std::unique_ptr<QSettings> system;
    // Values this process saved. A file rewritten within the same millisecond
    // at the same size looks unchanged to QSettings, which would then go on
    // answering from what it read before; what was saved is answered from here.
    QMap<QString, QString> saved;
    // Engines on several threads read the one shared object; a settings
    // object itself may be used by one thread at a time.
    mutable QMutex access;
};

#endif
