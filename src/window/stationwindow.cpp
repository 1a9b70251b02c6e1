/*
 * Lets an operator watch and steer the upgrades of a board of slots: the board's signals come in,
 * and tiles, counters and warning labels are redrawn from its present state. Slot changes are
 * gathered in a set and drawn by a short timer, while a second timer keeps the seconds of running
 * slots moving. Tiles and board slots share one index, so tile i shows slot i. Choosing a language
 * reloads both text sets and words everything again from the board and from the database state
 * kept in members. Closing during upgrades takes two passes: the first is refused and asks, the
 * second comes from the board once it is idle.
 */
#include "window/stationwindow.h"

#include "window/closequestion.h"
#include "utilities/logentry.h"
#include "window/stationtile.h"
#include "ui_stationwindow.h"
#include "utilities/configs.h"
#include "window/windowfonts.h"

#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QStyle>

StationWindow::StationWindow(const StationSettings &settings, const StationBoard::Options &board_options,
                             QWidget *parent)
    : QWidget(parent), ui(new Ui::StationWindow), settings(settings), station(board_options)
{
    // Creates the widgets that ui points to, so it comes before any line that uses ui.
    ui->setupUi(this);
    // Locked, the line cannot leave the station or change what it burns.
    ui->btn_single_box->setVisible(!settings.locked);
    ui->btn_start->setVisible(station.starts_on_button());
    ui->lb_present->setVisible(settings.expected > 0);
    ui->lb_record_problem->hide();
    ui->lb_beyond->hide();
    ui->lb_database_problem->hide();
    ui->lb_not_in_database->hide();
    // Record files, reasons and port names are data, whatever they look like.
    for (QLabel *label : findChildren<QLabel *>())
        label->setTextFormat(Qt::PlainText);
    // The tiles' columns depend on the viewport's width, which also changes when a scroll bar
    // comes or goes, so its resize is watched rather than the window's.
    ui->sa_tiles->viewport()->installEventFilter(this);
    fill_language_combo();

    connect(ui->btn_start, &QPushButton::clicked, &station, &StationBoard::start_ready);
    connect(ui->btn_single_box, &QPushButton::clicked, this, &StationWindow::single_box_asked);
    // activated comes from the operator's choice and not from setCurrentIndex(), which is why the
    // constructor calls choose_language() itself further down.
    connect(ui->cb_language, QOverload<int>::of(&QComboBox::activated), this, &StationWindow::choose_language);
    connect(&station, &StationBoard::slot_added, this, &StationWindow::add_tile);
    connect(&station, &StationBoard::slot_changed, this, [this](int index) {
        changed_tiles.insert(index);
        // A running timer is left alone: restarted by each report, it would be put off for as long
        // as reports kept coming in faster than kRedrawMsec.
        if (!redraw_timer.isActive())
            redraw_timer.start(kRedrawMsec);
    });
    redraw_timer.setSingleShot(true);
    connect(&redraw_timer, &QTimer::timeout, this, &StationWindow::show_changed_tiles);
    connect(&station, &StationBoard::counts_changed, this, &StationWindow::show_counters);
    connect(&station, &StationBoard::counts_changed, this, &StationWindow::follow_close_question);
    connect(&station, &StationBoard::beyond_limit_changed, this, &StationWindow::show_beyond_limit);
    connect(&station, &StationBoard::records_stopped, this, &StationWindow::show_record_problem);
    // Second pass of a confirmed close: closing is true by now, so closeEvent() accepts. Without a
    // confirmed question an idle board leaves the window open.
    connect(&station, &StationBoard::idle, this, [this] {
        if (closing)
            close();
    });
    connect(&seconds_timer, &QTimer::timeout, this, &StationWindow::show_running_seconds);
    seconds_timer.start(1000);

    choose_language(ui->cb_language->currentIndex());
    // Comes after the texts are loaded, as the outbox's signals end in labels worded from them.
    ship_records();
    // Started once the window is up, so that its first look never delays it.
    QTimer::singleShot(0, &station, &StationBoard::begin);
}

// The board goes last of all members; nothing it does on its way may reach
// the timers and tiles that went before it.
StationWindow::~StationWindow()
{
    // Cuts the lambdas too, since they were connected with this as their context. It must precede
    // the delete of ui, which the slots read.
    station.disconnect(this);
    if (outbox)
        outbox->disconnect(this);
    redraw_timer.stop();
    seconds_timer.stop();
    delete ui;
}

