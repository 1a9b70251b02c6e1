#include "boxoutcome.h"

#include "devicereport.h"

#include <QJsonValue>

namespace {

QString seconds_text(double seconds)
{
    return QString::number(seconds, 'f', 1) + QStringLiteral(" s");
}

QJsonValue nullable(const QString &text)
{
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

}

ResultRecord BoxOutcome::record() const
{
    const DeviceInfo info = box.device_info();
    ResultRecord record;
    record.add(QStringLiteral("result"), verified ? QStringLiteral("verified") : QStringLiteral("failed"))
        .add(QStringLiteral("time"), ended.toOffsetFromUtc(ended.offsetFromUtc()).toString(Qt::ISODate))
        .add(QStringLiteral("port"), box.port)
        .add(QStringLiteral("device"), box.entry())
        .add(QStringLiteral("model"), DeviceReport::field_text(info.model, sizeof info.model))
        .add(QStringLiteral("version"), DeviceReport::field_text(info.version, sizeof info.version))
        .add(QStringLiteral("serial"), DeviceReport::field_text(info.serial, sizeof info.serial))
        .add(QStringLiteral("stage"), stage)
        .add(QStringLiteral("code"), code)
        .add(QStringLiteral("reason"), reason);
    if (!help.cause.isEmpty())
        record.add(QStringLiteral("cause"), help.cause);
    if (!help.port_error.isEmpty())
        record.add(QStringLiteral("port_error"), help.port_error);
    if (!help.hint.isEmpty())
        record.add(QStringLiteral("hint"), help.hint);
    record.add(QStringLiteral("fingerprint"), nullable(fingerprint))
        .add(QStringLiteral("package_sha256"), nullable(package_sha256));
    record.add(QStringLiteral("seconds"), qRound(seconds * 10) / 10.0)
        .add_record(QStringLiteral("before"), DeviceReport::units(box.sn_info()));
    if (after_sn_reply.isEmpty())
        record.add(QStringLiteral("after"), QJsonValue::Null);
    else
        record.add_record(QStringLiteral("after"), DeviceReport::units(record_from_bytes<SnCodeInfo>(after_sn_reply)));
    if (verified) {
        record.add_record(QStringLiteral("packed"), packed_versions)
            .add(QStringLiteral("package"), package_path)
            .add(QStringLiteral("message"), message);
    }
    return record;
}

QString BoxOutcome::line(const QJsonObject &outcome)
{
    const QString who = outcome.value(QStringLiteral("port")).toString() + QStringLiteral("  ")
                        + outcome.value(QStringLiteral("serial")).toString() + QStringLiteral("  ");
    const QString seconds = seconds_text(outcome.value(QStringLiteral("seconds")).toDouble());
    if (outcome.value(QStringLiteral("result")).toString() == QLatin1String("verified"))
        return who + QStringLiteral("verified in ") + seconds;
    // The code may be a number or a word, and going through QVariant gives text for both: 8 or
    // held.
    QString failure = QStringLiteral("failed at %1, code %2")
                          .arg(outcome.value(QStringLiteral("stage")).toString())
                          .arg(outcome.value(QStringLiteral("code")).toVariant().toString());
    // Line breaks and runs of spaces in the reason shrink to single spaces, which keeps the
    // failure on one line.
    const QString reason = outcome.value(QStringLiteral("reason")).toString().simplified();
    if (!reason.isEmpty())
        failure += QStringLiteral(": ") + reason;
    const QString port_error = outcome.value(QStringLiteral("port_error")).toString();
    if (!port_error.isEmpty())
        failure += QStringLiteral("; ") + port_error;
    // The time closes the first line, so the hint has to be added after it, on its own line.
    QString text = who + failure + QStringLiteral(" (") + seconds + QLatin1Char(')');
    const QString hint = outcome.value(QStringLiteral("hint")).toString();
    if (!hint.isEmpty())
        text += QStringLiteral("\nHint: ") + hint;
    return text;
}
