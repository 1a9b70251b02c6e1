/*
 * Looks up and changes settings that may be spread over the main settings file, a personal file
 * and the system's file. The constructor opens the stores and picks the one file that changes go
 * to. Getters first check that the main store exists and then ask value(), which holds the order
 * of precedence. Setters go through store(), which edits the file and then swaps the store in
 * memory under the lock value() reads under.
 */
#include "configs.h"

#include "utilities/logentry.h"
#include "utilities/inieditor.h"
#include "utilities/installationfolder.h"
#include "utilities/utf8text.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

namespace {

const char kLastLanguage[] = "language_conf/last_lang";
const char kChosenLanguage[] = "language_conf/chosen_lang";
const char kLastPath[] = "app/last_path";
const char kBanPorts[] = "app/ban_ports";
const char kMessageGroup[] = "msg/";

// Indexed by the table number given to get_sn_pair_by_code(), so the order must follow the kPair
// constants.
const char *const kSnPairPrefixes[] = {"sn_pair_tx/", "sn_pair_rx/", "sn_pair_box/", "TX_RTX/", "RX_RTX/"};

Configs *shared_configs = nullptr;
QMutex shared_configs_guard;

// The settings file writes single debug lines led by its file and line, the
// way hand-edited configuration problems are traced in the log.
QDebug config_line(const char *file, int line)
{
    // Copies of a QDebug share one message, written out when the last copy is gone; what the
    // caller streams into the returned copy therefore lands on the same line.
    QDebug debug = qDebug();
    debug.noquote() << logentry::source_path(file);
    debug.quote() << line;
    return debug;
}

#define CONFIG_LINE() config_line(__FILE__, __LINE__)

std::unique_ptr<QSettings> open_store(const QString &path)
{
    auto store = std::make_unique<QSettings>(path, QSettings::IniFormat);
    Utf8Text::use_for(*store);
    return store;
}

// What a machine's administrator keeps in the system's settings file and the
// program reads through this object; [security] is read on its own terms
// (a user may only tighten it).
bool is_administrators(const QString &key_path)
{
    // The slash belongs to the test: without it a group such as "station_old" would match as well.
    return key_path.startsWith(QLatin1String("station/")) || key_path.startsWith(QLatin1String("records/"));
}

// The folder must be writable as well as the file; a file that does not exist yet needs only the
// folder.
bool may_write_file(const QString &path)
{
    const QFileInfo file(path);
    return InstallationFolder::may_write_in(file.absolutePath()) && (!file.exists() || file.isWritable());
}

}

Configs::Configs() : full_path(InstallationFolder::settings_file())
{
    CONFIG_LINE() << "Configs" << full_path;
    if (QFileInfo::exists(full_path)) {
        settings = open_store(full_path);
        // Changes go to the main file when it may be written, else to the personal one. The two
        // paths being equal is what later tells store() that no personal file is in use.
        changes_path = may_write_file(full_path) ? full_path : InstallationFolder::personal_settings_file();
        if (changes_path != full_path && QFileInfo::exists(changes_path))
            personal = open_store(changes_path);
        const QString system_path = InstallationFolder::system_settings_file();
        if (!system_path.isEmpty() && QFileInfo(system_path).isFile())
            system = open_store(system_path);
    } else {
        CONFIG_LINE() << "Configs::Configs(QObject *parent) : QObject(parent): file not exist";
    }
}

Configs *Configs::get_instance()
{
    // Held over both the test and the creation, so that two threads asking first at the same time
    // get the same object.
    const QMutexLocker made_once(&shared_configs_guard);
    if (!shared_configs) {
        shared_configs = new Configs();
        CONFIG_LINE() << "create a config";
    }
    return shared_configs;
}

// Deletes the shared object, so pointers obtained earlier from get_instance() must not be used
// afterwards. The next get_instance() opens the files afresh.
void Configs::reset_instance()
{
    const QMutexLocker made_once(&shared_configs_guard);
    delete shared_configs;
    shared_configs = nullptr;
}

bool Configs::store_present() const
{
    // store() replaces the settings under the same lock.
    const QMutexLocker reading(&access);
    return settings != nullptr;
}

// The caller passes its own __LINE__, so that the log points at the operation that found no store
// and not at this check.
bool Configs::has_store(int line, const char *operation) const
{
    if (store_present())
        return true;
    config_line(__FILE__, line) << operation << ": setting is null";
    return false;
}

// The first source that has the key wins: what this run stored, the personal file, the system file
// (only for station/ and records/), then the main file. `settings` is used unchecked, so callers
// must have passed has_store() before.
QVariant Configs::value(const QString &key_path) const
{
    const QMutexLocker reading(&access);
    const auto saved_value = saved.constFind(key_path);
    if (saved_value != saved.constEnd())
        return *saved_value;
    if (personal && personal->contains(key_path))
        return personal->value(key_path);
    if (system && is_administrators(key_path) && system->contains(key_path))
        return system->value(key_path);
    return settings->value(key_path);
}