// Row numbers in the combo box are the language indexes that load_language() takes, so the order
// of the items must stay that of the configuration.
void StationWindow::fill_language_combo()
{
    Configs *configs = Configs::get_instance();
    const int count = configs->get_raw_data(QStringLiteral("language_conf"), QStringLiteral("lang_cnt")).toInt();
    for (int index = 0; index < count; ++index)
        ui->cb_language->addItem(
            configs->get_raw_data(QStringLiteral("language_conf"), QString::number(index)).toString());
    const int chosen = configs->get_chosen_language();
    // A negative chosen language means none was chosen, and the last one used stands in. The
    // result is held within the list: with 3 languages, none chosen and a last one of 5, row 2 is
    // selected.
    ui->cb_language->setCurrentIndex(qBound(0, chosen >= 0 ? chosen : configs->get_last_lang(), qMax(0, count - 1)));
}

// Both text sets are loaded before apply_texts(), which mixes words from the two. An empty combo
// box gives index -1, and then texts, fonts and saved choice stay as they are.
void StationWindow::choose_language(int index)
{
    if (index < 0)
        return;
    texts.load_language(index);
    panel_texts.load_language(index);
    WindowFonts::apply(index);
    // One choice for the whole program: the panel opened from here, and the
    // station opened again, speak the language chosen last in either.
    Configs::get_instance()->save_last_language(index);
    Configs::get_instance()->save_chosen_language(index);
    apply_texts();
}

// Must cover whatever shows words, since a label left out would keep the former language until its
// next signal.
void StationWindow::apply_texts()
{
    setWindowTitle(QStringLiteral("K7Q2_upgrader — ") + texts.text(QStringLiteral("station_mode")));
    ui->btn_start->setText(texts.text(QStringLiteral("station_start")));
    ui->btn_single_box->setText(texts.text(QStringLiteral("station_single_box")));
    ui->lb_language->setText(panel_texts.pan_top_show_lang);
    ui->lb_records->setText(texts.text(QStringLiteral("station_records")).arg(station.records_file()));
    if (!station.record_problem().isEmpty())
        show_record_problem(station.record_problem());
    show_beyond_limit();
    // Empty details mean that the trouble is only worded again, so it is not logged a second time.
    if (database_troubled)
        show_database_trouble(database_trouble, QString());
    show_not_in_database(not_in_database);
    follow_close_question();
    for (int i = 0; i < int(tile_list.size()); ++i)
        show_tile(i);
    show_counters();
}

// Expects slots to be announced in order: the new tile is appended, and its position has to equal
// index, which the Retry connection keeps for good.
void StationWindow::add_tile(int index)
{
    auto *tile = new StationTile(ui->tiles);
    tile_list.push_back(tile);
    // Forces a new layout. With the column count unchanged, arrange_tiles() would otherwise return
    // before placing the new tile.
    arranged_columns = 0;
    arrange_tiles();
    connect(tile, &StationTile::retry_clicked, this, [this, index] { station.retry(index); });
    show_tile(index);
}

// Up to 16 tiles stand in 4 columns. With 20 tiles a viewport 1000 wide gives 1000 / 160 = 6
// columns, one 600 wide gives 3, raised to 4, and one 1400 wide gives 8.
void StationWindow::arrange_tiles()
{
    const int count = int(tile_list.size());
    const bool compact = count > kRoomyTiles;
    const int columns =
        compact ? qBound(kColumns, ui->sa_tiles->viewport()->width() / kCompactWidth, kMostColumns) : kColumns;
    // Most resizes end here. Compactness cannot be missed by this, as it depends on the number of
    // tiles alone, and add_tile() resets arranged_columns.
    if (columns == arranged_columns)
        return;
    arranged_columns = columns;
    // Takes the tiles out of their old cells before new ones are given; they stay alive as
    // children of ui->tiles.
    for (StationTile *tile : tile_list)
        ui->grid_tiles->removeWidget(tile);
    for (int i = 0; i < count; ++i) {
        tile_list[size_t(i)]->set_compact(compact);
        ui->grid_tiles->addWidget(tile_list[size_t(i)], i / columns, i % columns);
        // set_compact() takes full effect at the next show_slot(), so the tile is shown again at
        // once.
        show_tile(i);
    }
    // Runs over all kMostColumns because the grid remembers stretches: after going from 8 columns
    // to 4, the empty ones would still claim width.
    for (int column = 0; column < kMostColumns; ++column)
        ui->grid_tiles->setColumnStretch(column, column < columns ? 1 : 0);
    // The row below the last tiles takes the height the tiles do not need.
    ui->grid_tiles->setRowStretch(stretched_row, 0);
    // Rounds up to the first row without tiles: 20 tiles in 6 columns fill rows 0 to 3, and (20 +
    // 5) / 6 = 4. The former row was reset first, as tiles may stand in it now.
    stretched_row = (count + columns - 1) / columns;
    ui->grid_tiles->setRowStretch(stretched_row, 1);
    for (int i = 0; i < count; ++i)
        show_tile(i);
}

