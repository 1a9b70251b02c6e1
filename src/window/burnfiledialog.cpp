#include "window/burnfiledialog.h"
#include "ui_burnfiledialog.h"

#include "utilities/logentry.h"
#include "utilities/uart.h"
#include "process/deviceupgrade.h"
#include "process/packingcommand.h"
#include "process/protocol.h"
#include "process/resulttext.h"
#include "process/transferfile.h"
#include "window/toast.h"
#include "window/windowjob.h"

#include <QFileInfo>
#include <QTimer>
#include <QUrl>

namespace {

// Where the dialog sits relative to the window that opens it.
constexpr int kOffsetX = 45;
constexpr int kOffsetY = 10;

// Only files made for this product are offered to the box.
const QString kRequiredPathPart = QStringLiteral("K7Q2");
constexpr int kRefusedFileNoticeMsec = 3000;
constexpr int kNoPathNoticeMsec = 1000;
constexpr int kNoEngineNoticeMsec = 3000;

}

BurnFileDialog::BurnFileDialog(int x, int y, const QString &port, const QString &ini_path, QWidget *parent)
    : PanelDialog(parent), ui(new Ui::BurnFileDialog), port_entry(port), config_path(ini_path), pos_x(x), pos_y(y),
      job(new WindowJob(this))
{
    ui->setupUi(this);
    move(x + kOffsetX, y + kOffsetY);
    make_panel(ui->label_3);
    // The port's name, without the version of the entry it came from.
    ui->le_port->setText(port.section(QStringLiteral(" : "), 0, 0));
    apply_texts();
    connect(job, &WindowJob::finished, this, &BurnFileDialog::burn_ended);
    connect(this, &BurnFileDialog::burn_progressed, this, &BurnFileDialog::show_progress, Qt::QueuedConnection);
    // The file dialog opens where the configuration's packages are built.
    file_folder = ini_path.isEmpty() ? QString() : QFileInfo(ini_path).absolutePath();
    if (port.isEmpty()) {
        LOG_ENTRY() << "direct burn opened without a port";
        return;
    }
    if (!ini_path.isEmpty())
        file_folder = PackingCommand::package_folder_of_configuration(ini_path);
    hold_port();
}

// A burn still running reports to the dialog: it stops before the dialog goes.
BurnFileDialog::~BurnFileDialog()
{
    delete job;
    delete ui;
}

bool BurnFileDialog::is_burning() const
{
    return job->is_running();
}

void BurnFileDialog::hold_port()
{
    port_hold = std::make_unique<Uart>(port_entry.section(QStringLiteral(" : "), 0, 0));
}

void BurnFileDialog::use_language(const LanguageTexts &language)
{
    texts = language;
    apply_texts();
}

void BurnFileDialog::apply_texts()
{
    ui->lb_port_caption->setText(texts.op_msg_direct_port_caption);
    ui->btn_select_firm->setText(texts.op_msg_direct_choose_file);
    ui->lineEdit->setPlaceholderText(texts.op_msg_direct_path_placeholder);
    ui->btn_burn_start->setText(texts.op_msg_direct_start);
    ui->progressBar->setAccessibleName(texts.pan_right_lb_progress);
    // Without a port nothing can be burnt: the dialog says so from the start.
    ui->lb_show_burn_result->setText(port_entry.isEmpty() ? texts.op_msg_direct_no_port : texts.op_msg_direct_waiting);
}

// The language's result text, always followed by the number.
QString BurnFileDialog::result_text(EngineResult result, LinkError cause) const
{
    return transfer_result_text(result, cause,
                                ResultTexts {texts.error_msgs, texts.error_msg_9, true, texts.op_msg_burn_port_gone});
}

// Checked in the order a person would: is it there, is it a file, can it be
// read, is its size one the box takes, and only then is it this product's.
QString BurnFileDialog::file_problem_text(const QString &path) const
{
    const TransferFile file(path);
    QString problem;
    switch (file.problem()) {
    case TransferFile::kFine:
        if (path.contains(kRequiredPathPart))
            return QString();
        problem = texts.op_msg_direct_foreign_file;
        break;
    case TransferFile::kNoPath:
        return texts.op_msg_direct_no_path;
    case TransferFile::kMissing:
        problem = texts.op_msg_direct_file_missing;
        break;
    case TransferFile::kDirectory:
        problem = texts.op_msg_direct_file_directory;
        break;
    case TransferFile::kNotAFile:
        problem = texts.op_msg_direct_file_not_regular;
        break;
    case TransferFile::kUnreadable:
        problem = texts.op_msg_direct_file_unreadable;
        break;
    case TransferFile::kEmpty:
        problem = texts.op_msg_direct_file_empty;
        break;
    case TransferFile::kTooLarge:
        problem = QString(texts.op_msg_direct_file_too_large)
                      .replace(QLatin1String("%1"), QString::number(file.size()))
                      .replace(QLatin1String("%2"), QString::number(Protocol::kMaxFileSize));
        break;
    }
    return problem + QLatin1Char('\n') + path;
}

void BurnFileDialog::choose_file(const QString &caption, const QString &folder, const QString &filter,
                                 FileChoice::Chosen chosen)
{
    FileChoice::ask(this, caption, folder, filter, std::move(chosen));
}

void BurnFileDialog::on_btn_close_dialog_clicked()
{
    close();
}

