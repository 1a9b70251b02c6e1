/*
 * Gives each verdict code its fixed word. The switch has no default, so a compiler can warn when a
 * code is added without a word; a value outside the enumeration yields an empty string.
 */
#include "firmware/setverdict.h"

QString SetVerdict::code_name() const
{
    switch (code) {
    case kSigned: return QStringLiteral("signed");
    case kUncheckedAllowed: return QStringLiteral("unchecked");
    case kUnsigned: return QStringLiteral("unsigned");
    case kUntrusted: return QStringLiteral("untrusted");
    case kAltered: return QStringLiteral("altered");
    case kModelMismatch: return QStringLiteral("model-mismatch");
    case kOutside: return QStringLiteral("outside");
    case kRevoked: return QStringLiteral("revoked");
    case kExpired: return QStringLiteral("expired");
    case kRollback: return QStringLiteral("rollback");
    }
    return QString();
}
