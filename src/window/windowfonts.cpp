#include "windowfonts.h"

#include "utilities/configs.h"

#include <QApplication>
#include <QFont>

namespace {

// The family the forms name for their larger texts, which Windows knows
// under this name too; where it is missing, the language's list stands in.
const QString kFormsFamily = QStringLiteral("微软雅黑");

}

void WindowFonts::apply(int language)
{
    const Configs *configs = Configs::get_instance();
    if (!configs->file_exist())
        return;
    const QString name = configs->get_raw_data(QStringLiteral("language_conf"), QString::number(language)).toString();
    const QStringList chosen = families(name);
    if (chosen.isEmpty())
        return;
    QFont font = QApplication::font();
    font.setFamily(chosen.first());
    font.setFamilies(chosen);
    QApplication::setFont(font);
    QFont::removeSubstitutions(kFormsFamily);
    QFont::insertSubstitutions(kFormsFamily, chosen);
}