// A burn under way is stopped where it stands (its port closes); the dialog
// closes once the burn has returned and let go of the port.
void BurnFileDialog::reject()
{
    if (!job->is_running()) {
        PanelDialog::reject();
        return;
    }
    LOG_ENTRY() << "direct burn closed while it sends: the burn is stopped";
    close_when_stopped = true;
    job->stop();
}

void BurnFileDialog::done(int result)
{
    port_hold.reset();
    PanelDialog::done(result);
}

void BurnFileDialog::on_btn_select_firm_clicked()
{
    choose_file(texts.op_msg_direct_choose_file, file_folder, texts.op_msg_direct_file_filter,
                [this](const QString &path) { take_file(path); });
}

void BurnFileDialog::take_file(const QString &path)
{
    if (path.isEmpty() || refused(path))
        return;
    LOG_ENTRY() << "direct burn file" << path;
    ui->lineEdit->setText(path);
}

void BurnFileDialog::on_btn_burn_start_clicked()
{
    const QString path = path_in_field();
    if (path.isEmpty()) {
        show_notice(texts.op_msg_direct_no_path, kNoPathNoticeMsec);
        return;
    }
    if (port_entry.isEmpty()) {
        show_notice(texts.op_msg_direct_no_engine, kNoEngineNoticeMsec);
        return;
    }
    if (refused(path))
        return;
    LOG_ENTRY() << "start direct burn, the file is not checked against a signed set:" << path;
    ui->lb_show_burn_result->setText(texts.op_msg_direct_unchecked);
    start_burn(path);
}

// The engine is made, sends and is gone on the job's thread; a second start
// or another file must not begin while it runs.
void BurnFileDialog::start_burn(const QString &path)
{
    set_choice_enabled(false);
    burn_path = path;
    burn_clock.start();
    port_hold.reset();
    job->start([this, path](WindowJob::StopHook &stop) {
        DeviceUpgrade engine(port_entry, config_path, DeviceUpgrade::ProcessType::kNormalUpgrade);
        engine.set_timings(timings);
        // The engine's connection is made and undone on the job's thread;
        // the one that reaches the window's thread lives with the dialog.
        connect(&engine, &DeviceUpgrade::burn_progress, &engine,
                [this](BurnStage, int value) { emit burn_progressed(value); });
        stop = [&engine] { engine.stop(); };
        prepared = engine.init_upg_file_frame_list(path);
        if (prepared) {
            burn_result = engine.send_data_to_box(path);
            burn_cause = engine.transfer_link_error();
        }
    });
}

// The result stays until the operator starts another burn or closes the
// dialog; another burn may start once the box has had its pause, which a
// timer ends, so the window's thread does not wait for it (a precise one: a
// coarse timer may end the box's pause up to 5 % early).
void BurnFileDialog::burn_ended()
{
    if (close_when_stopped) {
        LOG_ENTRY() << "direct burn stopped, ret =" << code_of(burn_result);
        PanelDialog::reject();
        return;
    }
    hold_port();
    if (prepared)
        show_result(burn_result, burn_path, int(burn_clock.elapsed() / 1000));
    else
        ui->lb_show_burn_result->setText(texts.op_msg_direct_prepare_failed);
    QTimer::singleShot(timings.direct_burn_hold_msec, Qt::PreciseTimer, this, [this] {
        ui->btn_burn_start->setText(texts.op_msg_direct_start);
        set_choice_enabled(true);
    });
}

// A typed or pasted path: surrounding blanks and quotes go, and a file URL
// (as a file manager copies it) becomes its local path.
QString BurnFileDialog::path_in_field() const
{
    QString path = ui->lineEdit->text().trimmed();
    if (path.size() >= 2 && path.startsWith(QLatin1Char('"')) && path.endsWith(QLatin1Char('"')))
        path = path.mid(1, path.size() - 2);
    const QUrl url(path);
    return url.isLocalFile() ? url.toLocalFile() : path;
}

bool BurnFileDialog::refused(const QString &path)
{
    const QString problem = file_problem_text(path);
    if (problem.isEmpty())
        return false;
    LOG_ENTRY() << "direct burn refused:" << TransferFile(path).problem_text() << path;
    show_notice(problem, kRefusedFileNoticeMsec);
    return true;
}

void BurnFileDialog::show_progress(int value)
{
    ui->progressBar->setValue(value);
    ui->btn_burn_start->setText(texts.op_msg_direct_burning);
}

// A success says what was sent and how long it took.
void BurnFileDialog::show_result(EngineResult result, const QString &path, int seconds)
{
    LOG_ENTRY() << "direct burn ret =" << code_of(result);
    if (result != EngineResult::kSucceeded) {
        ui->lb_show_burn_result->setText(result_text(result, burn_cause));
        ui->progressBar->setValue(0);
        return;
    }
    const QFileInfo sent(path);
    ui->lb_show_burn_result->setText(QString(texts.op_msg_direct_succeeded)
                                         .replace(QLatin1String("%1"), sent.fileName())
                                         .replace(QLatin1String("%2"), QString::number(sent.size()))
                                         .replace(QLatin1String("%3"), QString::number(seconds)));
    ui->btn_burn_start->setText(texts.op_msg_direct_start);
}

void BurnFileDialog::show_notice(const QString &text, int msec)
{
    auto *toast = new Toast(pos_x, pos_y, text, msec, true, this);
    toast->setAttribute(Qt::WA_DeleteOnClose);
    toast->open();
}

void BurnFileDialog::set_choice_enabled(bool enabled)
{
    ui->btn_burn_start->setEnabled(enabled);
    ui->btn_select_firm->setEnabled(enabled);
}
