#ifndef MODALCLOSER_H
#define MODALCLOSER_H

#include "toast.h"

#include <QApplication>
#include <QList>
#include <QTimer>

// Closes every toast that a window runs modally while it exists, so a test
// never blocks on one, and remembers what each said. It looks a few times a
// second from a timer, which also fires inside the toast's own modal loop.
class ModalCloser
{
public:
    struct Seen
    {
        QString title;
        QString message;
    };

    ModalCloser()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] { close_active_toast(); });
        timer.start(kLookEveryMsec);
    }

    const QList<Seen> &seen() const { return toasts; }
    int count() const { return toasts.size(); }

private:
    static constexpr int kLookEveryMsec = 30;

    void close_active_toast()
    {
        auto *toast = qobject_cast<Toast *>(QApplication::activeModalWidget());
        if (!toast || !toast->isVisible())
            return;
        toasts.append({toast->title(), toast->message()});
        toast->close();
    }

    QTimer timer;
    QList<Seen> toasts;
};

#endif
