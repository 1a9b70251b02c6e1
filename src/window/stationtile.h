#ifndef STATIONTILE_H
#define STATIONTILE_H

#include <QFrame>

class ElidingLabels;
class LanguageTexts;
class StationTexts;
struct StationSlot;

namespace Ui {
class StationTile;
}

// One slot of the station window: where the port sits and its name, the box
// in it (serial, model, its version before and after), the stage and its
// progress with the seconds so far, and at the end a large PASS or FAIL in
// word and colour with the reason, code and hint, in the operator's language.
// A failed box has a Retry button. What came from a box or a file is shown
// as plain text, never read as markup.
class StationTile : public QFrame
{
    Q_OBJECT

public:
    explicit StationTile(QWidget *parent = nullptr);
    ~StationTile() override;

    void show_slot(const StationSlot &slot, const StationTexts &texts, const LanguageTexts &panel_texts);
    // Compact, the tile keeps what a line lead scans for (where, which box,
    // how far, PASS or FAIL and why) and folds the rest into its tip. Takes
    // effect at the next show_slot().
    void set_compact(bool compact);
    QString verdict() const;

signals:
    void retry_clicked();

private:
    void show_box(const StationSlot &slot, const StationTexts &texts, const LanguageTexts &panel_texts);
    void show_versions(const StationSlot &slot, const LanguageTexts &panel_texts);
    void show_end(const StationSlot &slot, const StationTexts &texts, const LanguageTexts &panel_texts);
    void name_for_readers(const StationSlot &slot);
    QString folded_details(const StationSlot &slot, const StationTexts &texts) const;

    Ui::StationTile *ui;
    bool compact = false;
    // Why the box failed, all of it: a compact tile shows its first line,
    // on one line cut short where it is too long for the tile.
    QString full_reason;
    ElidingLabels *reason_cut = nullptr;
};

#endif
