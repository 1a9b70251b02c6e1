#include "window/elidinglabels.h"

#include <QEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QTextDocument>
#include <QToolTip>

namespace {

QString elided_text(const QLabel *label)
{
    return label->fontMetrics().elidedText(label->text(), Qt::ElideRight, label->contentsRect().width());
}

}

ElidingLabels::ElidingLabels(const QList<QLabel *> &labels, QObject *parent)
    : QObject(parent)
{
    for (QLabel *label : labels)
        label->installEventFilter(this);
}

bool ElidingLabels::eventFilter(QObject *watched, QEvent *event)
{
    // Cutting a text short measures it: only the two events that need it do.
    const bool drawn = event->type() == QEvent::Paint;
    if (!drawn && event->type() != QEvent::ToolTip)
        return false;
    auto *label = qobject_cast<QLabel *>(watched);
    if (!label)
        return false;
    const QString shown = elided_text(label);
    if (shown == label->text())
        return false;
    if (drawn) {
        QPainter painter(label);
        label->style()->drawItemText(&painter, label->contentsRect(), int(label->alignment()), label->palette(),
                                     label->isEnabled(), shown, label->foregroundRole());
        return true;
    }
    // A tool tip takes anything that looks like markup as markup: the
    // label's text is plain, so it is handed over as such. A tip of the
    // label's own follows the whole text.
    const QString own_tip = label->toolTip();
    const QString tip = own_tip.isEmpty() ? label->text() : label->text() + QStringLiteral("\n\n") + own_tip;
    QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), Qt::convertFromPlainText(tip, Qt::WhiteSpaceNoWrap),
                       label);
    return true;
}
