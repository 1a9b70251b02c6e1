#include "window/stationtile.h"

#include "station/stationslot.h"
#include "core/languagetexts.h"
#include "station/stationtexts.h"
#include "ui_stationtile.h"
#include "window/elidinglabels.h"
#include "window/stationwording.h"
#include "window/versionwords.h"

#include <QLabel>

#include <QStyle>

StationTile::StationTile(QWidget *parent) : QFrame(parent), ui(new Ui::StationTile)
{
    ui->setupUi(this);
    // A serial number, a model or a port's name is data, whatever it looks like.
    for (QLabel *label : findChildren<QLabel *>())
        label->setTextFormat(Qt::PlainText);
    connect(ui->btn_retry, &QPushButton::clicked, this, &StationTile::retry_clicked);
    // A long port name, serial or version is cut short with an ellipsis and
    // shown whole on hover; it never makes a tile, and so the window, wider.
    const QList<QLabel *> one_line = {ui->lb_place, ui->lb_port,         ui->lb_serial,
                                      ui->lb_model, ui->lb_own_version, ui->lb_versions};
    for (QLabel *label : one_line) {
        QSizePolicy policy = label->sizePolicy();
        policy.setHorizontalPolicy(QSizePolicy::Ignored);
        label->setSizePolicy(policy);
    }
    new ElidingLabels(one_line, this);
}

StationTile::~StationTile()
{
    delete ui;
}

QString StationTile::verdict() const
{
    // Asks whether the label was hidden explicitly, so the answer is right even while the tile
    // itself is not on screen.
    return ui->lb_verdict->isHidden() ? QString() : ui->lb_verdict->text();
}

void StationTile::show_slot(const StationSlot &slot, const StationTexts &texts, const LanguageTexts &panel_texts)
{
    ui->lb_place->setText(slot.place);
    ui->lb_port->setText(slot.port);
    ui->lb_port->setVisible(!compact && slot.port != slot.place);
    show_box(slot, texts, panel_texts);
    show_end(slot, texts, panel_texts);
    name_for_readers(slot);
    setToolTip(compact ? folded_details(slot, texts) : QString());
}

void StationTile::set_compact(bool compact)
{
    if (compact == this->compact)
        return;
    this->compact = compact;
    for (QLabel *label : {ui->lb_place, ui->lb_verdict}) {
        label->setProperty("compact", compact);
        label->style()->unpolish(label);
        label->style()->polish(label);
    }
    // Wrapped, the first line of a reason may take four lines of a compact
    // tile in a larger font: 32 such tiles would no longer fit the screen.
    ui->lb_reason->setWordWrap(!compact);
    QSizePolicy policy = ui->lb_reason->sizePolicy();
    policy.setHorizontalPolicy(compact ? QSizePolicy::Ignored : QSizePolicy::Preferred);
    ui->lb_reason->setSizePolicy(policy);
    delete reason_cut;
    reason_cut = compact ? new ElidingLabels({ui->lb_reason}, this) : nullptr;
}

// A compact tile shows where the box is, its serial number, how far it is
// and PASS or FAIL with the first line of why; the rest is in its tip, in
// the order a roomy tile shows it.
QString StationTile::folded_details(const StationSlot &slot, const StationTexts &texts) const
{
    QStringList details;
    if (!full_reason.isEmpty())
        details << full_reason;
    if (slot.port != slot.place)
        details << slot.port;
    if (slot.has_box()) {
        details << ui->lb_model->text() << ui->lb_own_version->text();
        if (!slot.units_before.isEmpty())
            details << ui->lb_versions->text();
    }
    if (!ui->lb_hint->text().isEmpty())
        details << ui->lb_hint->text();
    if (slot.has_box())
        details << texts.text(QStringLiteral("station_serial")).arg(slot.serial);
    return details.join(QLatin1Char('\n'));
}

// What a person would read aloud: where the box is, and how it stands
// ("USB 1-1.3, /dev/ttyUSB2: FAIL, the box did not come back").
void StationTile::name_for_readers(const StationSlot &slot)
{
    QString where = slot.place;
    if (slot.port != slot.place)
        where += QStringLiteral(", ") + slot.port;
    QString state = ui->lb_verdict->isHidden() ? ui->lb_stage->text() : ui->lb_verdict->text();
    // Takes the first line only: show_end() puts the code and stage on a second line, which is
    // left out of the spoken name.
    const QString reason = ui->lb_reason->text().section(QLatin1Char('\n'), 0, 0);
    if (slot.state == StationSlot::kFailed && !reason.isEmpty())
        state += QStringLiteral(", ") + reason;
    setAccessibleName(where + QStringLiteral(": ") + state);
    setAccessibleDescription(ui->lb_hint->text());
    // The stage text is empty once a box has passed or failed, so the bar then takes the verdict
    // as its name.
    ui->pb_progress->setAccessibleName(ui->lb_stage->text().isEmpty() ? ui->lb_verdict->text() : ui->lb_stage->text());
}

