/*
 * Defines the single VolData record and resets it between runs.
 */
#include "VolData.h"

#include <cstring>

VOL_DATA VolData;

void ClearVolData() {
  std::memset(&VolData, 0, sizeof VolData);
  VolData.hVolume = INVALID_HANDLE_VALUE;
}
