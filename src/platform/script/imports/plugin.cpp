/*
 * Runs two full passes over the plug-ins, so binding starts only once every Declare has returned.
 */
#include "platform/script/imports/plugin.h"

#include "platform/script/engine.h"

namespace quorvix::script {

void installPlugins(ScriptEngine& engine, const std::vector<ScriptPlugin*>& plugins) {
  for (ScriptPlugin* p : plugins) p->Declare(engine.Declarations());
  for (ScriptPlugin* p : plugins) p->Bind(engine.Routines());
}

}  // namespace quorvix::script
