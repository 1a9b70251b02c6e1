#ifndef PANELLANGUAGE_H
#define PANELLANGUAGE_H

class LanguageTexts;
class ScreenFit;

namespace Ui {
class MainWindowWidget;
}

// Puts one language's texts on the window's form: the captions of both
// panels, the buttons, the tool tips, the idle state of the status lines and
// the contact line (or, in Chinese, the contact picture).
class PanelLanguage
{
public:
    PanelLanguage(Ui::MainWindowWidget *ui, ScreenFit *screen_fit);

    void apply(const LanguageTexts &texts);
    // The languages of the settings file, in its order.
    void fill_language_list();
    // Loads the language the window starts in into texts and returns it.
    static int load_start_language(LanguageTexts &texts);
    void show_contact(const LanguageTexts &texts, int language);

private:
    void apply_captions(const LanguageTexts &texts);
    void apply_buttons(const LanguageTexts &texts);
    void apply_tooltips(const LanguageTexts &texts);
    void apply_accessible_names(const LanguageTexts &texts);
    void show_idle(const LanguageTexts &texts);

    Ui::MainWindowWidget *ui;
    ScreenFit *screen_fit;
};

#endif
