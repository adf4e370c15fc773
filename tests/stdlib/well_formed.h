#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include "ir/module.h"
#include "ir/validate.h"
#include "support/overloaded.h"

namespace zerlinth::stdlib::testing {

// What the validator reports over the whole module, plus what the functions from position
// `first` on (the synthesized ones) must also get right: every operand and terminator value is
// defined in its function, every reverted error and emitted event is declared, and no block is
// left `Unreachable`. One line per problem; empty when sound.
inline std::vector<std::string> problems_of(const ir::IrModule& module, std::size_t first) {
  std::vector<std::string> out;
  for (const auto& d : ir::validate(module)) out.push_back(d.message);
  auto has_error = [&](const std::string& name) {
    for (const auto& error : module.errors) {
      if (error.name == name) return true;
    }
    return false;
  };
  auto has_event = [&](const std::string& name) {
    for (const auto& event : module.events) {
      if (event.name == name) return true;
    }
    return false;
  };
  for (std::size_t i = first; i < module.functions.size(); ++i) {
    const ir::IrFunction& function = module.functions[i];
    std::unordered_set<ir::Value> defined;
    for (const auto& [value, info] : function.values) defined.insert(value);
    auto need = [&](ir::Value value) {
      if (!defined.contains(value)) out.push_back(function.name.name + ": undefined " + ir::to_string(value));
    };
    for (const ir::IrBlock& block : function.blocks) {
      for (const ir::Instr& instr : block.instrs) {
        for (ir::Value operand : instr.operands) need(operand);
        if (const auto* event = instr.opcode.event(); event && !has_event(event->name)) {
          out.push_back(function.name.name + ": undeclared event " + event->name);
        }
      }
      std::visit(Overloaded{
                     [&](const ir::Terminator::Jump& t) { for (ir::Value v : t.args) need(v); },
                     [&](const ir::Terminator::Branch& t) { need(t.cond); },
                     [&](const ir::Terminator::FheBranch& t) { need(t.cond); },
                     [&](const ir::Terminator::Return& t) { if (t.value) need(*t.value); },
                     [&](const ir::Terminator::RevertWith& t) {
                       if (!has_error(t.error)) out.push_back(function.name.name + ": undeclared error " + t.error);
                     },
                     [&](const ir::Terminator::Unreachable&) {
                       out.push_back(function.name.name + ": block " + ir::to_string(block.id) + " left unreachable");
                     },
                 },
                 block.terminator.node);
    }
  }
  return out;
}

}  // namespace zerlinth::stdlib::testing
