#ifndef FILECHOICE_H
#define FILECHOICE_H

#include <QString>

#include <functional>

class QWidget;

// The system's file-open dialog, shown with open() over `parent` so the
// window's thread goes on serving its events; `chosen` gets the path picked,
// or an empty one when the operator cancels.
namespace FileChoice {

using Chosen = std::function<void(const QString &path)>;

void ask(QWidget *parent, const QString &caption, const QString &folder, const QString &filter, Chosen chosen);

}

#endif
