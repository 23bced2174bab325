// The numbers of the NTFS program's catalogue (offstrings.cpp) that its code
// looks texts up by. The runtime's own numbers are in RuntimeMessages.h.
#pragma once

#include "RuntimeMessages.h"

// The banner.
inline constexpr ULONG MSG_BANNER_TITLE = 1;
// Each value selects one text of the catalogue by number, so changing a value changes which text
// is shown; the groups below are ordered by topic, not by number.
inline constexpr ULONG MSG_BANNER_COPYRIGHT = 2;

// The volume data table: a title with the drive letter, a rule, then one line a figure.
inline constexpr ULONG MSG_VOLUME_DATA_TITLE = 3;
inline constexpr ULONG MSG_VOLUME_DATA_RULE = 4;
// The figures take 5 to 18 in the order they are listed; 19 already begins the stage headers, so a
// new figure needs a number from outside this run.
inline constexpr ULONG MSG_DATA_BYTES_PER_SECTOR = 5;
inline constexpr ULONG MSG_DATA_BYTES_PER_CLUSTER = 6;
inline constexpr ULONG MSG_DATA_SECTORS_PER_CLUSTER = 7;
inline constexpr ULONG MSG_DATA_TOTAL_CLUSTERS = 8;
inline constexpr ULONG MSG_DATA_BYTES_PER_FILE_RECORD = 9;
inline constexpr ULONG MSG_DATA_BITMAP_START_LCN = 10;
inline constexpr ULONG MSG_DATA_BITMAP_EXTENTS = 11;
inline constexpr ULONG MSG_DATA_BITMAP_CLUSTERS = 12;
inline constexpr ULONG MSG_DATA_BITMAP_SIZE = 13;
inline constexpr ULONG MSG_DATA_TOTAL_FILE_RECORDS = 14;
inline constexpr ULONG MSG_DATA_MFT_START_LCN = 15;
inline constexpr ULONG MSG_DATA_MFT_ZONE_START = 16;
inline constexpr ULONG MSG_DATA_MFT_ZONE_END = 17;
inline constexpr ULONG MSG_DATA_MFT_START_OFFSET = 18;

// The notice that ESC stops a run (the confirmation's texts are the runtime's).
inline constexpr ULONG MSG_ESC_STOPS_RUN = 40;
// Numbers 42 to 54 are used by no name in this header.
inline constexpr ULONG MSG_STOP_WAITS_FOR_CURRENT_FILE = 41;

// The paging files.
inline constexpr ULONG MSG_PAGING_FILE_FOUND = 73;
inline constexpr ULONG MSG_PLACEMENT_SPACE_SHORT = 74;
inline constexpr ULONG MSG_PLACEMENT_NOT_PERFORMED = 75;
inline constexpr ULONG MSG_CANNOT_OPEN_PAGING_FILE = 76;
inline constexpr ULONG MSG_CANNOT_HANDLE_PAGING_FILE = 77;
// 80 belongs with the paging-file texts although its number falls inside the refusal block 78 to
// 85, and 116 stands far after the rest of the group.
inline constexpr ULONG MSG_PAGING_FILE_REBUILD_FAILED = 80;
inline constexpr ULONG MSG_MORE_THAN_ONE_PAGING_FILE = 116;

// Why a run is refused or ends early.
inline constexpr ULONG MSG_NTFS_VERSION_INCOMPATIBLE = 78;
inline constexpr ULONG MSG_COULD_NOT_DELETE_MARKER = 79;
inline constexpr ULONG MSG_WRONG_SYSTEM_VERSION = 81;
inline constexpr ULONG MSG_LOG_ON_TARGET_VOLUME = 82;
inline constexpr ULONG MSG_CANNOT_OPEN_LOG_FILE = 83;
inline constexpr ULONG MSG_INITIALIZATION_FAILED = 84;
inline constexpr ULONG MSG_CLUSTER_TOO_LARGE = 85;
// 151, 152, 167, 168 and 191 carry the refusal texts on outside the block 78 to 85.
inline constexpr ULONG MSG_BAD_LOG_FILE_NAME = 151;
inline constexpr ULONG MSG_ARGUMENTS_NOT_UNDERSTOOD = 152;
inline constexpr ULONG MSG_CHKDSK_SCHEDULED = 167;
inline constexpr ULONG MSG_VOLUME_DIRTY = 168;
inline constexpr ULONG MSG_NO_VOLUME_GIVEN = 191;

