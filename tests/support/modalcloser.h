#ifndef MODALCLOSER_H
#define MODALCLOSER_H

#include "modalwatcher.h"
#include "window/toast.h"

#include <QList>

// Closes every toast that a window runs modally while it exists, so a test
// never blocks on one, and remembers what each said.
class ModalCloser
{
public:
    struct Seen
    {
        QString title;
        QString message;
    };

    const QList<Seen> &seen() const { return toasts; }
    int count() const { return toasts.size(); }

private:
    void close_toast(QWidget *dialog)
    {
        auto *toast = qobject_cast<Toast *>(dialog);
        if (!toast)
            return;
        toasts.append({toast->title(), toast->message()});
        toast->close();
    }

    QList<Seen> toasts;
    ModalWatcher watcher{[this](QWidget *dialog) { close_toast(dialog); }};
};

#endif