QString Configs::text_of(const char *key_path) const
{
    return value(QLatin1String(key_path)).toString();
}

// Writes the file first and touches memory only once that has worked, so after a failure value()
// goes on giving the old setting. The lock is taken only for the swap at the end, because value(),
// called at the start, takes it itself.
void Configs::store(const QString &key_path, const QString &text)
{
    // Storing what is already there would only rewrite a file.
    const QVariant stored = value(key_path);
    // isValid() tells a missing key from an empty one: storing an empty text under a missing key
    // still writes it.
    if (stored.isValid() && stored.toString() == text)
        return;
    // Split at the first slash: "app/last_path" is the key "last_path" in the group [app].
    const int slash = key_path.indexOf(QLatin1Char('/'));
    QString error;
    const bool to_personal = changes_path != full_path;
    // The personal folder may not exist before a user's first change.
    if (to_personal)
        QDir().mkpath(QFileInfo(changes_path).absolutePath());
    if (!IniEditor::set_value(changes_path, key_path.left(slash), key_path.mid(slash + 1), text, &error)) {
        CONFIG_LINE() << "cannot save" << key_path << "to" << changes_path << error;
        InstallationFolder::report_unwritable(InstallationFolder::Writing::kSettings, {changes_path});
        return;
    }
    const QMutexLocker writing(&access);
    // The edit went past QSettings, so the store is opened again below; the entry here outranks
    // the files and answers for this key for as long as this object lives.
    saved.insert(key_path, text);
    if (to_personal)
        personal = open_store(changes_path);
    else
        settings = open_store(full_path);
}

bool Configs::file_exist() const
{
    return has_store(__LINE__, "file_exist");
}

QString Configs::get_now_path() const
{
    if (has_store(__LINE__, "get_now_path"))
        CONFIG_LINE() << "get_now_path" << "now path =" << full_path;
    else
        CONFIG_LINE() << "get_now_path" << "in error now path =" << full_path;
    return full_path;
}

QVariant Configs::get_raw_data(const QString &group, const QString &key) const
{
    if (!has_store(__LINE__, "get_raw_data"))
        return {};
    return value(group + QLatin1Char('/') + key);
}

void Configs::set_raw_data(const QString &group, const QString &key, const QString &text)
{
    if (has_store(__LINE__, "set_raw_data"))
        store(group + QLatin1Char('/') + key, text);
}

int Configs::get_last_lang() const
{
    if (!has_store(__LINE__, "get_last_lang"))
        return 0;
    // A missing or unreadable number gives 0, the first index.
    return value(QLatin1String(kLastLanguage)).toString().toInt();
}

bool Configs::save_last_language(int index)
{
    if (!has_store(__LINE__, "save_last_language"))
        return false;
    store(QLatin1String(kLastLanguage), QString::number(index));
    return true;
}

int Configs::get_chosen_language() const
{
    if (!has_store(__LINE__, "get_chosen_language"))
        return -1;
    bool is_number = false;
    const int index = value(QLatin1String(kChosenLanguage)).toString().toInt(&is_number);
    // Without is_number, an absent choice would read as index 0. Here -1 means that no language
    // was chosen, and a negative or unreadable entry counts as none.
    return is_number && index >= 0 ? index : -1;
}

void Configs::save_chosen_language(int index)
{
    if (has_store(__LINE__, "save_chosen_language"))
        store(QLatin1String(kChosenLanguage), QString::number(index));
}

QString Configs::get_last_path() const
{
    if (!has_store(__LINE__, "get_last_path"))
        return {};
    return value(QLatin1String(kLastPath)).toString();
}

void Configs::set_last_path(const QString &path)
{
    if (has_store(__LINE__, "set_last_path"))
        store(QLatin1String(kLastPath), path);
}

QString Configs::get_sn_pair_by_code(quint8 code, int table) const
{
    // Must come before the prefix table is indexed below; a number outside the range gives an
    // empty text, like a code without an entry.
    if (table < kPairTx || table > kPairRxRtx)
        return {};
    if (!has_store(__LINE__, "get_sn_pair_by_code"))
        return {};
    return value(QLatin1String(kSnPairPrefixes[table]) + QString::number(code)).toString();
}

QString Configs::get_msg(const QString &name) const
{
    if (!has_store(__LINE__, "get_msg"))
        return {};
    return value(QLatin1String(kMessageGroup) + name).toString();
}

QStringList Configs::get_ban_port_list() const
{
    if (!store_present()) {
        CONFIG_LINE() << "quint32 Configs::get_ban_port_list(): setting is null";
        return {};
    }
    // The ports are separated by "%": "COM3%COM4" gives two names. split() keeps empty parts, so
    // an empty setting gives a list of one empty string.
    const QStringList ports = value(QLatin1String(kBanPorts)).toString().split(QLatin1Char('%'));
    CONFIG_LINE().noquote() << "ban port " << logentry::quoted_list(ports);
    return ports;
}

