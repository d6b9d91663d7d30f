#pragma once
// Errors of the XML engine. EOleException carries the engine's own message for
// a call it refuses (an XPath expression that does not compile, a schema that
// cannot be loaded, a node operation that is not allowed), as the automation
// error of the platform's XML objects did.

#include "platform/rtl/exception.h"

namespace quorvix {

QUORVIX_EXCEPTION(EOleException, Exception);

}  // namespace quorvix
