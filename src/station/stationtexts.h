#ifndef STATIONTEXTS_H
#define STATIONTEXTS_H

#include <QHash>
#include <QString>
#include <QStringList>

// The station window's texts in one language: the keys "station_..." of the
// settings file's group "language_<index>". A key the group lacks keeps its
// built-in English text, so a settings file from before the station still
// shows every tile in words. "%1", "%2" stand for numbers and names.
class PortRefusal;

class StationTexts
{
public:
    StationTexts();

    void load_language(int index);
    QString text(const QString &key) const;
    // Every key, for the checks that each language has them all.
    static QStringList keys();

    // The word of a worker's stage ("burning", "following-box", ...).
    QString stage_text(const QString &stage) const;
    // Why a port shows no box although one may be there, with what to do.
    QString refusal_text(const PortRefusal &refusal) const;

private:
    QHash<QString, QString> texts;
};

#endif
