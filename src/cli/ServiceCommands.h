// The command numbers that travel between Varnholt and the service in a
// data block's header, and the sizes of their payloads.
#pragma once

#include "wintypes.h"

// Handshake answers to a held block.
inline constexpr DWORD CMD_ACKNOWLEDGE = 8950;
inline constexpr DWORD CMD_REFUSE = 8951;

// Varnholt to the service.
inline constexpr DWORD CMD_CONNECT = 8597;
inline constexpr DWORD CMD_START_JOB = 8112;
inline constexpr DWORD CMD_STOP_JOB = 8638;
inline constexpr DWORD CMD_DISCONNECT_BEGIN = 8626;
inline constexpr DWORD CMD_DISCONNECT = 8602;

// The service to Varnholt.
inline constexpr DWORD CMD_JOB_ACCEPTED = 8113;
inline constexpr DWORD CMD_ENGINE_FAILED_START = 8114;
inline constexpr DWORD CMD_ENGINE_FAILED = 8708;
inline constexpr DWORD CMD_HEARTBEAT = 8300;
inline constexpr DWORD CMD_VOLUME_IN_USE = 8607;
inline constexpr DWORD CMD_VOLUME_NOT_WRITABLE = 8608;
inline constexpr DWORD CMD_READY = 8634;
inline constexpr DWORD CMD_JOB_ENDED = 8703;

// Connect and disconnect payload: the client's class text at byte 104 and
// the computer's name at byte 210, both wide and terminated.
inline constexpr DWORD CONNECT_PAYLOAD_BYTES = 730;
inline constexpr DWORD CONNECT_CLASS_OFFSET = 104;
inline constexpr DWORD CONNECT_COMPUTER_OFFSET = 210;
// Job payload: "\\.\X:\" and, for a boot-time job, "-BO"; the drive letter
// is the wide character at byte 8.
inline constexpr DWORD JOB_PAYLOAD_BYTES = 104;
inline constexpr DWORD JOB_DRIVE_OFFSET = 8;
