/*
 * Lets the operator pick or type one file and sends it to the box on the given port through
 * DeviceUpgrade. A start passes a fixed row of checks (path present, path of this product, engine
 * present, file fit to send) before anything is sent, and each failed check ends in a short
 * notice. During a transfer the two action buttons are disabled while the engine's burn_progress
 * signal moves the bar. The result then stays visible for a while before the dialog returns to its
 * waiting state.
 */
#include "burnfiledialog.h"
#include "ui_burnfiledialog.h"

#include "logentry.h"
#include "process/deviceupgrade.h"
#include "process/protocol.h"
#include "process/resulttext.h"
#include "process/transferfile.h"
#include "toast.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>

namespace {

// Where the dialog sits relative to the window that opens it.
constexpr int kOffsetX = 45;
constexpr int kOffsetY = 10;

const QString kWaitingText = QStringLiteral("烧录需要时间，请耐心等候");
const QString kStartText = QStringLiteral("开始烧入");
const QString kBurningText = QStringLiteral("烧录中");
const QString kPrepareFailedText = QStringLiteral("烧录失败");
// The file goes out as chosen: no signed firmware set vouches for it.
const QString kUncheckedText = QStringLiteral("此文件不经签名检查，按原样发送");

const QString kFileCaption = QStringLiteral("选择升级文件");
const QString kFileFilter = QStringLiteral("升级文件 (*.img *.bin)");
// Only files made for this product are offered to the box.
const QString kRequiredPathPart = QStringLiteral("K7Q2");
// Ends in a line break because refused_as_foreign() appends the path, which then stands on a line
// of its own.
const QString kForeignFileText = QStringLiteral("文件路径中没有“K7Q2”，不是本产品的升级文件，未采用：\n");
constexpr int kForeignFileNoticeMsec = 3000;

const QString kNoPathText = QStringLiteral("文件路径异常！");
constexpr int kNoPathNoticeMsec = 1000;
const QString kNoEngineText = QStringLiteral("初始化异常，请关掉刷新出串口后重新打开");
constexpr int kNoEngineNoticeMsec = 3000;
constexpr int kFileProblemNoticeMsec = 3000;

// The result stays readable this long before the dialog is ready again.
constexpr int kResultShownMsec = 5000;
constexpr int kResultPauseStepMsec = 100;

// What the operator reads when the chosen file cannot be sent.
QString file_problem_text(const TransferFile &file)
{
    // Called for a file that is_fine() has turned down; a problem without a case of its own gets
    // the general path text.
    switch (file.problem()) {
    case TransferFile::kMissing:
        return QStringLiteral("文件不存在：%1").arg(file.path());
    case TransferFile::kDirectory:
        return QStringLiteral("所选的是文件夹，不是文件：%1").arg(file.path());
    case TransferFile::kNotAFile:
        return QStringLiteral("所选的不是普通文件：%1").arg(file.path());
    case TransferFile::kUnreadable:
        return QStringLiteral("文件无法读取：%1").arg(file.path());
    case TransferFile::kEmpty:
        return QStringLiteral("文件为空，没有可烧录的内容：%1").arg(file.path());
    case TransferFile::kTooLarge:
        return QStringLiteral("文件过大：%1 字节，收纳盒最多接收 %2 字节（16 MiB 以下）：%3")
            .arg(file.size())
            .arg(Protocol::kMaxFileSize)
            .arg(file.path());
    default:
        return kNoPathText;
    }
}

}

BurnFileDialog::BurnFileDialog(int x, int y, const QString &port, const QString &ini_path, QWidget *parent)
    : PanelDialog(parent), ui(new Ui::BurnFileDialog), pos_x(x), pos_y(y)
{
    ui->setupUi(this);
    move(x + kOffsetX, y + kOffsetY);
    make_panel(ui->label_3);
    // The file dialog opens where the configuration's packages are built.
    file_folder = ini_path.isEmpty() ? QString() : QFileInfo(ini_path).absolutePath();
    // Without a port there is no engine. The dialog still opens and a file can be chosen, but the
    // start button then answers with kNoEngineText.
    if (port.isEmpty()) {
        LOG_ENTRY() << "direct burn opened without a port";
        return;
    }
    engine = std::make_unique<DeviceUpgrade>(port, ini_path, DeviceUpgrade::kNormalUpgrade);
    // Replaces the folder taken from the configuration path above, which remains in use just for a
    // dialog without an engine.
    file_folder = engine->package_folder();
    // The dialog is the connection's context object, so the connection ends with it. The status
    // text of the signal is dropped; only the value reaches the bar.
    connect(engine.get(), &DeviceUpgrade::burn_progress, this,
            [this](const QString &, int value) { show_progress(value); });
}

BurnFileDialog::~BurnFileDialog()
{
    delete ui;
}

