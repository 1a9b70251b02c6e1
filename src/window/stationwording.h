#ifndef STATIONWORDING_H
#define STATIONWORDING_H

#include <QJsonObject>
#include <QString>

class LanguageTexts;
class StationTexts;

// How a station tile words a failed attempt for its operator, from the codes
// of its record line (stage, code, whether the port failed): the same
// headline and next step the single-box panel gives, and the stage in
// words, all in the chosen language. The record's own English reason is
// data for the report and is never shown here.
struct StationWording
{
    QString reason;
    QString stage;
    QString next_step;

    static StationWording of(const QJsonObject &outcome, const LanguageTexts &panel_texts, const StationTexts &texts);
};

#endif
