#ifndef PROTOCOL_H
#define PROTOCOL_H

#include <QtGlobal>

// The byte-level vocabulary shared by the tool and the box: frame markers,
// sizes, command bytes and time limits of the link. Everything that builds or
// reads frames takes its numbers from here.
namespace Protocol {

// A frame is: start byte, second start byte, command, length, payload, XOR.
constexpr quint8 kHostStartByte = 0xAA;  // frames the tool sends
constexpr quint8 kBoxStartByte = 0xBB;   // frames the box sends
constexpr quint8 kSecondStartByte = 0xDD;
constexpr int kFrameHeaderSize = 4;      // start bytes, command, length
constexpr int kFrameOverhead = kFrameHeaderSize + 1;  // header and checksum

// A length byte of 0xCC does not count bytes: it marks a long frame that
// carries one firmware packet. Sent long frames hold the chip type and the
// packet number in front of the packet, so they are two bytes longer than
// the long frames the box sends.
constexpr quint8 kLongFrameMarker = 0xCC;
constexpr int kPacketDataSize = 1024;
constexpr int kLongFramePayloadSent = kPacketDataSize + 2;
constexpr int kLongFramePayloadReceived = kPacketDataSize;
constexpr int kLongFrameSizeSent = kLongFramePayloadSent + kFrameOverhead;

enum Command : quint8 {
    kCmdChipType = 0xA1,
    kCmdFileNameSize = 0xA2,
    kCmdDataPacket = 0xA3,
    kCmdReserved = 0xA4,  // accepted from the box, never sent by the tool
    kCmdSnCode = 0xA5,
    kCmdVersion = 0xB1,
    kCmdStoredPackage = 0xF0,
    kCmdBurnStored = 0xF1,
    kCmdStatus = 0xF2,
};

// The only command bytes the decoder takes from the box; any other byte in
// the command position means it is not looking at a frame.
constexpr bool is_accepted_reply_command(quint8 cmd)
{
    switch (cmd) {
    case kCmdChipType:
    case kCmdFileNameSize:
    case kCmdDataPacket:
    case kCmdReserved:
    case kCmdSnCode:
    case kCmdVersion:
    case kCmdStoredPackage:
    case kCmdBurnStored:
    case kCmdStatus:
        return true;
    default:
        return false;
    }
}

// Leads the payloads of 0xA1, 0xA2 and 0xA3.
constexpr quint8 kChipType = 0x35;

// The 0xA2 frame carries the size of the file to come in three bytes, so
// a streamed file holds at most this many bytes (16 MiB less one).
constexpr qint64 kMaxFileSize = 0xFFFFFF;

// 0xA2 carries the chip type, the file name, a NUL, then the file's size in
// four bytes, highest first; the tool always sends the highest as 0, since
// the size fits three (kMaxFileSize). Its length byte counts the name and
// these six bytes, and must not read as the long-frame marker.
constexpr int kNameSizeFrameOverhead = 6;
constexpr int kNameSizeSizeBytes = 4;
constexpr int kMaxFileNameBytes = 255 - kNameSizeFrameOverhead;

// The box's one-byte answer to 0xA1, 0xA2 and 0xF1.
constexpr quint8 kAcknowledged = 0x00;
constexpr quint8 kNoPackageHeld = 0x01;  // 0xF1 on a box that holds no package

// 0xF0 answers with the number of items of the package the box holds, then
// the versions of its five units, four digits each.
constexpr int kStoredPackageReplyBytes = 21;
enum StoredPackageOffset {
    kStoredItemCount = 0,
    kStoredTx1Version = 1,
    kStoredTx2Version = 5,
    kStoredRxVersion = 9,
    kStoredBoxVersion = 13,
    kStoredRtxVersion = 17,
};

// 0xF2 asks with this one byte; the box answers with its status code, then
// the percentage of its own upgrade.
constexpr quint8 kStatusRequestPayload = 0x01;
constexpr int kStatusCodeByte = 0;
constexpr int kStatusPercentByte = 1;

// Status codes the box answers 0xF2 with, and the one that stands for a box
// that did not answer at all.
namespace BoxStatus {
constexpr int kReady = 0;              // nothing under way: ready for what comes next
constexpr int kWaiting = 1;            // its own upgrade has not begun yet
constexpr int kLastBeforeRunning = 2;  // every code above this one tells of an upgrade begun
constexpr int kUpgrading = 3;          // upgrading its units; the percentage rises
constexpr int kUpgradeDone = 19;       // its own upgrade ended well
constexpr int kNoAnswer = 20;          // no status reply came in time
}

// What a status code means to whoever follows the box's own upgrade.
enum class StatusClass : int {
    kWaiting = 1,    // not yet upgrading: keep watching
    kFailed = 2,     // the code is the box's failure code
    kUpgrading = 3,  // the percentage tells how far it got
};

namespace BoxStatus {
// The codes of an upgrade under way (kUpgradeDone ends it well) and the
// failure codes; every other code (0, 1, 2, 11, 18 and those no box should
// send) is watched on.
constexpr int kUpgradingCodes[] = {kUpgrading, 4, 5, 6, 12, 13, 14, kUpgradeDone};
constexpr int kFailedCodes[] = {7, 8, 9, 10, 15, 16, 17, kNoAnswer};
}

constexpr StatusClass status_class(int code)
{
    for (const int upgrading : BoxStatus::kUpgradingCodes) {
        if (code == upgrading)
            return StatusClass::kUpgrading;
    }
    for (const int failed : BoxStatus::kFailedCodes) {
        if (code == failed)
            return StatusClass::kFailed;
    }
    return StatusClass::kWaiting;
}

// Device queries: overall deadlines, and how often a query goes out again
// while the box keeps silent.
constexpr int kVersionQueryTimeoutMsec = 1000;
constexpr int kSnCodeQueryTimeoutMsec = 3000;
constexpr int kQueryResendEveryMsec = 200;

// A box firmware newer than this version (the digits of its version text)
// answers the serial-number code query.
constexpr int kSnQuerySinceVersion = 1065;

// The last packet of a file is filled up to its full size with this byte.
constexpr char kPaddingByte = char(0xFF);

// Time limits of an upgrade run: how long each reply may take, and how often
// the tool asks again. A reply is looked at as soon as its bytes arrive.
// The two header replies, then one acknowledgement per packet.
constexpr int kHeaderReplyTimeoutMsec = 2000;
constexpr int kHeaderResendEveryMsec = 400;
constexpr int kPacketAckTimeoutMsec = 4000;
// The order to burn the package the box already holds (0xF1).
constexpr int kBurnStoredTimeoutMsec = 5000;
// The stored-package query (0xF0).
constexpr int kStoredPackageQueryTimeoutMsec = 10000;
// Status queries (0xF2): one status now, following the box's own upgrade,
// and whether the box answers status queries at all.
constexpr int kStatusNowRequestEveryMsec = 300;
constexpr int kFollowTimeoutMsec = 480000;
constexpr int kFollowRequestEveryMsec = 500;
constexpr int kStatusSupportTimeoutMsec = 1000;
constexpr int kStatusSupportRequestEveryMsec = 50;
// The serial-number code record after the box's upgrade, asked again after
// a pause until it comes.
constexpr int kSuccessCheckTimeoutMsec = 30000;
constexpr int kSuccessCheckRetryPauseMsec = 1000;

}

#endif
