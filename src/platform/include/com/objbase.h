// The COM vocabulary a program includes: identifiers, statuses, the
// interfaces it uses and the library calls.
#pragma once

#include "com/combase.h"
#include "com/comerror.h"
#include "com/guiddef.h"
#include "com/objidl.h"
#include "com/unknwn.h"
