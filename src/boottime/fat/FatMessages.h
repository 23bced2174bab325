// The numbers of the FAT program's catalogue (OffFatStrings.cpp) that its
// code looks texts up by. The runtime's own numbers are in RuntimeMessages.h.
#pragma once

#include "RuntimeMessages.h"

// The banner.
inline constexpr ULONG MSG_BANNER_TITLE = 1;
inline constexpr ULONG MSG_BANNER_COPYRIGHT = 2;

// The notices that ESC stops a run (the confirmation's texts are the runtime's).
inline constexpr ULONG MSG_ESC_STOPS_RUN = 40;
inline constexpr ULONG MSG_STOP_WAITS_FOR_CURRENT_FILE = 41;

// The paging files.
inline constexpr ULONG MSG_PAGING_FILE_FOUND = 73;
inline constexpr ULONG MSG_PLACEMENT_SPACE_SHORT = 74;
inline constexpr ULONG MSG_PLACEMENT_NOT_PERFORMED = 75;
inline constexpr ULONG MSG_CANNOT_OPEN_PAGING_FILE = 76;
inline constexpr ULONG MSG_CANNOT_HANDLE_PAGING_FILE = 77;
inline constexpr ULONG MSG_PAGING_FILE_REBUILD_FAILED = 80;
inline constexpr ULONG MSG_MORE_THAN_ONE_PAGING_FILE = 116;

// Why a run is refused or ends early.
inline constexpr ULONG MSG_COULD_NOT_DELETE_MARKER = 79;
inline constexpr ULONG MSG_WRONG_SYSTEM_VERSION = 81;
inline constexpr ULONG MSG_LOG_ON_TARGET_VOLUME = 82;
inline constexpr ULONG MSG_CANNOT_OPEN_LOG_FILE = 83;
inline constexpr ULONG MSG_BAD_LOG_FILE_NAME = 151;
inline constexpr ULONG MSG_ARGUMENTS_NOT_UNDERSTOOD = 152;
inline constexpr ULONG MSG_INITIALIZATION_FAILED = 185;
inline constexpr ULONG MSG_TWELVE_BIT_FAT = 186;
inline constexpr ULONG MSG_NO_VOLUME_GIVEN = 195;

// The volume data table: a title with the drive letter, a rule, then one line a figure.
inline constexpr ULONG MSG_VOLUME_DATA_TITLE = 172;
inline constexpr ULONG MSG_VOLUME_DATA_RULE = 173;
inline constexpr ULONG MSG_DATA_TOTAL_SECTORS = 174;
inline constexpr ULONG MSG_DATA_BYTES_PER_SECTOR = 175;
inline constexpr ULONG MSG_DATA_BYTES_PER_CLUSTER = 176;
inline constexpr ULONG MSG_DATA_SECTORS_PER_CLUSTER = 177;
inline constexpr ULONG MSG_DATA_TOTAL_CLUSTERS = 178;
inline constexpr ULONG MSG_DATA_BITMAP_SIZE = 179;

// The options echo: the line each option word adds, and the conflicts.
inline constexpr ULONG MSG_ECHO_NOMOVE = 117;
inline constexpr ULONG MSG_ECHO_DFRGBOOT = 121;
inline constexpr ULONG MSG_ECHO_WHO = 123;
inline constexpr ULONG MSG_DIRS_CONFLICT = 128;
inline constexpr ULONG MSG_ECHO_DIRS_SKIPPED = 129;
inline constexpr ULONG MSG_ECHO_DIRS_TO_FREE_SPACE = 130;
inline constexpr ULONG MSG_ECHO_DIRS_TO_LCN_ZERO = 132;
inline constexpr ULONG MSG_ECHO_PAUSING = 133;
inline constexpr ULONG MSG_ECHO_FILES_FULL = 134;
inline constexpr ULONG MSG_FILES_CONFLICT = 135;
inline constexpr ULONG MSG_ECHO_FILES_NONE = 136;
inline constexpr ULONG MSG_ECHO_PAGE_KEEP = 138;
inline constexpr ULONG MSG_PAGE_CONFLICT = 139;
inline constexpr ULONG MSG_ECHO_PAGE_REBUILD = 140;
inline constexpr ULONG MSG_ECHO_PAGE_MINIMIZE = 141;
inline constexpr ULONG MSG_ECHO_PAGE_PLACE = 142;
inline constexpr ULONG MSG_ECHO_PAGING_FILE_ZONE = 148;
inline constexpr ULONG MSG_PAGING_FILE_ZONE_CONFLICT = 149;
inline constexpr ULONG MSG_ECHO_KEYBOARD_IGNORED = 150;
inline constexpr ULONG MSG_ECHO_LOG_FILE = 153;
inline constexpr ULONG MSG_ECHO_LOG_LEVEL = 154;
inline constexpr ULONG MSG_ECHO_DIRS_TO_FRONT = 182;
inline constexpr ULONG MSG_ECHO_DIRS_TO_MIDDLE = 183;
inline constexpr ULONG MSG_ECHO_VERBOSE = 212;

