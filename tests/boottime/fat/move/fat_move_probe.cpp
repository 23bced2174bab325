// A native program that makes one move of the FAT move engine on drive C:,
// so that the machine's fault plan can stop it at any volume write:
//
//   fat_move_probe PATH [--below] [--clusters N] [--to LCN:COUNT[,LCN:COUNT]...] [--verbose]
//
// PATH names the file or directory as the walk delivers it ("/DIR/FILE");
// the native command line splits at blanks, so a "?" in it stands for one.
// A directory moves with its whole tree; with --below it stays and only the
// trees below it move. The cluster count is the file's, or the tree's size,
// unless --clusters gives it. The destination is the records --to lists, or
// else the last free area of the volume's bitmap that holds the clusters.
// Reports are shown on the screen. Exit status: 0 moved, 1 not moved,
// 2 wrong command line.
#include <cstring>

#include "FastFat2.h"
#include "FatDirEntries.h"
#include "FatMove.h"
#include "FatRunOptions.h"
#include "offfat.h"

namespace program {
namespace {

constexpr ULONG kMostRecords = 8;

struct ProbeWords {
  WCHAR cPath[kFatNameText] = {};
  bool bBelow = false;
  LONGLONG llClusters = 0;
  ULONG ulRecords = 0;
  EXTENT_LIST destination[kMostRecords] = {};
};

bool ParseNumber(const char*& text, LONGLONG* pValue) {
  LONGLONG value = 0;
  const char* start = text;
  for (; *text >= '0' && *text <= '9'; ++text) value = value * 10 + (*text - '0');
  *pValue = value;
  return text != start;
}

bool ParseRecords(const char* text, ProbeWords* pWords) {
  while (*text != 0) {
    if (pWords->ulRecords == kMostRecords) return false;
    EXTENT_LIST& record = pWords->destination[pWords->ulRecords++];
    if (!ParseNumber(text, &record.StartingLcn) || *text++ != ':' || !ParseNumber(text, &record.ClusterCount)) {
      return false;
    }
    if (*text == ',') ++text;
  }
  return pWords->ulRecords > 0;
}

bool ParseWords(int argc, char* argv[], ProbeWords* pWords) {
  if (argc < 2 || std::strlen(argv[1]) >= kFatNameText - 3) return false;
  swprintf(pWords->cPath, u"C:");
  for (size_t i = 0; argv[1][i] != 0; ++i) {
    const char c = argv[1][i];
    pWords->cPath[i + 2] = c == '/' ? u'\\' : c == '?' ? u' ' : static_cast<WCHAR>(c);
  }
  for (int i = 2; i < argc; ++i) {
    const char* pValue = i + 1 < argc ? argv[i + 1] : "";
    if (std::strcmp(argv[i], "--below") == 0) {
      pWords->bBelow = true;
    } else if (std::strcmp(argv[i], "--verbose") == 0) {
      bVerbose = TRUE;
    } else if (std::strcmp(argv[i], "--clusters") == 0 && ParseNumber(pValue, &pWords->llClusters) && *pValue == 0) {
      ++i;
    } else if (std::strcmp(argv[i], "--to") == 0 && ParseRecords(pValue, pWords)) {
      ++i;
    } else {
      return false;
    }
  }
  return true;
}

// Walks the volume to the object named; it becomes the current file.
BOOL FindObject(const WCHAR* pPath, LONGLONG* pParentChain) {
  for (;;) {
    if (!NextFatFile()) return FALSE;
    if (VolData.cFileName[0] == 0) return FALSE;
    if (_wcsicmp(VolData.cFileName, pPath) == 0) break;
  }
  *pParentChain = llParentChain;
  const LONGLONG llStart = VolData.StartingLcn;
  const BOOL bDirectory = VolData.bDirectory;
  ReleaseFatWalk();
  VolData.StartingLcn = llStart;
  VolData.bDirectory = bDirectory;
  return GetExtentListManuallyFat();
}

LONGLONG LastFreeArea(LONGLONG n) {
  if (!ManualGetVolumeBitmap()) return -1;
  const BYTE* pBits = static_cast<const VOLUME_BITMAP_BUFFER*>(GlobalLock(VolData.hVolumeBitmap))->Buffer;
  LONGLONG run = 0;
  LONGLONG found = -1;
  for (LONGLONG lcn = VolData.TotalClusters - 1; lcn >= 0 && found < 0; --lcn) {
    run = (pBits[lcn >> 3] >> (lcn & 7)) & 1 ? 0 : run + 1;
    if (run == n) found = lcn;
  }
  GlobalUnlock(VolData.hVolumeBitmap);
  return found;
}

BOOL MoveObject(ProbeWords& words) {
  LONGLONG llParentChain = kNoChain;
  if (!FindObject(words.cPath, &llParentChain)) {
    BRprintf(u"no such file\n");
    return FALSE;
  }
  const WCHAR* pName = wcsrchr(words.cPath, u'\\') + 1;
  if (words.bBelow) {
    llParentChain = VolData.StartingLcn;
    pName = u".";
  }
  LONGLONG llClusters = words.llClusters;
  if (llClusters == 0) {
    llClusters = VolData.bDirectory ? GetFatDirSizeWithChildren(pName, llParentChain) : VolData.NumberOfClusters;
  }
  if (words.ulRecords == 0) {
    words.destination[0].StartingLcn = LastFreeArea(llClusters);
    words.destination[0].ClusterCount = llClusters;
    words.ulRecords = 1;
    if (words.destination[0].StartingLcn < 0) return FALSE;
  }
  return FatMoveFile(pName, llClusters, llParentChain, words.ulRecords, words.destination);
}

}  // namespace

int main(int argc, char* argv[], char*[]) {
  ProbeWords words;
  if (!ParseWords(argc, argv, &words)) {
    BRprintf(u"usage: fat_move_probe PATH [--below] [--clusters N] [--to LCN:COUNT[,LCN:COUNT]...] [--verbose]\n");
    return 2;
  }
  bScreenLog = TRUE;  // reports on the screen: there is no log file
  const BOOL moved = Initialize(u"C:") && InitializeDefrag() && MoveObject(words);
  OffLineExit();
  BRprintf(moved ? u"\nmoved\n" : u"\nnot moved\n");
  return moved ? 0 : 1;
}

}  // namespace program
