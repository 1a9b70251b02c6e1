#ifndef VERSIONWORDS_H
#define VERSIONWORDS_H

#include <QJsonObject>
#include <QString>

class LanguageTexts;

// A box's versions put in words the same way wherever they are shown: the
// version it reports for itself, and its units' versions before and after a
// run, so that the panel and a station's tile never tell two stories.
class VersionWords
{
public:
    explicit VersionWords(const LanguageTexts &texts) : texts(texts) {}

    // The box's own version text with its second component shown as 0, the
    // way the box's firmware line is presented to operators.
    static QString own_version(const QString &reported);
    // What the own version is, for a tooltip or a screen reader.
    QString own_version_hint() const;
    // "Case unit: V1.3.0.6 → V1.3.0.7"; "…" stands for what is not read yet.
    QString case_unit(const QJsonObject &before, const QJsonObject &after) const;
    // Every unit the box reported, a line each, before and after.
    QString all_units(const QJsonObject &before, const QJsonObject &after) const;

private:
    const LanguageTexts &texts;
};

#endif
