#include "boxsimulator.h"

SnCodeInfo BoxIdentity::default_sn_code()
{
    SnCodeInfo info;
    std::memset(&info, 0, sizeof info);
    return info;
}

BoxSimulator::BoxSimulator(const QString &link_path, QObject *parent) : QObject(parent), link(link_path) {}
BoxSimulator::~BoxSimulator() = default;
bool BoxSimulator::start() { return false; }
void BoxSimulator::stop() {}
bool BoxSimulator::is_running() const { return false; }
QString BoxSimulator::link_path() const { return link; }
QString BoxSimulator::error_text() const { return last_error; }
void BoxSimulator::set_identity(const BoxIdentity &) {}
BoxIdentity BoxSimulator::identity() const { return {}; }
void BoxSimulator::set_faults(const BoxFaults &) {}
BoxFaults BoxSimulator::faults() const { return {}; }
void BoxSimulator::set_upgrade_plan(const BoxUpgradePlan &) {}
BoxUpgradePlan BoxSimulator::upgrade_plan() const { return {}; }
void BoxSimulator::set_reply_payload(quint8, const QByteArray &) {}
void BoxSimulator::clear_reply_payload(quint8) {}
void BoxSimulator::send_raw(const QByteArray &) {}
QByteArray BoxSimulator::received_bytes() const { return {}; }
void BoxSimulator::clear_received_bytes() {}
int BoxSimulator::request_count(quint8) const { return 0; }
int BoxSimulator::checksum_errors() const { return 0; }
int BoxSimulator::packets_received() const { return 0; }
int BoxSimulator::reboot_count() const { return 0; }
QByteArray BoxSimulator::received_file() const { return {}; }
QString BoxSimulator::received_file_name() const { return {}; }
bool BoxSimulator::holds_package() const { return false; }
QString BoxSimulator::package_error() const { return {}; }
int BoxSimulator::box_status() const { return 0; }
QByteArray BoxSimulator::box_frame(quint8, const QByteArray &) { return {}; }
