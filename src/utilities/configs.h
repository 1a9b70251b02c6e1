#ifndef CONFIGS_H
#define CONFIGS_H

#include <QObject>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

// The tool's own hand-edited settings file, "ini/K7Q2A_upgrader.ini" under the
// working directory at the moment of the first get_instance(). The tool never
// creates it: without the file every read gives its fallback and nothing is
// written. Every write is synced at once, because the window's close button
// ends the process without unwinding.
class Configs : public QObject
{
    Q_OBJECT

public:
    static constexpr quint32 kSettingMissing = 0xFFFFFFFF;
    static constexpr quint32 kValueWrong = 0xFFFFFFFE;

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

    QString get_last_path() const;
    void set_last_path(const QString &path);

    QString get_sn_pair_by_code(quint8 code, int table) const;
    QString get_msg(const QString &name) const;
    QStringList get_ban_port_list() const;

    quint32 get_uart_baud() const;
    quint32 get_uart_databit() const;
    quint32 get_uart_stop_bit() const;
    QString get_uart_partitry() const;

private:
    explicit Configs(QObject *parent = nullptr);

    bool has_store(int line, const char *operation) const;
    void store(const QString &key_path, const QString &text);

    QString full_path;
    std::unique_ptr<QSettings> settings;
};

#endif