void StationTile::show_box(const StationSlot &slot, const StationTexts &texts, const LanguageTexts &panel_texts)
{
    const bool box = slot.has_box();
    // The serial number alone on a compact tile: its caption would leave no room for it.
    ui->lb_serial->setText(!box ? QString()
                           : compact ? slot.serial
                                     : texts.text(QStringLiteral("station_serial")).arg(slot.serial));
    ui->lb_model->setText(box ? texts.text(QStringLiteral("station_model")).arg(slot.model) : QString());
    ui->lb_serial->setVisible(box);
    ui->lb_model->setVisible(box && !compact);
    show_versions(slot, panel_texts);
    QString stage;
    switch (slot.state) {
    case StationSlot::kWaiting:
        stage = slot.refusal.is_refused() ? texts.refusal_text(slot.refusal) : texts.text(QStringLiteral("station_waiting"));
        break;
    case StationSlot::kReady:
        stage = texts.text(QStringLiteral("station_ready"));
        break;
    case StationSlot::kRunning:
        stage = texts.stage_text(slot.stage.isEmpty() ? QStringLiteral("preparing") : slot.stage);
        break;
    case StationSlot::kPassed:
    case StationSlot::kFailed:
        break;
    }
    ui->lb_stage->setText(stage);
    ui->lb_stage->setVisible(!stage.isEmpty());
    const bool running = slot.state == StationSlot::kRunning;
    ui->pb_progress->setVisible(running || slot.state == StationSlot::kPassed);
    ui->pb_progress->setValue(slot.state == StationSlot::kPassed ? 1000 : slot.progress);
    const bool timed = running || slot.state == StationSlot::kPassed || slot.state == StationSlot::kFailed;
    ui->lb_seconds->setText(timed ? texts.text(QStringLiteral("station_seconds")).arg(slot.seconds()) : QString());
}

// The same words as the panel's: the box's own version under the panel's
// caption, and its case unit before and after, every unit in the tip.
void StationTile::show_versions(const StationSlot &slot, const LanguageTexts &panel_texts)
{
    const bool box = slot.has_box();
    const VersionWords versions(panel_texts);
    ui->lb_own_version->setVisible(box && !compact);
    ui->lb_versions->setVisible(box && !compact && !slot.units_before.isEmpty());
    ui->lb_own_version->setText(box ? panel_texts.pan_left_lb_device_version + QLatin1Char(' ')
                                          + VersionWords::own_version(slot.own_version)
                                    : QString());
    ui->lb_own_version->setToolTip(box ? versions.own_version_hint() : QString());
    ui->lb_versions->setText(box ? versions.case_unit(slot.units_before, slot.units_after) : QString());
    ui->lb_versions->setToolTip(box ? versions.all_units(slot.units_before, slot.units_after) : QString());
}

void StationTile::show_end(const StationSlot &slot, const StationTexts &texts, const LanguageTexts &panel_texts)
{
    const bool passed = slot.state == StationSlot::kPassed;
    const bool failed = slot.state == StationSlot::kFailed;
    ui->lb_verdict->setVisible(passed || failed);
    ui->lb_verdict->setText(passed ? texts.text(QStringLiteral("station_pass"))
                                   : failed ? texts.text(QStringLiteral("station_fail")) : QString());
    // Styled again only when the verdict changes: a tile is shown anew every second.
    const QString verdict = passed ? QStringLiteral("pass") : failed ? QStringLiteral("fail") : QString();
    if (ui->lb_verdict->property("verdict").toString() != verdict) {
        ui->lb_verdict->setProperty("verdict", verdict);
        ui->lb_verdict->style()->unpolish(ui->lb_verdict);
        ui->lb_verdict->style()->polish(ui->lb_verdict);
    }

    QString reason;
    QString hint;
    if (failed) {
        const StationWording words = StationWording::of(slot.outcome, panel_texts, texts);
        reason = words.reason + QLatin1Char('\n')
                 + texts.text(QStringLiteral("station_code"))
                       .arg(slot.outcome.value(QStringLiteral("code")).toVariant().toString(), words.stage);
        hint = words.next_step;
    }
    full_reason = reason;
    ui->lb_reason->setText(compact ? reason.section(QLatin1Char('\n'), 0, 0) : reason);
    ui->lb_reason->setVisible(failed);
    ui->lb_hint->setText(hint);
    ui->lb_hint->setVisible(!compact && !hint.isEmpty());
    ui->btn_retry->setText(texts.text(QStringLiteral("station_retry")));
    ui->btn_retry->setVisible(failed);
}
