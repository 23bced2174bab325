// The report of a failed COM call: one information event in the
// application event log under the source "Varnholt", when the product's
// logging settings exist.
#pragma once

#include "com/objbase.h"

void ReportComFailure(LPCWSTR pwszCall, HRESULT hr, REFCLSID rclsid);
