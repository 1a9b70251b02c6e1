#include "window/busydots.h"

#include "core/languagetexts.h"

#include <QLabel>

namespace {

const QString kDot = QStringLiteral("●");

// A busy text with the dots added so far, if any. A text that only contains
// it, as a result text of some language may, is not animated.
bool is_busy_text(const QString &text, const QString &base)
{
    if (base.isEmpty() || !text.startsWith(base))
        return false;
    const QString dots = text.mid(base.size());
    return dots.size() <= BusyDots::kMostDots && dots.count(kDot) == dots.size();
}

}

BusyDots::BusyDots(QLabel *label, const LanguageTexts &texts, QObject *parent)
    : QObject(parent), label(label), texts(texts)
{
    connect(&timer, &QTimer::timeout, this, &BusyDots::turn);
    timer.start(kEveryMsec);
}

void BusyDots::turn()
{
    for (const QString &base : {texts.op_msg_burning, texts.op_msg_refreshing}) {
        if (!is_busy_text(label->text(), base))
            continue;
        dots = dots >= kMostDots ? 0 : dots + 1;
        label->setText(base + kDot.repeated(dots));
        break;
    }
}