bool StationWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->sa_tiles->viewport() && event->type() == QEvent::Resize)
        arrange_tiles();
    return QWidget::eventFilter(watched, event);
}

// An index that has no tile yet is passed over; it must not be negative.
void StationWindow::show_tile(int index)
{
    if (index < int(tile_list.size()))
        tile_list[size_t(index)]->show_slot(station.station_slots()[size_t(index)], texts, panel_texts);
}

void StationWindow::show_changed_tiles()
{
    // The set is emptied before drawing, so a change reported meanwhile is kept for the next round
    // instead of being cleared unseen.
    const QSet<int> changed = changed_tiles;
    changed_tiles.clear();
    for (const int index : changed)
        show_tile(index);
}

void StationWindow::show_counters()
{
    const DailyYield &day = station.yield();
    ui->lb_passed->setText(texts.text(QStringLiteral("station_passed")).arg(day.boxes_passed()));
    ui->lb_failed->setText(texts.text(QStringLiteral("station_failed")).arg(day.boxes_failed()));
    ui->lb_retries->setText(texts.text(QStringLiteral("station_retries")).arg(day.retries()));
    ui->lb_running->setText(texts.text(QStringLiteral("station_running")).arg(station.running()));
    const double yield = day.first_pass_yield();
    ui->lb_yield->setText(texts.text(QStringLiteral("station_yield"))
                              .arg(yield < 0 ? QStringLiteral("—") : QString::number(yield, 'f', 0) + QLatin1Char('%')));
    const int present = station.present();
    ui->lb_present->setText(texts.text(QStringLiteral("station_present")).arg(present).arg(settings.expected));
    ui->lb_present->setProperty("short", settings.expected > 0 && present < settings.expected);
    // A style sheet that selects on a dynamic property is not evaluated again by setProperty(), so
    // the label is polished anew.
    ui->lb_present->style()->unpolish(ui->lb_present);
    ui->lb_present->style()->polish(ui->lb_present);
    ui->btn_start->setEnabled(station.record_problem().isEmpty());
}

void StationWindow::show_running_seconds()
{
    for (int i = 0; i < int(tile_list.size()); ++i) {
        if (station.station_slots()[size_t(i)].state == StationSlot::kRunning)
            show_tile(i);
    }
}

void StationWindow::show_record_problem(const QString &reason)
{
    LOG_ENTRY() << "station records stopped:" << reason;
    ui->lb_record_problem->setText(texts.text(QStringLiteral("station_records_failed")).arg(reason));
    ui->lb_record_problem->show();
    // Also disables the Start button, which show_counters() enables only while the board has no
    // record problem.
    show_counters();
}

void StationWindow::show_beyond_limit()
{
    const QStringList beyond = station.beyond_limit();
    ui->lb_beyond->setVisible(!beyond.isEmpty());
    if (beyond.isEmpty())
        return;
    // The names are appended after arg(), so a percent sign and digit in one of them is not taken
    // for a placeholder.
    ui->lb_beyond->setText(texts.text(QStringLiteral("station_beyond")).arg(beyond.size()).arg(station.slot_limit())
                           + QStringLiteral(": ") + beyond.join(QStringLiteral(", ")));
}

namespace {

// Gives the text key for a trouble. The record file's case leaves the switch for the final return,
// which also answers for a value without a case.
QString database_trouble_key(RecordsOutbox::Trouble trouble)
{
    switch (trouble) {
    case RecordsOutbox::Trouble::kAway:
        return QStringLiteral("station_database_away");
    case RecordsOutbox::Trouble::kLoginRefused:
        return QStringLiteral("station_database_login");
    case RecordsOutbox::Trouble::kRefused:
        return QStringLiteral("station_database_refused");
    case RecordsOutbox::Trouble::kRecordFile:
        break;
    }
    return QStringLiteral("station_database_file");
}

}

