/*
 * Fills the form with texts the caller supplies and turns its two buttons into the dialog's
 * result; only the consequence can be replaced while the question is open.
 */
#include "window/closequestion.h"
#include "ui_closequestion.h"

namespace {
// Where the question appears relative to the window that asks, as a message box would.
constexpr int kOffsetX = 200;
constexpr int kOffsetY = 100;
}

CloseQuestion::CloseQuestion(int x, int y, const QString &title, const QString &consequence,
                             const QString &close_text, const QString &keep_text, QWidget *parent)
    : PanelDialog(parent), ui(new Ui::CloseQuestion)
{
    ui->setupUi(this);
    make_panel(ui->label_3);
    move(x + kOffsetX, y + kOffsetY);
    ui->lb_question_title->setText(title);
    ui->lb_question_text->setText(consequence);
    ui->btn_close_anyway->setText(close_text);
    ui->btn_keep_running->setText(keep_text);
    // Focus starts on the button that rejects, so a Return pressed without reading does not close
    // the tool.
    ui->btn_keep_running->setFocus();
}

CloseQuestion::~CloseQuestion()
{
    delete ui;
}

QString CloseQuestion::title() const
{
    return ui->lb_question_title->text();
}

QString CloseQuestion::consequence() const
{
    return ui->lb_question_text->text();
}

void CloseQuestion::set_consequence(const QString &consequence)
{
    ui->lb_question_text->setText(consequence);
}

// setupUi connects this slot by its name, so renaming it alone cuts the button off without a
// compile error.
void CloseQuestion::on_btn_close_anyway_clicked()
{
    accept();
}

void CloseQuestion::on_btn_keep_running_clicked()
{
    reject();
}
