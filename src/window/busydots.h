#ifndef BUSYDOTS_H
#define BUSYDOTS_H

#include <QObject>
#include <QTimer>

class LanguageTexts;
class QLabel;

// The dots that run behind the two texts saying the tool is busy (upgrading,
// refreshing), one more every half second up to three; any other text of
// the label is left alone.
class BusyDots : public QObject
{
    Q_OBJECT

public:
    static constexpr int kEveryMsec = 500;
    static constexpr int kMostDots = 3;

    BusyDots(QLabel *label, const LanguageTexts &texts, QObject *parent = nullptr);

private:
    void turn();

    QLabel *label;
    const LanguageTexts &texts;
    QTimer timer;
    int dots = 0;
};

#endif
