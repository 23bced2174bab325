// The Win32 calls a console program may make, in one header.
#pragma once

#include "win32/console.h"
#include "win32/event_log.h"
#include "win32/files.h"
#include "win32/global_memory.h"
#include "win32/handles.h"
#include "win32/last_error.h"
#include "win32/messages.h"
#include "win32/modules.h"
#include "win32/priority.h"
#include "win32/registry.h"
#include "win32/security.h"
#include "win32/synch.h"
#include "win32/system_info.h"
#include "win32/timing.h"
#include "win32/volumes.h"
#include "win32/wide_text.h"
