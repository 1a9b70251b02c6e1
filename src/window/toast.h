#ifndef TOAST_H
#define TOAST_H

#include "window/paneldialog.h"

class QTimer;

namespace Ui {
class Toast;
}

// The tool's only message box: a frameless rounded panel with an optional
// title, a scrolling read-only message and a round close button. Callers make
// it next to the window that asks (at x + 200, y + 100), a child of that
// window that deletes itself on close, and show it with open().
class Toast : public PanelDialog
{
    Q_OBJECT

public:
    Toast(int x, int y, const QString &message, bool close_on_click, QWidget *parent = nullptr);
    Toast(int x, int y, const QString &title, const QString &message, bool close_on_click,
          QWidget *parent = nullptr);
    // Closes itself after msec milliseconds.
    Toast(int x, int y, const QString &message, int msec, bool close_on_click, QWidget *parent = nullptr);
    ~Toast() override;

    QString title() const;
    QString message() const;
    bool closes_on_click() const { return close_on_click; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private slots:
    void on_pushButton_clicked();
    void on_pte_show_msg_cursorPositionChanged();

private:
    void build(int x, int y, const QString &title, const QString &message);
    void hide_cut_line();

    Ui::Toast *ui;
    QTimer *close_timer = nullptr;
    bool close_on_click;
};

#endif
