// SPDX-License-Identifier: MIT
#ifndef ZENTIRO_SETTINGKEYS_H
#define ZENTIRO_SETTINGKEYS_H

#include "settings/setting.h"

#include <QString>

// Every setting the program keeps. The names are those of existing users'
// files and must stay as they are.
namespace SettingKeys {
// The target states (see StateRules, whose defaults these are).
inline constexpr Setting<int> downAfter{"alerts/downAfter", 3, 1, 100};
inline constexpr Setting<int> upAfter{"alerts/upAfter", 1, 1, 100};
inline constexpr Setting<int> lossPercent{"alerts/lossPercent", 10, 1, 100};
// 0 leaves the latency out of the degraded state.
inline constexpr Setting<int> latencyThresholdMs{"alerts/latencyThresholdMs", 0, 0, 10000};
inline constexpr Setting<int> latencyRun{"alerts/latencyRun", 3, 1, 100};

inline constexpr Setting<bool> notify{"alerts/notify", true};
inline constexpr Setting<bool> degradedAlerts{"alerts/degradedAlerts", false};
inline constexpr Setting<bool> sound{"alerts/sound", false};
// A route trace toward each target as it goes down; off, no traffic beyond the probes.
inline constexpr Setting<bool> traceOutages{"alerts/traceOutages", false};

inline constexpr Setting<bool> logEnabled{"log/enabled", false};
inline const Setting<QString> logFolder{"log/folder", QString()};
// Every result, not only the changes of state.
inline constexpr Setting<bool> logResults{"log/results", false};

// The sample store: off unless chosen, raw samples kept this many days.
inline constexpr Setting<bool> storeEnabled{"store/enabled", false};
inline const Setting<QString> storeFolder{"store/folder", QString()};
inline constexpr Setting<int> storeRawDays{"store/rawDays", 14, 1, 3650};

inline constexpr Setting<bool> minimiseToTray{"window/minimiseToTray", false};

// The Prometheus endpoint; an empty address is the loopback default.
inline constexpr Setting<bool> metricsEnabled{"metrics/enabled", false};
inline const Setting<QString> metricsListen{"metrics/listen", QString()};

// "启动时打开上次的目标列表": open the list last opened or saved.
inline constexpr Setting<bool> openLastList{"lists/openLastList", false};
inline const Setting<QString> lastList{"lists/lastList", QString()};
} // namespace SettingKeys

#endif // ZENTIRO_SETTINGKEYS_H
