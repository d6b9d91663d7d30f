/*
 * Raises EDatabaseError, putting the component's name before the message when there is a component
 * with a name.
 */
#include "platform/db/fields.h"
#include "platform/rtl/sysutils/format.h"

namespace quorvix {

void DatabaseError(std::string_view message, const TComponent* component) {
  if (component && !component->Name().empty())
    throw EDatabaseError(Format("%s: %s", {component->Name(), message}));
  throw EDatabaseError(std::string(message));
}

}  // namespace quorvix
