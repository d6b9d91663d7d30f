#pragma once
// The library's small functions and utility classes, one header per concern;
// this header includes them all.

#include "utils/zelAppFolder.h"
#include "utils/zelCriptografia.h"
#include "utils/zelEscUn.h"
#include "utils/zelFileReaders.h"
#include "utils/zelNetworkDrive.h"
#include "utils/zelTextUtils.h"
#include "utils/zelUtilClasses.h"
