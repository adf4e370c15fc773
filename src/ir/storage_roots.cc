/*
 * Rewrites each instruction whose opcode carries a root payload so that it names the storage field
 * its container operand comes from, or no field when there is no single one. `RootFinder` first
 * indexes which instruction defines each value and which arguments flow into each block parameter;
 * `root_of` then walks those maps backwards from the operand. The finder's maps and cached answers
 * stay valid during the rewrite because only the root in an opcode changes, not its kind or
 * operands.
 */
#include "ir/storage_roots.h"

#include <optional>
#include <unordered_map>
#include <vector>

#include "ir/opcode_table.h"
#include "support/overloaded.h"

namespace zerlinth::ir {
namespace {

// The fields the containers reachable from one value come from: none yet, one field, or no
// single field (two fields, or a value not from storage).
struct Summary {
  enum class State : std::uint8_t { Empty, Field, Mixed };
  State state = State::Empty;
  // Meaningful only in the `Field` state.
  GlobalId field;

  // Field 3 with field 3 stays field 3, field 3 with field 5 becomes `Mixed`, and `Empty` takes
  // over what it meets. Stop merging once the state is `Mixed`, as the loop in `root_of` does: a
  // field merged after that would replace it.
  void merge(const Summary& more) {
    if (more.state == State::Mixed || (more.state == State::Field && state == State::Field && field != more.field)) {
      state = State::Mixed;
    } else if (more.state == State::Field) {
      *this = more;
    }
  }
};

class RootFinder {
 public:
  explicit RootFinder(const IrFunction& function) {
    // All blocks are indexed before any terminator is read, since a jump may target a later block.
    std::unordered_map<BlockId, const IrBlock*> blocks;
    for (const IrBlock& block : function.blocks) blocks.emplace(block.id, &block);
    for (const IrBlock& block : function.blocks) {
      for (const Instr& instr : block.instrs) {
        if (instr.result) definitions_.emplace(*instr.result, &instr);
      }
      auto flow = [&](BlockId target, const std::vector<Value>& args) {
        auto to = blocks.find(target);
        if (to == blocks.end()) return;
        const std::vector<Value>& params = to->second->params;
        // Pairs arguments with parameters by position. If two jumps pass v1 and v2 to the
        // parameter v7, `incoming_[v7]` holds both.
        for (std::size_t k = 0; k < std::min(args.size(), params.size()); ++k) incoming_[params[k]].push_back(args[k]);
      };
      std::visit(Overloaded{
                     [&](const Terminator::Jump& t) { flow(t.target, t.args); },
                     [&](const Terminator::Branch& t) {
                       flow(t.then_block, t.then_args);
                       flow(t.else_block, t.else_args);
                     },
                     [&](const Terminator::FheBranch& t) {
                       flow(t.then_block, t.then_args);
                       flow(t.else_block, t.else_args);
                     },
                     [](const auto&) {},
                 },
                 block.terminator.node);
    }
  }

  // The one field `container` lives in, if there is one. The walk uses no recursion, so a
  // long chain of writes cannot overflow the stack; a value asked about before stands for
  // everything reachable from it.
  std::optional<GlobalId> root_of(Value container) {
    Summary found;
    std::vector<Value> pending{container};
    std::unordered_map<Value, bool> visited;
    while (!pending.empty() && found.state != Summary::State::Mixed) {
      const Value v = pending.back();
      pending.pop_back();
      // Ends the walk around loops, where a parameter can be reached from itself through a map
      // write.
      if (!visited.emplace(v, true).second) continue;
      if (auto known = answers_.find(v); known != answers_.end()) {
        found.merge(known->second);
        continue;
      }
      if (auto def = definitions_.find(v); def != definitions_.end()) {
        const Instr& instr = *def->second;
        const Opcode::Kind kind = instr.opcode.kind();
        if (kind == Opcode::SLoad) {
          found.merge(Summary{Summary::State::Field, *instr.opcode.global()});
          continue;
        }
        // A map write, an append and a coercion stand for the container they were given.
        const bool passes_through = kind == Opcode::MapSet || kind == Opcode::MapDelete ||
                                    kind == Opcode::ListAppend || kind == Opcode::ListSet || kind == Opcode::Coerce;
        // Any other definition ends the search as `Mixed`: a container read out of a map by
        // `MapGet`, for example, gets no root.
        if (!passes_through || instr.operands.empty()) {
          found.state = Summary::State::Mixed;
          continue;
        }
        pending.push_back(instr.operands[0]);
        continue;
      }
      // No instruction defines this value. A block parameter continues with its sources; a value
      // without any, such as a function parameter, is not known to come from storage.
      auto sources = incoming_.find(v);
      if (sources == incoming_.end() || sources->second.empty()) {
        found.state = Summary::State::Mixed;
        continue;
      }
      for (Value source : sources->second) pending.push_back(source);
    }
    // Only the starting value is cached. The values passed on the way may have a different answer:
    // v9 fed from fields 2 and 4 is `Mixed`, while its source v1 alone is field 2.
    answers_[container] = found;
    // `Empty` also gives no field; it remains when the walk met nothing but a cycle.
    if (found.state == Summary::State::Field) return found.field;
    return std::nullopt;
  }

 private:
  // Points into the function's instruction vectors, which must not grow or move while the finder
  // lives.
  std::unordered_map<Value, const Instr*> definitions_;
  std::unordered_map<Value, std::vector<Value>> incoming_;
  std::unordered_map<Value, Summary> answers_;
};

}  // namespace

void record_storage_roots(IrFunction& function) {
  std::optional<RootFinder> finder;
  for (IrBlock& block : function.blocks) {
    for (Instr& instr : block.instrs) {
      if (opcode_info(instr.opcode.kind()).payload != PayloadKind::Root || instr.operands.empty()) continue;
      // Built on first need, so a function without such instructions skips the indexing.
      if (!finder) finder.emplace(function);
      instr.opcode = Opcode::on_field(instr.opcode.kind(), finder->root_of(instr.operands[0]));
    }
  }
}

}  // namespace zerlinth::ir
