/*
 * Finds the start language in two steps, first the current product model, then the language number
 * kept for that model, and returns the first thing missing as a message.
 */
#include "toolsettings.h"

#include "core/languagetexts.h"
#include "utilities/logentry.h"
#include "utilities/configs.h"
#include "utilities/installationfolder.h"

#include <QFileInfo>

QString ToolSettings::load_texts(LanguageTexts &texts)
{
    Configs *configs = Configs::get_instance();
    if (!configs->file_exist())
        return QStringLiteral("no settings file was found; looked for %1")
            .arg(InstallationFolder::settings_places().join(QLatin1String(", ")));
    const QString model = configs->get_raw_data(QStringLiteral("app"), QStringLiteral("app_modal")).toString();
    // A missing or non-numeric entry reads as 0, so language 0 is then loaded and named in the
    // message.
    const int language = configs->get_raw_data(QStringLiteral("app_lang"), model).toInt();
    LOG_ENTRY() << "last lang is" << language;
    texts.load_language(language);
    if (!texts.lang_exist())
        return QStringLiteral("language %1 of model %2 is missing from the settings file %3")
            .arg(language)
            .arg(model, QFileInfo(configs->get_now_path()).absoluteFilePath());
    return QString();
}