// What the day files of the folder hold from before (a day the station was
// closed while the database was away) goes first, then each record as it is written.
void StationWindow::ship_records()
{
    if (settings.records_database.isEmpty())
        return;
    outbox = std::make_unique<RecordsOutbox>(settings.records_database, RecordsOutbox::Pauses::of_settings());
    // Connected before the day files are handed over, so that what the outbox reports about them
    // reaches the labels.
    connect(outbox.get(), &RecordsOutbox::trouble, this, &StationWindow::show_database_trouble);
    connect(outbox.get(), &RecordsOutbox::back, this, &StationWindow::show_database_back);
    connect(outbox.get(), &RecordsOutbox::pending_changed, this, &StationWindow::show_not_in_database);
    connect(&station, &StationBoard::record_kept, outbox.get(), &RecordsOutbox::record_written);
    const QDir folder(settings.records_folder);
    for (const QString &name : folder.entryList({QStringLiteral("*.jsonl")}, QDir::Files, QDir::Name))
        outbox->record_written(folder.filePath(name));
}

// Told once per trouble (the details to the log); the boxes go on meanwhile.
void StationWindow::show_database_trouble(RecordsOutbox::Trouble trouble, const QString &details)
{
    if (!details.isEmpty())
        LOG_ENTRY() << "station records not shipped:" << details;
    // Kept so that a change of language can word the warning again; show_database_back() clears
    // the flag, or the change would bring a settled warning back.
    database_troubled = true;
    database_trouble = trouble;
    ui->lb_database_problem->setText(texts.text(database_trouble_key(trouble)));
    ui->lb_database_problem->show();
}

void StationWindow::show_database_back()
{
    LOG_ENTRY() << "station records: the database takes them again";
    database_troubled = false;
    ui->lb_database_problem->hide();
}

void StationWindow::show_not_in_database(int records)
{
    not_in_database = records;
    ui->lb_not_in_database->setVisible(records > 0);
    ui->lb_not_in_database->setText(texts.text(QStringLiteral("station_not_in_database")).arg(records));
}

void StationWindow::closeEvent(QCloseEvent *event)
{
    // Once the operator has confirmed, a further close is accepted even if upgrades are still
    // being stopped.
    if (closing || station.running() == 0) {
        event->accept();
        return;
    }
    event->ignore();
    ask_before_closing();
}

void StationWindow::ask_before_closing()
{
    // One question at a time: the pointer turns null when the dialog deletes itself on closing,
    // and the next attempt to close then asks afresh.
    if (close_question) {
        close_question->raise();
        return;
    }
    close_question = new CloseQuestion(pos().x(), pos().y(), panel_texts.op_msg_close_title,
                                       texts.text(QStringLiteral("station_close_running")).arg(station.running()),
                                       panel_texts.op_msg_close_confirm, panel_texts.op_msg_close_cancel, this);
    close_question->setAttribute(Qt::WA_DeleteOnClose);
    connect(close_question, &QDialog::accepted, this, [this] {
        LOG_ENTRY() << "station closing with" << station.running() << "upgrade(s) running";
        // Set before cancel_all(), so that an idle signal raised during the call already finds it,
        // and follow_close_question() leaves the dialog alone while the count falls.
        closing = true;
        station.cancel_all(QStringLiteral("stopped: the station window was closed during the upgrade"));
    });
    // open() returns at once, unlike exec(), so closeEvent() finishes and the question can follow
    // the upgrades while it is shown.
    close_question->open();
}

// The question says how many upgrades closing would stop, and is withdrawn
// once none would.
void StationWindow::follow_close_question()
{
    if (!close_question || closing)
        return;
    if (station.running() == 0) {
        LOG_ENTRY() << "no upgrade runs any more: the question before closing the station is withdrawn";
        // Removes the accepted handler first, so that withdrawing the question cannot cancel
        // upgrades or close the window.
        close_question->disconnect(this);
        close_question->close();
        return;
    }
    close_question->set_consequence(texts.text(QStringLiteral("station_close_running")).arg(station.running()));
}
