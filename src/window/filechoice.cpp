#include "window/filechoice.h"

#include <QFileDialog>

void FileChoice::ask(QWidget *parent, const QString &caption, const QString &folder, const QString &filter,
                     Chosen chosen)
{
    auto *dialog = new QFileDialog(parent, caption, folder, filter);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    QObject::connect(dialog, &QDialog::finished, parent, [dialog, chosen = std::move(chosen)](int result) {
        chosen(result == QDialog::Accepted ? dialog->selectedFiles().value(0) : QString());
    });
    dialog->open();
}
