#ifndef WIDGETPARTS_H
#define WIDGETPARTS_H

#include <QLabel>
#include <QWidget>

// A widget of a form, found by its object name. A missing one ends the run at
// once: every check after it would only fail more obscurely.
template <typename T = QWidget>
T *part(QWidget &form, const char *name)
{
    T *found = form.findChild<T *>(name);
    if (!found)
        qFatal("no widget %s", name);
    return found;
}

inline QString text_of(QWidget &form, const char *name)
{
    return part<QLabel>(form, name)->text();
}

#endif
