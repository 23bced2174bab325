// Structures and constants of the native system interface, written from
// their documented meaning.
#pragma once

#include "ntfile.h"
#include "ntstatus.h"
#include "wintypes.h"

// A counted string whose characters number Length / 2, so "AB" has Length 4; MaximumLength gives
// the buffer's size and is at least Length.
struct UNICODE_STRING {
  USHORT Length;         // bytes, without a terminator
  USHORT MaximumLength;  // bytes
  PWSTR Buffer;
};
using PUNICODE_STRING = UNICODE_STRING*;
using PCUNICODE_STRING = const UNICODE_STRING*;
// The longest text a UNICODE_STRING counts: its 16-bit length in bytes, even.
constexpr USHORT UNICODE_STRING_MAX_BYTES = 65534;
// The same limit in characters: 65534 bytes / 2 bytes per WCHAR = 32767.
constexpr ULONG UNICODE_STRING_MAX_CHARS = 32767;

// The 8-bit counterpart of UNICODE_STRING, where Length and MaximumLength count bytes that are
// also characters.
struct ANSI_STRING {
  USHORT Length;
  USHORT MaximumLength;
  PSTR Buffer;
};
using PANSI_STRING = ANSI_STRING*;
using PCANSI_STRING = const ANSI_STRING*;

// Attribute flags are ORed, as in OBJ_CASE_INSENSITIVE | OBJ_OPENIF, and
// InitializeObjectAttributes stores them in Attributes.
inline constexpr ULONG OBJ_CASE_INSENSITIVE = 0x40;
// A create call opens the object of that name when one exists.
inline constexpr ULONG OBJ_OPENIF = 0x80;

struct OBJECT_ATTRIBUTES {
  ULONG Length;
  HANDLE RootDirectory;
  PUNICODE_STRING ObjectName;
  ULONG Attributes;
  PVOID SecurityDescriptor;
  PVOID SecurityQualityOfService;
};
using POBJECT_ATTRIBUTES = OBJECT_ATTRIBUTES*;

// Sets every field, so a record on the stack needs nothing more. SecurityQualityOfService is
// always null. The name is stored as a pointer, so the UNICODE_STRING and its buffer must live as
// long as the record is used.
inline void InitializeObjectAttributes(OBJECT_ATTRIBUTES* attributes, PUNICODE_STRING name, ULONG flags,
                                       HANDLE root, PVOID security) {
  attributes->Length = sizeof(OBJECT_ATTRIBUTES);
  attributes->RootDirectory = root;
  attributes->ObjectName = name;
  attributes->Attributes = flags;
  attributes->SecurityDescriptor = security;
  attributes->SecurityQualityOfService = nullptr;
}

// Status and Pointer share storage. Information carries the call's count or result, such as the
// bytes moved or, after NtCreateFile, one of the FILE_OPENED-style values of ntfile.h.
struct IO_STATUS_BLOCK {
  union {
    NTSTATUS Status;
    PVOID Pointer;
  };
  ULONG_PTR Information;
};
using PIO_STATUS_BLOCK = IO_STATUS_BLOCK*;
using PIO_APC_ROUTINE = void (*)(PVOID ApcContext, PIO_STATUS_BLOCK IoStatusBlock, ULONG Reserved);

struct CURDIR {
  UNICODE_STRING DosPath;
  HANDLE Handle;
};

// Process parameters. Until normalised, the string buffers hold offsets from
// the start of this record rather than addresses.
inline constexpr ULONG RTL_USER_PROC_PARAMS_NORMALIZED = 0x1;

// A reader checks RTL_USER_PROC_PARAMS_NORMALIZED in Flags, or calls RtlNormalizeProcessParams,
// before using DllPath, ImagePathName, CommandLine or CurrentDirectory as addresses.
struct RTL_USER_PROCESS_PARAMETERS {
  ULONG MaximumLength;
  ULONG Length;
  ULONG Flags;
  ULONG DebugFlags;
  HANDLE ConsoleHandle;
  ULONG ConsoleFlags;
  HANDLE StandardInput;
  HANDLE StandardOutput;
  HANDLE StandardError;
  CURDIR CurrentDirectory;
  UNICODE_STRING DllPath;
  UNICODE_STRING ImagePathName;
  UNICODE_STRING CommandLine;
  PWSTR Environment;  // terminated strings, ended by an empty one
};
using PRTL_USER_PROCESS_PARAMETERS = RTL_USER_PROCESS_PARAMETERS*;

// ProcessHeap is the HeapHandle that RtlAllocateHeap, RtlFreeHeap and RtlSizeHeap take.
struct PEB {
  BOOLEAN InheritedAddressSpace;
  BOOLEAN ReadImageFileExecOptions;
  BOOLEAN BeingDebugged;
  BOOLEAN Spare;
  HANDLE Mutant;
  PVOID ImageBaseAddress;
  PVOID LoaderData;
  PRTL_USER_PROCESS_PARAMETERS ProcessParameters;
  PVOID SubSystemData;
  PVOID ProcessHeap;
};
using PPEB = PEB*;

struct CLIENT_ID {
  HANDLE UniqueProcess;
  HANDLE UniqueThread;
};

// NtCurrentTeb returns this record, and ProcessEnvironmentBlock leads from a thread to its
// process's PEB.
struct TEB {
  PVOID ExceptionList;
  PVOID StackBase;
  PVOID StackLimit;
  PVOID SubSystemTib;
  PVOID FiberData;
  PVOID ArbitraryUserPointer;
  TEB* Self;
  PVOID EnvironmentPointer;
  CLIENT_ID ClientId;
  PVOID ActiveRpcHandle;
  PVOID ThreadLocalStoragePointer;
  PPEB ProcessEnvironmentBlock;
  ULONG LastErrorValue;
  NTSTATUS LastStatusValue;
};
using PTEB = TEB*;

enum KEY_VALUE_INFORMATION_CLASS {
  KeyValueBasicInformation = 0,
  KeyValueFullInformation = 1,
  KeyValuePartialInformation = 2,
};

struct KEY_VALUE_PARTIAL_INFORMATION {
  ULONG TitleIndex;
  ULONG Type;
  ULONG DataLength;
  UCHAR Data[1];
};
// The bytes before Data are three ULONGs, 12 in all, whereas sizeof also counts Data[1] and
// padding; a 4-byte value needs a buffer of 12 + 4 = 16 bytes.
inline constexpr ULONG KEY_VALUE_PARTIAL_INFORMATION_HEADER = 12;

enum EVENT_TYPE { NotificationEvent = 0, SynchronizationEvent = 1 };
enum WAIT_TYPE { WaitAll = 0, WaitAny = 1 };
enum SHUTDOWN_ACTION { ShutdownNoReboot = 0, ShutdownReboot = 1, ShutdownPowerOff = 2 };

using EXECUTION_STATE = ULONG;
inline constexpr EXECUTION_STATE ES_SYSTEM_REQUIRED = 0x1;
inline constexpr EXECUTION_STATE ES_DISPLAY_REQUIRED = 0x2;
inline constexpr EXECUTION_STATE ES_CONTINUOUS = 0x80000000u;

inline constexpr ULONG SE_SHUTDOWN_PRIVILEGE = 19;

inline constexpr ULONG HEAP_ZERO_MEMORY = 0x8;

enum FS_INFORMATION_CLASS {
  FileFsVolumeInformation = 1,
  FileFsSizeInformation = 3,
  FileFsDeviceInformation = 4,
  FileFsAttributeInformation = 5,
};

// The pseudo-handle of the calling process.
inline HANDLE NtCurrentProcess() { return INVALID_HANDLE_VALUE; }
