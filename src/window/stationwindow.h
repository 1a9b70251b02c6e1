#ifndef STATIONWINDOW_H
#define STATIONWINDOW_H

#include "records/recordsoutbox.h"
#include "station/stationboard.h"
#include "station/stationsettings.h"
#include "core/languagetexts.h"
#include "station/stationtexts.h"

#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <vector>

class CloseQuestion;
class StationTile;

namespace Ui {
class StationWindow;
}

// The window of a production line: a tile per port in a grid of four
// columns (eight tiles fit 1024 x 768, more scroll), the day's counters
// above them, and where the records go. Every box is upgraded by a worker
// process of the board's, so nothing here waits. Closing while boxes
// upgrade asks first; the question follows the running upgrades and goes
// away once none runs. With a records database set, every record written is
// shipped to it by an outbox of its own thread, and the header says how many
// records it does not hold yet and, once, why. Locked, it offers nothing but the language, which is
// the one the single-box panel remembers too.
class StationWindow : public QWidget
{
    Q_OBJECT

public:
    // Up to kRoomyTiles tiles show everything, kColumns to a row. More are
    // drawn compact, as many to a row as the width leaves kCompactWidth for
    // (kColumns to kMostColumns), so that 32 boxes fit a 1366 x 768 screen
    // and a smaller one scrolls.
    static constexpr int kColumns = 4;
    static constexpr int kRoomyTiles = 16;
    static constexpr int kCompactWidth = 160;
    static constexpr int kMostColumns = 8;

    StationWindow(const StationSettings &settings, const StationBoard::Options &board_options,
                  QWidget *parent = nullptr);
    ~StationWindow() override;

    StationBoard &board() { return station; }
    const std::vector<StationTile *> &tiles() const { return tile_list; }

signals:
    // The operator asks for the single-box panel (never when locked).
    void single_box_asked();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fill_language_combo();
    void choose_language(int index);
    void apply_texts();
    void add_tile(int index);
    void arrange_tiles();
    void show_tile(int index);
    void show_changed_tiles();
    void show_counters();
    void show_running_seconds();
    void show_record_problem(const QString &reason);
    void show_beyond_limit();
    void ship_records();
    void show_database_trouble(RecordsOutbox::Trouble trouble, const QString &details);
    void show_database_back();
    void show_not_in_database(int records);
    void ask_before_closing();
    void follow_close_question();

    Ui::StationWindow *ui;
    StationSettings settings;
    StationBoard station;
    StationTexts texts;
    LanguageTexts panel_texts;   // the language names and the closing question
    std::vector<StationTile *> tile_list;
    int arranged_columns = 0;
    int stretched_row = 0;
    QTimer seconds_timer;
    // Tiles are redrawn at most this often, however fast their workers report.
    static constexpr int kRedrawMsec = 100;
    QTimer redraw_timer;
    QSet<int> changed_tiles;
    QPointer<CloseQuestion> close_question;
    bool closing = false;
    // Null without a records database.
    std::unique_ptr<RecordsOutbox> outbox;
    int not_in_database = 0;
    bool database_troubled = false;
    RecordsOutbox::Trouble database_trouble = RecordsOutbox::Trouble::kAway;
};

#endif
