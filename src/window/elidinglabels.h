#ifndef ELIDINGLABELS_H
#define ELIDINGLABELS_H

#include <QList>
#include <QObject>

class QLabel;

// Single-line value labels: a text longer than its label (a box's own
// version text may be) is drawn cut short with an ellipsis and shown whole
// as a tool tip.
class ElidingLabels : public QObject
{
    Q_OBJECT

public:
    ElidingLabels(const QList<QLabel *> &labels, QObject *parent);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

#endif
