#ifndef EXITSTATUS_H
#define EXITSTATUS_H

// What k7q2tool's exit status tells a calling script. Only kSuccess means the
// job was done (for an upgrade: the units report the packed versions).
namespace ExitStatus {

constexpr int kSuccess = 0;
constexpr int kFailed = 1;        // the job ran and failed; stderr names the stage and code
constexpr int kBadUsage = 2;      // the command line was not understood; nothing was done
constexpr int kNoBox = 3;         // no box answered on any port
constexpr int kNoSettings = 4;    // ini/K7Q2A_upgrader.ini or its language is missing, or the upgrade
                                  // configuration cannot be used (empty, keys or images missing);
                                  // no box was asked
constexpr int kPortRefused = 5;   // a port is held by another program or may not be opened by this user,
                                  // and no box answered elsewhere; stderr names the port and the remedy

}

#endif
