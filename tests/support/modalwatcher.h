#ifndef MODALWATCHER_H
#define MODALWATCHER_H

#include <QApplication>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

// Hands every modal dialog that code under test runs, once, to `on_shown`,
// from a timer that also fires inside the dialog's own modal loop; the test
// looks at the dialog, presses its buttons or closes it there instead of
// blocking. A dialog run a second time is not handed over again.
class ModalWatcher
{
public:
    explicit ModalWatcher(std::function<void(QWidget *)> on_shown) : on_shown(std::move(on_shown))
    {
        QObject::connect(&timer, &QTimer::timeout, [this] { look(); });
        timer.start(kLookEveryMsec);
    }

    int count() const { return seen.size(); }

private:
    static constexpr int kLookEveryMsec = 20;

    void look()
    {
        QWidget *dialog = QApplication::activeModalWidget();
        if (!dialog || !dialog->isVisible() || seen.contains(dialog))
            return;
        seen.append(dialog);
        on_shown(dialog);
    }

    std::function<void(QWidget *)> on_shown;
    QTimer timer;
    QList<QPointer<QWidget>> seen;
};

#endif
