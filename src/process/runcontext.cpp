#include "process/runcontext.h"

#include "utilities/logentry.h"
#include "utilities/configs.h"
#include "utilities/timeout.h"
#include "utilities/uart.h"
#include "utilities/utf8text.h"

#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSettings>

namespace {

// Transfer progress fills at most this much of the 0..1000 scale.
constexpr double kProgressScaleSpan = 1000.0;

// Runs on threads of their own may read one configuration file at once. Their
// QSettings objects then share Qt's parsed copy of it, whose strings Qt hands
// between threads under its own lock, which a race checker cannot see; under
// this one, each run makes, reads and drops its settings, and keeps strings
// of its own.
QMutex &upgrade_settings_guard()
{
    static QMutex guard;
    return guard;
}

}

RunContext::RunContext(const QString &com_info, const QString &upg_ini_path, ProcessType type) : type(type)
{
    if (com_info.isEmpty()) {
        LOG_ENTRY() << " error comf port info is null or empty";
        return;
    }
    // "COM3 : 1.2" gives the port "COM3" and the version "1.2". Without the separator the whole
    // text is the port, and value(1) yields an empty version instead of failing as at(1) would.
    const QStringList fields = com_info.split(QStringLiteral(" : "));
    link_to_box = std::make_unique<Communication>(std::make_unique<Uart>(fields.at(0)));
    box_version = fields.value(1);

    upg_dir = QFileInfo(upg_ini_path).absolutePath();
    LOG_ENTRY() << "path = " << upg_dir;
    if (!upg_ini_path.isEmpty())
        open_upgrade_settings(upg_ini_path);
    configs = Configs::get_instance();
}

RunContext::~RunContext()
{
    const QMutexLocker dropping(&upgrade_settings_guard());
    settings.reset();
}

PortRefusal RunContext::port_refusal() const
{
    return link_to_box ? link_to_box->port()->open_refusal() : PortRefusal();
}

QString RunContext::port_error_text() const
{
    return link_to_box ? link_to_box->port()->last_error_text() : QString();
}

bool RunContext::port_refused() const
{
    const PortRefusal refusal = port_refusal();
    if (refusal.is_refused())
        LOG_ENTRY() << "nothing sent:" << refusal.text();
    return refusal.is_refused();
}

void RunContext::pause(int msec) const
{
    if (link_to_box)
        link_to_box->pause(msec);
    else
        Communication::delay_msec(msec);
}

LinkReply RunContext::ask_afresh(quint8 cmd, int timeout_msec) const
{
    // This has to come before the request, or a late reply to an earlier command could be taken
    // for the answer to this one.
    link_to_box->read_data(true);
    TimeOut deadline;
    deadline.set_time_out_msec(timeout_msec);
    return link_to_box->ask(cmd, QByteArray(), deadline);
}

void RunContext::open_upgrade_settings(const QString &path)
{
    const QMutexLocker opening(&upgrade_settings_guard());
    settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    Utf8Text::use_for(*settings);
}

QString RunContext::upgrade_value(const QString &key) const
{
    if (!settings)
        return QString();
    const QMutexLocker reading(&upgrade_settings_guard());
    const QString shared = settings->value(QStringLiteral("upgrade/") + key).toString();
    return shared.isNull() ? QString() : QString(shared.constData(), shared.size());
}

QString RunContext::sn_pair_by_code(quint8 code, int table) const
{
    return configs ? configs->get_sn_pair_by_code(code, table) : QString();
}

ProcessTypeSetting RunContext::set_process_type(ProcessType chosen, const QString &upg_ini,
                                               const QString &special_ini)
{
    type = chosen;
    // A first stage packs the special configuration and takes unversioned
    // units from the normal folder; the other types need the normal one only.
    const bool first_stage = chosen == ProcessType::kSpecialFirstStage;
    if (upg_ini.isEmpty() || (first_stage && special_ini.isEmpty()))
        return ProcessTypeSetting::kConfigurationMissing;
    normal_upg_dir = QFileInfo(upg_ini).absolutePath();
    LOG_ENTRY() << "set upg process type = " << code_of(chosen);
    // The stretch is taken before the file is opened, so an unknown type leaves the settings and
    // the folder packed from as they were.
    if (!take_progress_stretch(chosen))
        return ProcessTypeSetting::kUnknownType;

    const QString file = first_stage ? special_ini : upg_ini;
    upg_dir = QFileInfo(file).absolutePath();
    LOG_ENTRY() << "path = " << upg_dir;
    open_upgrade_settings(file);
    return ProcessTypeSetting::kSet;
}

bool RunContext::take_progress_stretch(ProcessType chosen)
{
    // On the 0..1000 scale a first stage covers 0 to 100 and the second stage 100 to 500, starting
    // where the first ended; a normal upgrade covers 0 to 500. Changing one scale or offset means
    // checking the stage next to it.
    switch (chosen) {
    case ProcessType::kSpecialSecondStage:
        offset = 100;
        scale = 0.4f;
        return true;
    case ProcessType::kNormalUpgrade:
        offset = 0;
        scale = 0.5f;
        return true;
    case ProcessType::kSpecialFirstStage:
        offset = 0;
        scale = 0.1f;
        return true;
    }
    return false;
}

int RunContext::transfer_progress(qint64 sent, qint64 total, int *unmapped) const
{
    // A total of zero counts as complete, which also avoids dividing by zero. Halfway through a
    // second stage the share is 0.5, the value 0.5 * 1000 * 0.4 = 200, and the result 300 with the
    // offset of 100; `unmapped` gets the 200, already scaled.
    const double share = total > 0 ? double(sent) / double(total) : 1.0;
    const int value = int(share * kProgressScaleSpan * double(scale));
    if (unmapped)
        *unmapped = value;
    return int(float(value) + offset);
}

void RunContext::report_progress(BurnStage stage, int value) const
{
    if (progress_handler)
        progress_handler(stage, value);
}