// The stages: titles, progress and closing lines, the summary.
inline constexpr ULONG MSG_STAGE_GATHERING = 19;
inline constexpr ULONG MSG_STAGE_BAND_PASS = 25;
inline constexpr ULONG MSG_STAGE_GAP_PASS = 26;
inline constexpr ULONG MSG_STAGE_CONTIGUOUS_ONLY_PASS = 28;
inline constexpr ULONG MSG_STAGE_LATER_BAND_PASS = 29;
inline constexpr ULONG MSG_STAGE_PAGING_FILE_MINIMIZATION = 30;
inline constexpr ULONG MSG_STAGE_PAGING_FILE_PLACEMENT = 32;
inline constexpr ULONG MSG_STAGE_FOLDER_CONSOLIDATION = 180;
inline constexpr ULONG MSG_STAGE_CLEARING_TARGET = 181;
inline constexpr ULONG MSG_STAGE_UNNAMED = 213;
inline constexpr ULONG MSG_LOCATED_FILES = 86;
inline constexpr ULONG MSG_NO_FILES_FOUND = 89;
inline constexpr ULONG MSG_NO_ROOM_FOR_FOLDERS = 187;
inline constexpr ULONG MSG_FOLDER_NEED = 188;
inline constexpr ULONG MSG_TARGET_AREA = 95;
inline constexpr ULONG MSG_MOVED_FROM_TARGET = 94;
inline constexpr ULONG MSG_MOVED_FOLDER_TREES_TO_TARGET = 189;
inline constexpr ULONG MSG_MOVED_FOLDERS_TO_FREE_SPACE = 190;
inline constexpr ULONG MSG_MOVED_DURING_CONSOLIDATION = 99;
inline constexpr ULONG MSG_MOVED_DURING_GAP_ADJUSTMENT = 101;
inline constexpr ULONG MSG_MOVED_DURING_PASS = 102;
inline constexpr ULONG MSG_MOVED_DURING_PAGING_FILE_MINIMIZATION = 115;
inline constexpr ULONG MSG_SUMMARY_EXTREMELY_HUGE = 52;
inline constexpr ULONG MSG_SUMMARY_HUGE = 53;
inline constexpr ULONG MSG_SUMMARY_LARGE = 54;
inline constexpr ULONG MSG_SUMMARY_FRAGMENTED = 55;
inline constexpr ULONG MSG_SUMMARY_CONTIGUOUS = 56;
inline constexpr ULONG MSG_SUMMARY_COMPRESSED = 57;
inline constexpr ULONG MSG_SUMMARY_UNCOMPRESSED = 58;
inline constexpr ULONG MSG_SUMMARY_FILES = 59;
inline constexpr ULONG MSG_SUMMARY_FOLDERS = 60;
inline constexpr ULONG MSG_SUMMARY_MOVED = 63;
inline constexpr ULONG MSG_PROCESSING_COMPLETED = 64;

// The paging file during the stages.
inline constexpr ULONG MSG_PLACEMENT_NOT_COMPUTABLE = 67;
inline constexpr ULONG MSG_PAGING_FILE_PLACED = 68;
inline constexpr ULONG MSG_PAGING_FILE_AREA_NOT_CLEAR = 69;
inline constexpr ULONG MSG_PAGING_FILE_NOT_FRAGMENTED = 88;
inline constexpr ULONG MSG_NO_RUN_FOR_PAGING_FILE = 92;
inline constexpr ULONG MSG_PAGING_FILE_CONTIGUOUS = 106;
inline constexpr ULONG MSG_PAGING_FILE_NOT_LOCATED = 184;
inline constexpr ULONG MSG_PAGING_FILE_NOT_MOVED = 191;

// The move engine's progress line: its two formats and the words it is filled with.
inline constexpr ULONG MSG_MOVE_ZUDOZEZENTING = 155;
inline constexpr ULONG MSG_MOVE_MOVING = 156;
inline constexpr ULONG MSG_MOVE_FOLDER = 157;
inline constexpr ULONG MSG_MOVE_DATA = 158;
inline constexpr ULONG MSG_MOVE_COMPRESSED = 159;
inline constexpr ULONG MSG_MOVE_NOT_COMPRESSED = 160;
inline constexpr ULONG MSG_MOVE_LINE_VERBOSE = 193;
inline constexpr ULONG MSG_MOVE_LINE = 194;
