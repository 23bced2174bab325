// The numbers of the product's texts that Varnholt shows (GetVHString).
#pragma once

#include "wintypes.h"

inline constexpr UINT IDS_CTRL_C_STOPPING = 149;
inline constexpr UINT IDS_JOB_ENDED = 157;
inline constexpr UINT IDS_START_FAILED = 519;
inline constexpr UINT IDS_VOLUME_NOT_HANDLED = 692;
inline constexpr UINT IDS_VOLUME_NOT_WRITABLE = 693;
inline constexpr UINT IDS_VOLUME_IN_USE = 716;
inline constexpr UINT IDS_CONNECT_FAILED = 719;
inline constexpr UINT IDS_NOT_ADMINISTRATOR = 732;
inline constexpr UINT IDS_ALREADY_RUNNING = 745;
inline constexpr UINT IDS_BANNER = 988;
inline constexpr UINT IDS_CTRL_C_ENGINE_STARTING = 989;
inline constexpr UINT IDS_USAGE = 990;
inline constexpr UINT IDS_UNSUPPORTED_SYSTEM = 991;
inline constexpr UINT IDS_BOOT_TIME_NEEDS_XP = 992;
inline constexpr UINT IDS_NOT_A_DRIVE = 993;
inline constexpr UINT IDS_REQUESTING_JOB = 994;
inline constexpr UINT IDS_JOB_REQUEST_FAILED = 995;
inline constexpr UINT IDS_JOB_ACCEPTED = 996;
inline constexpr UINT IDS_STOP_ACCEPTED = 997;
inline constexpr UINT IDS_STOP_FAILED = 998;
inline constexpr UINT IDS_CONNECTING = 999;
inline constexpr UINT IDS_UNKNOWN_OPTION = 1000;
inline constexpr UINT IDS_JOB_STOPPED = 1001;