// The options echo: the line each option word adds, and the conflicts.
inline constexpr ULONG MSG_ECHO_NOMOVE = 117;
inline constexpr ULONG MSG_ECHO_MOVEALL = 118;
inline constexpr ULONG MSG_ECHO_MOVEATTR = 119;
inline constexpr ULONG MSG_ECHO_MOVEFILE = 120;
inline constexpr ULONG MSG_ECHO_DFRGBOOT = 121;
inline constexpr ULONG MSG_ECHO_WHO = 123;
inline constexpr ULONG MSG_ECHO_SHOWEH = 124;
inline constexpr ULONG MSG_ECHO_DIRS_TO_MFT_ZONE = 125;
inline constexpr ULONG MSG_ECHO_MFT_ZONE_NOT_WORKSPACE = 126;
inline constexpr ULONG MSG_ECHO_MFT_ZONE_WORKSPACE = 127;
inline constexpr ULONG MSG_DIRS_CONFLICT = 128;
inline constexpr ULONG MSG_ECHO_DIRS_SKIPPED = 129;
inline constexpr ULONG MSG_ECHO_DIRS_TO_FREE_SPACE = 130;
inline constexpr ULONG MSG_ECHO_DIRS_TO_MFT_MIRROR = 131;
inline constexpr ULONG MSG_ECHO_DIRS_TO_LCN_ZERO = 132;
inline constexpr ULONG MSG_ECHO_PAUSING = 133;
inline constexpr ULONG MSG_ECHO_FILES_FULL = 134;
inline constexpr ULONG MSG_FILES_CONFLICT = 135;
inline constexpr ULONG MSG_ECHO_FILES_NONE = 136;
inline constexpr ULONG MSG_ECHO_FILES_LIST = 137;
inline constexpr ULONG MSG_ECHO_PAGE_KEEP = 138;
inline constexpr ULONG MSG_PAGE_CONFLICT = 139;
inline constexpr ULONG MSG_ECHO_PAGE_REBUILD = 140;
inline constexpr ULONG MSG_ECHO_PAGE_MINIMIZE = 141;
inline constexpr ULONG MSG_ECHO_PAGE_PLACE = 142;
inline constexpr ULONG MSG_ECHO_MFT_MINIMIZE = 143;
inline constexpr ULONG MSG_MFT_CONFLICT = 144;
inline constexpr ULONG MSG_ECHO_MFT_NONE = 145;
inline constexpr ULONG MSG_ECHO_PAGING_FILE_FRN = 146;
inline constexpr ULONG MSG_PAGING_FILE_FRN_CONFLICT = 147;
inline constexpr ULONG MSG_ECHO_PAGING_FILE_ZONE = 148;
inline constexpr ULONG MSG_PAGING_FILE_ZONE_CONFLICT = 149;
inline constexpr ULONG MSG_ECHO_KEYBOARD_IGNORED = 150;
inline constexpr ULONG MSG_ECHO_LOG_FILE = 153;
inline constexpr ULONG MSG_ECHO_LOG_LEVEL = 154;

// Progress, the last-files report and the run summary.
inline constexpr ULONG MSG_STAGE_FILE_PLACEMENT = 31;
// 31 is a stage header kept with the report texts 86 and 87 rather than with the other stage
// headers.
inline constexpr ULONG MSG_LOCATED_FILES = 86;
inline constexpr ULONG MSG_LOCATED_FILES_AFTER_PREFIX = 87;
// The words of a summary label.
inline constexpr ULONG MSG_SUMMARY_FRAGMENTED = 55;
inline constexpr ULONG MSG_SUMMARY_CONTIGUOUS = 56;
inline constexpr ULONG MSG_SUMMARY_COMPRESSED = 57;
inline constexpr ULONG MSG_SUMMARY_UNCOMPRESSED = 58;
inline constexpr ULONG MSG_SUMMARY_FILES = 59;
inline constexpr ULONG MSG_SUMMARY_DIRECTORIES = 60;
inline constexpr ULONG MSG_SUMMARY_ATTRIBUTES = 61;
inline constexpr ULONG MSG_SUMMARY_DATA_EXTENTS = 62;
// Appended to every label, before the dots that pad it and the cut at 65 characters.
inline constexpr ULONG MSG_SUMMARY_MOVED = 63;
// ShowMoveSummary prints this once after the counts, even when every count is zero and no label
// line appears.
inline constexpr ULONG MSG_PROCESSING_COMPLETED = 64;
// The move engine's progress lines: the format of each entry point and the words it is filled with.
inline constexpr ULONG MSG_MOVE_ZUDOZEZENTING = 155;
inline constexpr ULONG MSG_MOVE_MOVING = 156;
inline constexpr ULONG MSG_MOVE_DIRECTORY = 157;
inline constexpr ULONG MSG_MOVE_DATA = 158;
inline constexpr ULONG MSG_MOVE_COMPRESSED = 159;
inline constexpr ULONG MSG_MOVE_NOT_COMPRESSED = 160;
inline constexpr ULONG MSG_MOVE_FILE_LINE = 161;
inline constexpr ULONG MSG_MOVE_ATTRIBUTES = 162;
inline constexpr ULONG MSG_MOVE_ATTRIBUTES_LINE = 163;
inline constexpr ULONG MSG_MOVE_EXTENT_LINE = 164;
inline constexpr ULONG MSG_MOVE_DATA_EXTENT = 165;
inline constexpr ULONG MSG_MOVE_FAILED = 166;

