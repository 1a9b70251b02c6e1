#ifndef CLOSEGUARD_H
#define CLOSEGUARD_H

#include <QObject>
#include <QPointer>

class CloseQuestion;
class LanguageTexts;
class QWidget;
class RunView;

// Stands between the operator and closing the tool while an upgrade runs:
// it asks first, saying what closing now means for the box, keeps what it
// says current as the run moves on, and withdraws the question when the run
// ends. The question does not block: the transfer, or the following of the
// box, goes on underneath while the operator reads it, and a late answer
// costs the run nothing.
class CloseGuard : public QObject
{
    Q_OBJECT

public:
    CloseGuard(const LanguageTexts &texts, const RunView *run_view, QWidget *window);

    // Asks, or brings the question already asked to the front.
    void ask();
    // A question still open when the run ends no longer has anything to
    // warn about: it goes, so the operator sees the end.
    void withdraw();
    // The run moved on: an open question says what closing means now.
    void follow_run();

signals:
    // The operator chose to close during the run.
    void close_confirmed();

private:
    QString consequence() const;

    const LanguageTexts &texts;
    const RunView *run_view;
    QWidget *window;
    QPointer<CloseQuestion> question;
};

#endif
