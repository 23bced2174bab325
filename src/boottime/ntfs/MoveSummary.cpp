// The summary at the end of a run: how many objects of each category the
// move engine moved, with labels that line the counts up in one column.
#include "NtfsMessages.h"
#include "ProgressDisplay.h"
#include "StringTable.h"

namespace {

constexpr size_t kLabelText = 65;
constexpr WCHAR kDots[] = u"...........................................................";  // 59

// "Fragmented Uncompressed Files Moved: ......" cut to its column.
void BuildLabel(LONG lCategory, WCHAR* cLabel) {
  cLabel[0] = 0;
  const LONG lKind = lCategory & kMovedKindMask;
  if (lKind == kMovedDirectory || lKind == kMovedFile) {
    wcscat(cLabel, GetString((lCategory & kMovedFragmented) != 0 ? MSG_SUMMARY_FRAGMENTED : MSG_SUMMARY_CONTIGUOUS));
    wcscat(cLabel, GetString((lCategory & kMovedCompressed) != 0 ? MSG_SUMMARY_COMPRESSED : MSG_SUMMARY_UNCOMPRESSED));
    wcscat(cLabel, GetString(lKind == kMovedDirectory ? MSG_SUMMARY_DIRECTORIES : MSG_SUMMARY_FILES));
  } else if (lKind == kMovedAttributes) {
    wcscat(cLabel, GetString(MSG_SUMMARY_ATTRIBUTES));
  } else if (lKind == kMovedDataExtent) {
    wcscat(cLabel, GetString(MSG_SUMMARY_DATA_EXTENTS));
  }
  wcscat(cLabel, GetString(MSG_SUMMARY_MOVED));
  wcscat(cLabel, kDots);
  cLabel[kLabelText] = 0;
}

}  // namespace

void ShowMoveSummary() {
  for (size_t i = 0; i < kFileStats; ++i) {
    if (glFileStats[i] == 0) continue;
    WCHAR cLabel[128];
    BuildLabel(static_cast<LONG>(i), cLabel);
    swprintf(cOutline, u"%s %8ld\n", cLabel, glFileStats[i]);
    ShowDiag(cOutline);
  }
  ShowDiag(GetString(MSG_PROCESSING_COMPLETED));
}
