#include "window/closeguard.h"

#include "core/languagetexts.h"
#include "utilities/logentry.h"
#include "window/closequestion.h"
#include "window/runview.h"

CloseGuard::CloseGuard(const LanguageTexts &texts, const RunView *run_view, QWidget *window)
    : QObject(window), texts(texts), run_view(run_view), window(window)
{
}

void CloseGuard::ask()
{
    if (question) {
        question->raise();
        question->activateWindow();
        return;
    }
    const QString said = consequence();
    LOG_ENTRY() << "asked before closing:" << said;
    question = new CloseQuestion(window->pos().x(), window->pos().y(), texts.op_msg_close_title, said,
                                 texts.op_msg_close_confirm, texts.op_msg_close_cancel, window);
    question->setAttribute(Qt::WA_DeleteOnClose);
    connect(question, &QDialog::accepted, this, [this] {
        LOG_ENTRY() << "closing during the run";
        emit close_confirmed();
    });
    connect(question, &QDialog::rejected, this, [] { LOG_ENTRY() << "closing cancelled, the run goes on"; });
    // Returns at once, unlike exec(), so the question can still be reworded or withdrawn while it
    // is showing.
    question->open();
}

void CloseGuard::withdraw()
{
    if (!question)
        return;
    LOG_ENTRY() << "the run ended: the question before closing is withdrawn";
    // Closing a dialog rejects it, so without this the withdrawal would be logged as a cancel.
    question->disconnect(this);
    question->close();
}

void CloseGuard::follow_run()
{
    // consequence() words every phase except kTransfer as a box upgrade, so kNothing is kept out
    // here.
    if (question && run_view->phase() != RunView::Phase::kNothing)
        question->set_consequence(consequence());
}

// What closing now means for the box.
QString CloseGuard::consequence() const
{
    return run_view->phase() == RunView::Phase::kTransfer ? texts.op_msg_close_during_burn
                                                          : texts.op_msg_close_during_box_upgrade;
}
