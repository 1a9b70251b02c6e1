#ifndef UNITVERSIONS_H
#define UNITVERSIONS_H

#include <QString>
#include <QtGlobal>

// The box reports a unit's version as four bytes, one per component, and the
// second byte carries the unit's serial-number code rather than a version
// digit. These turn such bytes, and the builder's version numbers, into the
// numbers the upgrade decisions compare.
namespace UnitVersions {

constexpr int kVersionBytes = 4;

// Each byte as a signed number in lower-case hex, joined ("1a" for 1, 10).
QString hex_text(const quint8 *bytes);
// Each byte as a signed number in decimal, joined ("1265" for 1, 2, 6, 5).
QString decimal_text(const quint8 *bytes);
// The text without its second character, the place of the serial-number code.
QString without_sn(const QString &text);
// A text read as a decimal integer; anything else (a hex letter) reads as 0.
int to_number(const QString &text);
// The first, third and fourth byte in decimal, joined and read as a number:
// a unit's version with its serial-number code left out.
int number_without_sn(const quint8 *bytes);

}

#endif
