#include "window/toast.h"
#include "ui_toast.h"

#include "utilities/logentry.h"

#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>

namespace {
// Where a toast appears relative to the window that asks for it.
constexpr int kOffsetX = 200;
constexpr int kOffsetY = 100;
}

Toast::Toast(int x, int y, const QString &message, bool close_on_click, QWidget *parent)
    : PanelDialog(parent), ui(new Ui::Toast), close_on_click(close_on_click)
{
    build(x, y, QString(), message);
}

Toast::Toast(int x, int y, const QString &title, const QString &message, bool close_on_click,
             QWidget *parent)
    : PanelDialog(parent), ui(new Ui::Toast), close_on_click(close_on_click)
{
    build(x, y, title, message);
}

Toast::Toast(int x, int y, const QString &message, int msec, bool close_on_click, QWidget *parent)
    : PanelDialog(parent), ui(new Ui::Toast), close_on_click(close_on_click)
{
    build(x, y, QString(), message);
    close_timer = new QTimer(this);
    close_timer->setSingleShot(true);
    connect(close_timer, &QTimer::timeout, this, &QDialog::close);
    // A toast closed early by the operator has nothing left to time.
    connect(this, &QDialog::finished, close_timer, &QTimer::stop);
    close_timer->start(msec);
}

Toast::~Toast()
{
    delete ui;
}

void Toast::build(int x, int y, const QString &title, const QString &message)
{
    ui->setupUi(this);
    make_panel(ui->label_3);
    move(x + kOffsetX, y + kOffsetY);
    ui->lb_toast_title->setText(title);
    ui->pte_show_msg->setPlainText(message);
    // The text area must not take the focus on its own: the input-method query
    // it then receives is how a click into it is recognised.
    ui->pushButton->setFocus();
    ui->label_3->installEventFilter(this);
    ui->lb_toast_title->installEventFilter(this);
    ui->pte_show_msg->installEventFilter(this);
    // Presses inside the text area land on its viewport, not on the area itself.
    ui->pte_show_msg->viewport()->installEventFilter(this);
    connect(ui->pte_show_msg->verticalScrollBar(), &QScrollBar::valueChanged, this, &Toast::hide_cut_line);
}

void Toast::showEvent(QShowEvent *event)
{
    PanelDialog::showEvent(event);
    hide_cut_line();
}

// A line cut by the text area's lower edge reads as the end of the message:
// the area shows no more than its last whole line, wherever it is scrolled.
void Toast::hide_cut_line()
{
    QPlainTextEdit *text = ui->pte_show_msg;
    QWidget *view = text->viewport();
    const QRect area = view->rect();
    const QRect at_edge = text->cursorRect(text->cursorForPosition(QPoint(0, area.bottom())));
    if (at_edge.bottom() > area.bottom() && at_edge.top() > 0) {
        // The line above ends where the cut one begins, or a pixel into it
        // where a cursor's rectangle is rounded up (Qt 5): it stays whole.
        const QRect above = text->cursorRect(text->cursorForPosition(QPoint(0, at_edge.top() - 1)));
        view->setMask(QRect(0, 0, area.width(), qMax(at_edge.top(), above.bottom() + 1)));
    } else {
        view->clearMask();
    }
}

QString Toast::title() const
{
    return ui->lb_toast_title->text();
}

QString Toast::message() const
{
    return ui->pte_show_msg->toPlainText();
}

void Toast::mousePressEvent(QMouseEvent *event)
{
    QDialog::mousePressEvent(event);
    if (close_on_click)
        close();
}

bool Toast::eventFilter(QObject *watched, QEvent *event)
{
    const bool press = event->type() == QEvent::MouseButtonPress;
    const bool text_area_query = event->type() == QEvent::InputMethodQuery
                                 && watched == ui->pte_show_msg && ui->pte_show_msg->hasFocus();
    if (close_on_click && (press || text_area_query))
        close();
    return QDialog::eventFilter(watched, event);
}

void Toast::on_pushButton_clicked()
{
    close();
}

void Toast::on_pte_show_msg_cursorPositionChanged()
{
}
