/*
 * Checks the shape of every function in a module and gathers the problems as diagnostics, going on
 * after each one. Each function gets its own validator, which first indexes the blocks' parameter
 * counts by id; the entry, jump target and merge checks all look blocks up there. Blocks are then
 * taken in stored order, the instructions of each before its terminator. All validators append to
 * one shared list, so the problems come out in module order.
 */
#include "ir/validate.h"

#include <unordered_map>

#include "ir/diag.h"
#include "support/overloaded.h"

namespace zerlinth::ir {
namespace {

using zerlinth::diag::Diagnostic;

// Keeps references to the module, the function and the output list, so it must not outlive them.
class FunctionValidator {
 public:
  FunctionValidator(const IrModule& module, const IrFunction& function, std::vector<Diagnostic>& out)
      : module_(module), function_(function), out_(out) {
    // Filled before any check runs, because a jump may lead to a block stored later. If two blocks
    // share an id, `emplace` keeps the count of the first.
    for (const IrBlock& block : function.blocks) param_counts_.emplace(block.id, block.params.size());
  }

  void run() {
    if (!param_counts_.contains(function_.entry)) out_.push_back(diag::block_has_no_terminator(function_.span));
    for (const IrBlock& block : function_.blocks) {
      for (const Instr& instr : block.instrs) {
        check_operands(instr);
        check_root(instr);
      }
      check_terminator(block);
    }
  }

 private:
  void check_operands(const Instr& instr) {
    OperandCount count = instr.opcode.operand_count();
    std::size_t n = instr.operands.size();
    // An empty `max` leaves the count open above: with a `min` of 2 and no `max`, five operands
    // pass and one is reported.
    if (n < count.min || (count.max && n > *count.max)) {
      out_.push_back(diag::operand_count_mismatch(instr.span, instr.opcode.debug(), count.min, n));
    }
  }

  // A map or list operation that names a field names one of the module's, of its kind. One
  // that names none is left to the back end, which refuses it.
  void check_root(const Instr& instr) {
    const StorageRoot* root = instr.opcode.root();
    if (root == nullptr || !root->field) return;
    // Has to come before the field is read below: in a module with 3 fields, index 3 is reported
    // here and never used.
    if (root->field->index >= module_.fields.size()) {
      out_.push_back(diag::storage_root_mismatch(instr.span, instr.opcode.debug(), "the module does not have"));
      return;
    }
    const types::Ty& ty = module_.fields[root->field->index].ty;
    const Opcode::Kind kind = instr.opcode.kind();
    // Any other opcode with a root is held to be a list operation, so a new map opcode has to be
    // added here.
    const bool is_map_op = kind == Opcode::MapGet || kind == Opcode::MapSet || kind == Opcode::MapDelete;
    const bool fits = is_map_op ? ty.is<types::Ty::Map>() : ty.is<types::Ty::List>();
    // A field of unknown type passes for both kinds.
    if (!fits && !ty.is_unknown()) {
      out_.push_back(diag::storage_root_mismatch(instr.span, instr.opcode.debug(), is_map_op ? "is not a map" : "is not a list"));
    }
  }

  // An unknown target is reported as expecting no arguments, whatever was passed.
  void check_target(const IrBlock& from, BlockId target, const std::vector<Value>& args) {
    auto found = param_counts_.find(target);
    std::size_t expected = found == param_counts_.end() ? 0 : found->second;
    // The lookup is tested as well as the count, since an unknown target given no arguments would
    // otherwise compare 0 with 0 and pass.
    if (found == param_counts_.end() || expected != args.size()) {
      out_.push_back(diag::block_argument_mismatch(from.span, expected, args.size()));
    }
  }

  void check_terminator(const IrBlock& block) {
    // There is no catch-all case, so a new terminator kind does not compile until it is handled
    // here.
    std::visit(Overloaded{
                   [&](const Terminator::Jump& t) { check_target(block, t.target, t.args); },
                   [&](const Terminator::Branch& t) {
                     check_target(block, t.then_block, t.then_args);
                     check_target(block, t.else_block, t.else_args);
                   },
                   [&](const Terminator::FheBranch& t) {
                     check_target(block, t.then_block, t.then_args);
                     check_target(block, t.else_block, t.else_args);
                     // Only the existence of the merge block is checked; its parameter count is
                     // not compared with anything.
                     if (!param_counts_.contains(t.merge)) out_.push_back(diag::unknown_merge_block(block.span));
                   },
                   [](const Terminator::Return&) {},
                   [](const Terminator::RevertWith&) {},
                   [](const Terminator::Unreachable&) {},
               },
               block.terminator.node);
  }

  const IrModule& module_;
  const IrFunction& function_;
  std::vector<Diagnostic>& out_;
  std::unordered_map<BlockId, std::size_t> param_counts_;
};

}  // namespace

std::vector<Diagnostic> validate(const IrModule& module) {
  std::vector<Diagnostic> out;
  for (const IrFunction& function : module.functions) FunctionValidator(module, function, out).run();
  return out;
}

}  // namespace zerlinth::ir
