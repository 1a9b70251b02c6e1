#include "toolsettings.h"

#include "languagetexts.h"
#include "logentry.h"
#include "utilities/configs.h"
#include "utilities/installationfolder.h"

#include <QFileInfo>

// Names every folder looked in, and how to name another.
QString ToolSettings::missing_settings_text(const QString &settings_file)
{
    const QStringList folders = InstallationFolder::searched_folders();
    QString text = QStringLiteral("the settings file %1 is missing").arg(settings_file);
    if (folders.size() > 1) {
        text += QStringLiteral(" (looked in %1); name the installation folder with --installation DIR")
                    .arg(folders.join(QStringLiteral(" and ")));
    }
    return text;
}

QString ToolSettings::load_texts(LanguageTexts &texts)
{
    Configs *configs = Configs::get_instance();
    if (!configs->file_exist())
        return missing_settings_text(QFileInfo(configs->get_now_path()).absoluteFilePath());
    const QString model = configs->get_raw_data(QStringLiteral("app"), QStringLiteral("app_modal")).toString();
    const int language = configs->get_raw_data(QStringLiteral("app_lang"), model).toInt();
    LOG_ENTRY() << "last lang is" << language;
    texts.load_language(language);
    if (!texts.lang_exist())
        return QStringLiteral("language %1 of model %2 is missing from the settings file %3")
            .arg(language)
            .arg(model, QFileInfo(configs->get_now_path()).absoluteFilePath());
    return QString();
}
