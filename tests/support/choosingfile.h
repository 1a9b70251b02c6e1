#ifndef CHOOSINGFILE_H
#define CHOOSINGFILE_H

#include "window/filechoice.h"

#include <QString>
#include <QStringList>

// A window or dialog whose file-open dialog is replaced by a chosen answer.
template <typename Form>
class ChoosingFile : public Form
{
public:
    using Form::Form;

    // What the next question is answered with; empty is a cancelled dialog.
    QString next_choice;
    // The last question: caption, folder and filter.
    QStringList asked;

    QString asked_folder() const { return asked.value(1); }

protected:
    void choose_file(const QString &caption, const QString &folder, const QString &filter,
                     FileChoice::Chosen chosen) override
    {
        asked = QStringList{caption, folder, filter};
        chosen(next_choice);
    }
};

#endif
