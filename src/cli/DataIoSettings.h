// The data exchange's settings from the registry key of the product's user
// settings; a missing key or value leaves the default.
#pragma once

#include "wintypes.h"

struct DataIoSettings {
  BOOL bVerificationEnable = TRUE;  // read back every held block before acknowledging it
  DWORD dwDataRetryDefault = 2;     // attempts of a send that fails
};

DataIoSettings ReadDataIoSettings();

// The product's settings key, below the local machine.
inline constexpr const WCHAR* USER_SETTINGS_KEY = u"SOFTWARE\\Brackmoor\\Varnholt\\UserSettings";
