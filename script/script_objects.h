// A scenario program and its define file made together, for the tools: each
// holds the other (the program asks the define file for macros and system
// texts; the define file adds its aliases to the program's table and writes
// to its compile log). The machine's records and host are idle here.
#pragma once

#include <memory>

#include "runtime/input_state.h"
#include "runtime/save_slots.h"
#include "runtime/system_data.h"
#include "script/define_file.h"
#include "script/scenario_program.h"
#include "script/vm_host.h"

struct ScriptObjects {
  explicit ScriptObjects(GameApp& app)
      : input(app), program(app, define, system, *saves, input, host), define(program) {}
  SystemData system;
  std::unique_ptr<SaveSlots> saves = std::make_unique<SaveSlots>();
  InputState input;
  VmHost host;
  ScenarioProgram program;
  DefineFile define;
};
