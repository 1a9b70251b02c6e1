/*
 * Tests the folders that the configuration and the settings file can lead to, before anything is
 * packed from them. Each folder key is tried alone and then, if it has a pair table, with the text
 * of every unit code; the first one outside the set ends the check with a verdict naming the
 * setting.
 */
#include "process/imageplaces.h"

#include "firmware/setpath.h"
#include "utilities/configs.h"

namespace {

// The configuration's folder keys and the pair table each is joined with,
// as UpgradeCommand joins them; -1: none.
struct FolderKey
{
    const char *key;
    int table;
};

// RTX_PATH stands twice because it is joined with two tables. The table values also index
// kPairGroups, so the order there must match them.
const FolderKey kFolderKeys[] = {
    {"TXAPP_PATH", Configs::kPairTx},     {"TX2APP_PATH", Configs::kPairTx},    {"RXAPP_PATH", Configs::kPairRx},
    {"BOXAPP_PATH", Configs::kPairBox},   {"RTX_PATH", Configs::kPairTxRtx},    {"RTX_PATH", Configs::kPairRxRtx},
    {"LOGO_PATH", -1},                    {"RTX_BOOT_PATH", -1},
};

// The settings file's group of each pair table, for naming the setting.
const char *const kPairGroups[] = {"sn_pair_tx", "sn_pair_rx", "sn_pair_box", "TX_RTX", "RX_RTX"};

// A unit code is a quint8, so 0 to 255 covers them all.
constexpr int kCodes = 256;

SetVerdict outside(const QString &set_folder, const QString &setting, const QString &text)
{
    SetVerdict verdict;
    verdict.code = SetVerdict::kOutside;
    verdict.setting = setting;
    verdict.detail = QStringLiteral("the setting %1 (\"%2\") leads out of the firmware set %3; nothing was packed")
                         .arg(setting, text, set_folder);
    return verdict;
}

// A folder that is the set's own folder or below it.
bool stays_inside(const SetPath &set, const QString &set_folder, const QString &tail)
{
    return tail.isEmpty() || !set.inside(set_folder + QLatin1Char('/') + tail).isEmpty();
}

}

SetVerdict ImagePlaces::check(const QString &set_folder) const
{
    const SetPath set(set_folder);
    for (const FolderKey &folder : kFolderKeys) {
        const QString key = QLatin1String(folder.key);
        const QString base = value(key);
        if (!stays_inside(set, set_folder, base))
            return outside(set_folder, QStringLiteral("%1 of the upgrade configuration").arg(key), base);
        // A table of -1 ends the loop before its first pass, so it never reaches pair() or
        // kPairGroups.
        for (int code = 0; folder.table >= 0 && code < kCodes; ++code) {
            const QString text = pair(quint8(code), folder.table);
            // The text is appended without a separator, so the joined path is what counts: "tx"
            // and "a" give "txa".
            if (!text.isEmpty() && !stays_inside(set, set_folder, base + text))
                return outside(set_folder, QStringLiteral("[%1] %2").arg(QLatin1String(kPairGroups[folder.table])).arg(code),
                               text);
        }
    }
    SetVerdict fine;
    fine.code = SetVerdict::kSigned;
    return fine;
}