// The stages of the stage driver: headers, notes and closing lines.
inline constexpr ULONG MSG_STAGE_GATHERING = 19;
inline constexpr ULONG MSG_STAGE_SPECIFIC_FILES = 24;
inline constexpr ULONG MSG_STAGE_CONSOLIDATING_IN_16_ZONES = 25;
inline constexpr ULONG MSG_STAGE_CLOSING_GAPS = 26;
inline constexpr ULONG MSG_STAGE_CONSOLIDATING_IN_8_ZONES = 27;
inline constexpr ULONG MSG_STAGE_CONTIGUOUS_SPACE_ONLY = 28;
inline constexpr ULONG MSG_STAGE_CONSOLIDATING_AGAIN = 29;
inline constexpr ULONG MSG_STAGE_PAGING_FILE_FRAGMENTS = 30;
inline constexpr ULONG MSG_PAGING_FILE_NOT_FRAGMENTED = 88;
inline constexpr ULONG MSG_NO_FILES_FOUND = 89;
inline constexpr ULONG MSG_NO_ROOM_FOR_PAGING_FILE = 92;
inline constexpr ULONG MSG_FILES_SUBOPTIONS_CONFLICT = 98;
inline constexpr ULONG MSG_MOVED_DURING_CONSOLIDATION = 99;
inline constexpr ULONG MSG_NO_PAGING_FILE = 100;
inline constexpr ULONG MSG_MOVED_DURING_GAP_ADJUSTMENT = 101;
inline constexpr ULONG MSG_MOVED_DURING_PASS = 102;
inline constexpr ULONG MSG_PAGING_FILE_RECORD_UNREADABLE = 103;
inline constexpr ULONG MSG_PAGING_FILE_EXTENTS_UNREADABLE = 104;
inline constexpr ULONG MSG_PAGING_FILE_COMPRESSED = 105;
inline constexpr ULONG MSG_PAGING_FILE_CONTIGUOUS = 106;
inline constexpr ULONG MSG_MOVED_DURING_PAGING_FILE_MINIMIZATION = 115;

// The directory and attribute stages.
inline constexpr ULONG MSG_STAGE_DIRECTORIES_TO_FREE_RUN = 20;
inline constexpr ULONG MSG_STAGE_DIRECTORIES_TO_FRONT = 21;
inline constexpr ULONG MSG_STAGE_CLEARING_DIRECTORY_AREA = 22;
inline constexpr ULONG MSG_STAGE_DIRECTORIES_INTO_AREA = 23;
inline constexpr ULONG MSG_NEED_DIRECTORY_CLUSTERS = 90;
inline constexpr ULONG MSG_NO_ROOM_FOR_DIRECTORIES = 93;
inline constexpr ULONG MSG_MOVED_FROM_DIRECTORY_AREA = 94;
inline constexpr ULONG MSG_DIRECTORY_TARGET_AREA = 95;
inline constexpr ULONG MSG_MOVED_DIRECTORIES_TO_AREA = 96;
inline constexpr ULONG MSG_MOVED_ATTRIBUTES_TO_AREA = 97;

// The paging-file placement, MFT and metadata stages.
inline constexpr ULONG MSG_STAGE_PAGING_FILE_PLACEMENT = 32;
// PartialDefragMFT and ZudozeZetaData pass the stage number to swprintf with 33 and 34 as the
// format, so each of these texts takes that number as its one argument.
inline constexpr ULONG MSG_STAGE_MFT = 33;
inline constexpr ULONG MSG_STAGE_METADATA = 34;
inline constexpr ULONG MSG_PAGING_FILE_NOT_FOUND = 65;
inline constexpr ULONG MSG_PAGING_FILE_NOT_REGISTERED = 66;
inline constexpr ULONG MSG_PAGING_FILE_NO_PLACEMENT = 67;
inline constexpr ULONG MSG_PAGING_FILE_PLACED = 68;
inline constexpr ULONG MSG_PAGING_FILE_AREA_NOT_CLEAR = 69;
// Shown alone when record 0 has a single fragment; the MFT stage then returns without moving
// anything.
inline constexpr ULONG MSG_MFT_ALREADY_CONTIGUOUS = 70;
// Closing line with the fragment count read back from record 0 after the passes end.
inline constexpr ULONG MSG_MFT_FRAGMENTS = 71;
// Counts only the extents for which NTFSMoveExtent returned TRUE.
inline constexpr ULONG MSG_MFT_EXTENTS_MOVED = 72;
// 201 and 202 close the metadata stage with the counts of files and attributes moved; 202 is the
// closing line given TRUE as its last argument, as 72 is for the MFT stage.
inline constexpr ULONG MSG_METADATA_FILES_MOVED = 201;
inline constexpr ULONG MSG_METADATA_ATTRIBUTES_MOVED = 202;