QString BurnFileDialog::result_text(int result)
{
    return engine_result_text(result, ResultTexts::built_in());
}

QString BurnFileDialog::choose_file(const QString &caption, const QString &folder, const QString &filter)
{
    return QFileDialog::getOpenFileName(this, caption, folder, filter);
}

void BurnFileDialog::on_btn_close_dialog_clicked()
{
    close();
}

void BurnFileDialog::on_btn_select_firm_clicked()
{
    const QString path = choose_file(kFileCaption, file_folder, kFileFilter);
    // A cancelled file dialog returns an empty path, which leaves the field as it was. The empty
    // test comes first, since an empty path would also be refused as foreign.
    if (path.isEmpty() || refused_as_foreign(path))
        return;
    LOG_ENTRY() << "direct burn file" << path;
    ui->lineEdit->setText(path);
}

void BurnFileDialog::on_btn_burn_start_clicked()
{
    // The path is taken once, so typing in the field during the transfer does not change which
    // file is being sent.
    const QString path = path_in_field();
    if (path.isEmpty()) {
        show_notice(kNoPathText, kNoPathNoticeMsec);
        return;
    }
    // Checked here as well as on selection, because the path may have been typed or pasted into
    // the field.
    if (refused_as_foreign(path))
        return;
    if (!engine) {
        show_notice(kNoEngineText, kNoEngineNoticeMsec);
        return;
    }
    const TransferFile file(path);
    if (!file.is_fine()) {
        LOG_ENTRY() << "direct burn refused:" << file.problem_text();
        show_notice(file_problem_text(file), kFileProblemNoticeMsec);
        return;
    }
    LOG_ENTRY() << "start direct burn, the file is not checked against a signed set:" << path;
    ui->lb_show_burn_result->setText(kUncheckedText);
    // Events keep flowing during the transfer; a second start or another file
    // must not begin inside the running one.
    set_choice_enabled(false);
    if (engine->init_upg_file_fram_list(path))
        show_result(engine->send_data_to_box(path));
    else
        ui->lb_show_burn_result->setText(kPrepareFailedText);
    // Runs after a failed preparation too, so that the failure text can be read before the waiting
    // text replaces it.
    hold_result();
    ui->lb_show_burn_result->setText(kWaitingText);
    ui->btn_burn_start->setText(kStartText);
    set_choice_enabled(true);
}

// A typed or pasted path: surrounding blanks and quotes go, and a file URL
// (as a file manager copies it) becomes its local path.
QString BurnFileDialog::path_in_field() const
{
    QString path = ui->lineEdit->text().trimmed();
    // The length test keeps a lone quote, which is both the first and the last character, from
    // counting as a pair. Blanks inside the quotes stay, since trimming has already happened.
    if (path.size() >= 2 && path.startsWith(QLatin1Char('"')) && path.endsWith(QLatin1Char('"')))
        path = path.mid(1, path.size() - 2);
    const QUrl url(path);
    return url.isLocalFile() ? url.toLocalFile() : path;
}

bool BurnFileDialog::refused_as_foreign(const QString &path)
{
    // Looks at the whole path with case counting: a folder named K7Q2 is enough, while "k7q2" is
    // refused.
    if (path.contains(kRequiredPathPart))
        return false;
    LOG_ENTRY() << "not a K7Q2 file, refused:" << path;
    show_notice(kForeignFileText + path, kForeignFileNoticeMsec);
    return true;
}

void BurnFileDialog::show_progress(int value)
{
    ui->progressBar->setValue(value);
    // The caption changes with the first progress report and is set back by show_result() on
    // success, or else at the end of the start handler.
    ui->btn_burn_start->setText(kBurningText);
}

void BurnFileDialog::show_result(int result)
{
    LOG_ENTRY() << "direct burn ret =" << result;
    ui->lb_show_burn_result->setText(result_text(result));
    // A result of 0 is success and leaves the bar where the transfer ended; any other value sets
    // it back to 0.
    if (result == 0)
        ui->btn_burn_start->setText(kStartText);
    else
        ui->progressBar->setValue(0);
}

void BurnFileDialog::hold_result()
{
    result_pause.set_time_out_msec(kResultShownMsec);
    // Asks every 100 ms whether the 5000 ms are over. The waiting is done by the engine, so this
    // must not be called without one.
    while (!result_pause.is_time_out())
        engine->delay_msec(kResultPauseStepMsec);
}

void BurnFileDialog::show_notice(const QString &text, int msec)
{
    Toast toast(pos_x, pos_y, text, msec, true);
    toast.exec();
}

void BurnFileDialog::set_choice_enabled(bool enabled)
{
    ui->btn_burn_start->setEnabled(enabled);
    ui->btn_select_firm->setEnabled(enabled);
}
