#ifndef ENGINERESULTS_H
#define ENGINERESULTS_H

#include <QMetaType>
#include <type_traits>

// The answers of the engine and its phases. Their numbers are what an
// operator reads after a failure text, what the log and the JSON `code`
// fields carry: every value stays as it is.

// Results of a run or a transfer: 0, or -k where k picks the operator's text.
enum class EngineResult {
    kSucceeded = 0,
    kConfigurationUnreadable = -1,
    kPackageNotBuilt = -2,
    kBoxTimedOut = -3,
    kNoPort = -4,
    kChipTypeRefused = -5,
    kFileNameSizeRefused = -6,
    // Missing, unreadable, empty, or 16 MiB and more: refused before
    // anything is sent.
    kFileRefused = -7,
    kImageMissing = -8,
    kStoredPackageNotBurnt = -10,
};

// Results of following the box through its own upgrade.
enum class FollowResult { kSucceeded = 0, kTimedOut = 1, kFailed = 2 };

// Process types: which configuration is packed and which stretch of the
// 0..1000 progress scale the transfer fills.
enum class ProcessType {
    kSpecialFirstStage = 1,   // a box that cannot report its status gets new firmware first
    kSpecialSecondStage = 2,  // the normal upgrade after that first stage
    kNormalUpgrade = 3,
};

// Results of choosing a process type.
enum class ProcessTypeSetting { kSet = 0, kConfigurationMissing = 1, kUnknownType = 2 };

// Whether the box answers the status question.
enum class StatusSupport { kSupported = 0, kUnsupported = 1 };

// What a progress report is about: the transfer, the box's own upgrade, or
// the box's failure (the value is then its status code). It travels as
// itself, across threads too; whoever shows a report words it.
enum class BurnStage { kTransferring, kUpgrading, kUpgradeFailed };
Q_DECLARE_METATYPE(BurnStage)

// The number an answer is shown, logged and stored as.
template <typename Answer>
constexpr int code_of(Answer answer)
{
    static_assert(std::is_enum<Answer>::value, "only the engine's answers have a code");
    return static_cast<int>(answer);
}

#endif
