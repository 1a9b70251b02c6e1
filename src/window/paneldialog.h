#ifndef PANELDIALOG_H
#define PANELDIALOG_H

#include <QDialog>
#include <QRegion>

class ScreenFit;

// The tool's dialogs: frameless, drawn as a rounded panel on an otherwise
// transparent window. Each fits the screen it is shown on, and where the
// desktop does not composite (the transparent corners would show black) its
// window is cut to the panel's shape instead.
class PanelDialog : public QDialog
{
    Q_OBJECT

public:
    // Corner radius of the panel in the forms, before any scaling.
    static constexpr int kPanelRadius = 50;

    // Whether transparent parts of a window show what lies beneath it.
    static bool translucency_available();
    static QRegion rounded(const QRect &panel, int radius);

    // Cuts the window to its panel unless its transparent parts show through.
    void cut_to_panel(bool translucent);

protected:
    explicit PanelDialog(QWidget *parent);
    // Called once the form is built: `panel` is the widget that draws it.
    void make_panel(QWidget *panel);
    void showEvent(QShowEvent *event) override;

private:
    QWidget *panel = nullptr;
    ScreenFit *fit = nullptr;
};

#endif
