// A scenario program and its define file made together, for the tools: each
// holds the other (the program asks the define file for macros and system
// texts; the define file adds its aliases to the program's table and writes
// to its compile log).
#pragma once

#include "script/define_file.h"
#include "script/scenario_program.h"

struct ScriptObjects {
  explicit ScriptObjects(GameApp& app) : program(app, define), define(program) {}
  ScenarioProgram program;
  DefineFile define;
};
