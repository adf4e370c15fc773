/*
 * Supplies what the passes share for reading and rewriting a function: numbering and adding
 * constants, redirecting uses, ordering blocks and bringing definition records up to date. A pass
 * collects a `Replacements` map during its walk and then hands it to `apply_replacements`, which
 * changes uses but leaves the replaced instructions in place. Once instructions are erased,
 * `renumber_definitions` must run on the block, because records name instructions by position.
 */
#include "opt/helpers.h"

#include <algorithm>
#include <optional>

#include "support/dense_table.h"
#include "support/overloaded.h"

namespace zerlinth::opt {
namespace {

using ir::Terminator;
using ir::Value;

bool replace(Value& value, const Replacements& replacements) {
  // A value mapped to itself counts as unchanged; reporting it as a change would keep the
  // optimizer's loop from settling.
  auto found = replacements.find(value);
  if (found == replacements.end() || found->second == value) return false;
  value = found->second;
  return true;
}

bool replace_all(std::vector<Value>& values, const Replacements& replacements) {
  bool changed = false;
  for (Value& value : values) changed |= replace(value, replacements);
  return changed;
}

// The entry of `value` in the function's value list, or null.
ir::ValueInfo* record_of(ir::IrFunction& function, Value value) {
  auto& values = function.values;
  // Values are numbered in creation order, so entry n is value n unless the list has gaps.
  if (value.index < values.size() && values[value.index].first == value) return &values[value.index].second;
  // With values 0, 1 and 5 in the list, value 5 lies past the three entries and is found only by
  // this search.
  auto found = std::find_if(values.begin(), values.end(), [&](const auto& entry) { return entry.first == value; });
  return found == values.end() ? nullptr : &found->second;
}

}  // namespace

std::uint32_t next_value_number(const ir::IrFunction& function) {
  std::uint32_t next = 0;
  // The largest number decides, not the list's length: values 0, 1 and 5 give 6, where the length
  // would give 3 and could later collide with 5.
  for (const auto& [value, info] : function.values) next = std::max(next, value.index + 1);
  return next;
}

Value fresh_const(ir::IrFunction& function, std::uint32_t& next, ir::IrConstant constant, types::Ty ty,
                  types::PrivacyDomain domain, zerlinth::diag::Span span) {
  // `next` must be above every number in use. Appending in that order also keeps entry n equal to
  // value n in a list without gaps, which `record_of` relies on for its quick lookup.
  Value value{next++};
  function.values.emplace_back(value, ir::ValueInfo::Const{std::move(constant)});
  function.value_types.insert_or_assign(value, std::move(ty));
  function.value_domains.insert_or_assign(value, domain);
  function.value_spans.insert_or_assign(value, span);
  return value;
}

bool apply_replacements(ir::IrFunction& function, const Replacements& replacements) {
  if (replacements.empty()) return false;
  // Counts rewritten uses, not map entries. A pass that finds the same duplicate again in a later
  // iteration returns false once its uses are redirected, even if the duplicate instruction is
  // still there.
  bool changed = false;
  for (ir::IrBlock& block : function.blocks) {
    for (ir::Instr& instr : block.instrs) changed |= replace_all(instr.operands, replacements);
    changed |= std::visit(Overloaded{
                              [&](Terminator::Jump& t) { return replace_all(t.args, replacements); },
                              [&](Terminator::Branch& t) {
                                bool any = replace(t.cond, replacements);
                                any |= replace_all(t.then_args, replacements);
                                // The call stands before `|| any` so that it runs even when
                                // something has already changed; the other way round, the else
                                // arguments would keep their old values.
                                return replace_all(t.else_args, replacements) || any;
                              },
                              [&](Terminator::FheBranch& t) {
                                bool any = replace(t.cond, replacements);
                                any |= replace_all(t.then_args, replacements);
                                return replace_all(t.else_args, replacements) || any;
                              },
                              [&](Terminator::Return& t) { return t.value && replace(*t.value, replacements); },
                              [&](Terminator::RevertWith& t) { return replace_all(t.args, replacements); },
                              [](Terminator::Unreachable&) { return false; },
                          },
                          block.terminator.node);
  }
  return changed;
}

std::vector<Value> terminator_uses(const Terminator& terminator) {
  // A value passed more than once appears more than once. The order is the condition, then the
  // arguments of the first target, then those of the second.
  std::vector<Value> uses;
  auto add = [&](const std::vector<Value>& values) { uses.insert(uses.end(), values.begin(), values.end()); };
  std::visit(Overloaded{
                 [&](const Terminator::Jump& t) { add(t.args); },
                 [&](const Terminator::Branch& t) {
                   uses.push_back(t.cond);
                   add(t.then_args);
                   add(t.else_args);
                 },
                 [&](const Terminator::FheBranch& t) {
                   uses.push_back(t.cond);
                   add(t.then_args);
                   add(t.else_args);
                 },
                 [&](const Terminator::Return& t) {
                   if (t.value) uses.push_back(*t.value);
                 },
                 [&](const Terminator::RevertWith& t) { add(t.args); },
                 [](const Terminator::Unreachable&) {},
             },
             terminator.node);
  return uses;
}

std::vector<std::size_t> block_order(const ir::IrFunction& function) {
  const std::size_t count = function.blocks.size();
  // Block ids are dense; the first block carrying an id is the one found. Positions are
  // stored plus one so that 0 means "no such block".
  DenseTable<std::size_t> position_of(count);
  for (std::size_t position = 0; position < count; ++position) {
    std::size_t& slot = position_of.at(function.blocks[position].id.index);
    if (slot == 0) slot = position + 1;
  }
  std::vector<std::uint8_t> visited(count, 0);
  std::vector<std::size_t> postorder;
  postorder.reserve(count);
  // An explicit stack of (block position, targets already pushed), so depth costs no recursion.
  std::vector<std::pair<std::size_t, std::size_t>> stack;
  // Marks a block when it is pushed, not when it is finished, so a loop back to a block still on
  // the stack is ignored. A target id without a block is ignored too.
  auto enter = [&](ir::BlockId id) {
    const std::size_t position = position_of.get(id.index);
    if (position == 0 || visited[position - 1] != 0) return;
    visited[position - 1] = 1;
    stack.emplace_back(position - 1, 0);
  };
  enter(function.entry);
  while (!stack.empty()) {
    // Copied rather than referenced, because `enter` may grow the stack and move its entries.
    const auto [position, next] = stack.back();
    std::optional<ir::BlockId> target;
    std::size_t seen = 0;
    // Targets can only be visited in sequence, so this counts up to the one numbered `next`;
    // `target` stays empty once all have been tried.
    function.blocks[position].terminator.for_each_target([&](ir::BlockId id) {
      if (seen++ == next) target = id;
    });
    if (target) {
      stack.back().second = next + 1;
      enter(*target);
      continue;
    }
    postorder.push_back(position);
    stack.pop_back();
  }
  // For a diamond where 0 branches to 1 and 2 and both jump to 3, the postorder is 3, 1, 2, 0 and
  // the order returned is 0, 2, 1, 3.
  std::vector<std::size_t> order(postorder.rbegin(), postorder.rend());
  for (std::size_t position = 0; position < count; ++position) {
    if (visited[position] == 0) order.push_back(position);
  }
  return order;
}

const ir::IrConstant* constant_of(const ir::IrFunction& function, Value value) {
  // A value without a record gives null, just as one that is not a constant does.
  const ir::ValueInfo* info = function.info_of(value);
  const auto* constant = info ? info->get_if<ir::ValueInfo::Const>() : nullptr;
  return constant ? &*constant->constant : nullptr;
}

void renumber_definitions(ir::IrFunction& function, const ir::IrBlock& block) {
  for (std::uint32_t position = 0; position < block.instrs.size(); ++position) {
    const std::optional<Value>& result = block.instrs[position].result;
    if (!result) continue;
    // If the middle one of three instructions was erased, the last one's record changes from
    // position 2 to 1. A result without a record is skipped.
    if (ir::ValueInfo* record = record_of(function, *result)) *record = ir::ValueInfo::Instr{position, block.id};
  }
}

}  // namespace zerlinth::opt
