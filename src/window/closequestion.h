#ifndef CLOSEQUESTION_H
#define CLOSEQUESTION_H

#include "window/paneldialog.h"

namespace Ui {
class CloseQuestion;
}

// Asks before the tool closes in the middle of an upgrade and says what
// closing now means for the box. It looks like the tool's message box and
// appears where a message box would (x + 200, y + 100 of the asking window).
// It ends Accepted only when the operator chooses to close; Return, Escape
// and the other button keep the tool running.
class CloseQuestion : public PanelDialog
{
    Q_OBJECT

public:
    CloseQuestion(int x, int y, const QString &title, const QString &consequence, const QString &close_text,
                  const QString &keep_text, QWidget *parent = nullptr);
    ~CloseQuestion() override;

    QString title() const;
    QString consequence() const;
    void set_consequence(const QString &consequence);

private slots:
    void on_btn_close_anyway_clicked();
    void on_btn_keep_running_clicked();

private:
    Ui::CloseQuestion *ui;
};

#endif
