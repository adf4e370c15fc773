// `encrypted_when` by selection. The EVM cannot read an encrypted condition, so nothing
// branches on it: both arms run, the first and then `otherwise`, and the condition chooses,
// with one `FheSelect` each, every value stored inside them and every local they assign.
// What a choice of values cannot express (an effect, a plaintext store, a plaintext operation
// that may revert in the arm not taken) is refused with E442 at the statement.
#include <algorithm>
#include <optional>
#include <string>

#include "ir/opcode_table.h"
#include "lower/builder.h"
#include "lower/diag.h"
#include "support/fill.h"
#include "support/overloaded.h"

namespace zerlinth::lower {

using namespace ir;

using zerlinth::diag::Span;
using types::PrivacyDomain;
using types::Ty;

using LocalValues = std::unordered_map<resolver::LocalId, Value>;
using diag::EncryptedArmRefusal;

namespace {

// What an arm's statement that may revert on a check says it holds.
constexpr std::string_view kCheck = "a check in this statement (the guard of a called view, or a result out of range)";

// The position that stands for a block's terminator.
constexpr std::size_t kTerminator = 0xFFFFFFFF;

std::uint64_t position_key(BlockId block, std::size_t position) {
  return (std::uint64_t{block.index} << 32) | static_cast<std::uint32_t>(position);
}

// What a statement of an arm is, when its kind alone refuses it.
std::optional<std::string_view> refused_statement(const parser::Stmt& stmt) {
  return stmt.visit(Overloaded{
      [](const parser::EmitStmt&) -> std::optional<std::string_view> { return "`emit`"; },
      [](const parser::TransferStmt&) -> std::optional<std::string_view> { return "`transfer`"; },
      [](const parser::RevertWithStmt&) -> std::optional<std::string_view> { return "`revert_with`"; },
      [](const parser::ReturnStmt&) -> std::optional<std::string_view> { return "`return`"; },
      [](const parser::AppendStmt&) -> std::optional<std::string_view> { return "`append`"; },
      [](const parser::DeleteStmt&) -> std::optional<std::string_view> { return "`delete`"; },
      [](const parser::TryActionStmt&) -> std::optional<std::string_view> { return "`try_action`"; },
      [](const auto&) -> std::optional<std::string_view> { return std::nullopt; },
  });
}

struct Refusal {
  EncryptedArmRefusal kind;
  std::string what;
};

// Why an instruction lowered inside an arm cannot run there: it acts outside the encrypted
// state, or it may revert on plaintext operands that the arm not taken also computes.
std::optional<Refusal> refusal_of(const Instr& instr) {
  using K = Opcode::Kind;
  const auto reverts = [](std::string what) { return Refusal{EncryptedArmRefusal::Reverts, std::move(what)}; };
  switch (instr.opcode.kind()) {
    case K::Emit: return Refusal{EncryptedArmRefusal::Effect, "`emit`"};
    case K::Transfer: return Refusal{EncryptedArmRefusal::Effect, "`transfer`"};
    case K::ExternalCall: {
      const ExternalCallInfo* call = instr.opcode.external();
      return Refusal{EncryptedArmRefusal::Effect,
                     call ? fill("a call of the external function `{}`", {call->abi_sig})
                          : std::string("a call of an external contract")};
    }
    case K::SStore:
    case K::MapSet:
    case K::MapDelete:
    case K::ListAppend:
    case K::ListSet:
    case K::StructSet: return Refusal{EncryptedArmRefusal::PlaintextTarget, "a write to a plaintext place"};
    case K::AddChecked: return reverts("`+` on plaintext values");
    case K::SubChecked: return reverts("`-` on plaintext values");
    case K::MulChecked: return reverts("`*` on plaintext values");
    case K::Div: return reverts("`/`");
    case K::Mod: return reverts("`%`");
    case K::TimeAdd:
    case K::TimeSub:
    case K::DurationAdd:
    case K::DurationSub:
    case K::DurationScale: return reverts("arithmetic on times and durations");
    case K::ListGet: return reverts("an index into a list");
    case K::ListSlice: return reverts("a slice of a list");
    case K::ListFirst: return reverts("`.first` of a list");
    case K::ListLast: return reverts("`.last` of a list");
    case K::ListArgMax: return reverts("`.argmax` of a list");
    case K::ListArgMin: return reverts("`.argmin` of a list");
    case K::Assert: return reverts(std::string(kCheck));
    default: break;
  }
  const Effect effect = opcode_info(instr.opcode.kind()).effect;
  if (effect == Effect::Guarded || effect == Effect::ReadGuarded) return reverts("an operation on plaintext values");
  return std::nullopt;
}

}  // namespace

void Builder::lower_encrypted_when(FunctionLowering& fb, const parser::EncryptedWhenStmt& stmt) {
  const Span at = stmt.span;
  Value cond = lower_expr(fb, stmt.cond);
  if (!fb.type_of(cond).is_ciphertext()) {
    lower_plain_when(fb, stmt, cond);
    return;
  }

  // Inside an arm the stores of a nested statement take effect at once, so they follow both
  // conditions: each arm's condition is the outer arm's `FheAnd` its own.
  auto arm_condition = [&](bool taken_when) -> std::pair<Value, bool> {
    if (arms_.empty()) return {cond, taken_when};
    const Ty boolean = Ty::ciphertext(Ty::boolean());
    auto holds = [&](Value c, bool when) {
      return when ? c : fb.emit_value(Opcode::FheNot, {c}, boolean, PrivacyDomain::Encrypted, at);
    };
    Value outer = holds(arms_.back().cond, arms_.back().taken_when);
    Value inner = holds(cond, taken_when);
    return {fb.emit_value(Opcode::FheAnd, {outer, inner}, boolean, PrivacyDomain::Encrypted, at), true};
  };
  const LocalValues before = fb.locals;
  std::unordered_set<resolver::LocalId> outer_locals;
  for (const auto& [id, value] : before) outer_locals.insert(id);

  auto lower_arm = [&](const parser::Block& body, bool taken_when) {
    fb.locals = before;
    auto [arm_cond, arm_taken_when] = arm_condition(taken_when);
    arms_.push_back(SelectedArm{arm_cond, arm_taken_when, outer_locals});
    lower_block(fb, body);
    arms_.pop_back();
    return fb.locals;
  };
  const LocalValues after_then = lower_arm(stmt.then_branch, true);
  const LocalValues after_otherwise = stmt.otherwise ? lower_arm(*stmt.otherwise, false) : before;
  if (arms_.empty()) checked_.clear();

  // Each local either arm assigned becomes the value of the arm the condition chooses. The
  // arms ran one after the other, so both values are available here.
  fb.locals = before;
  std::vector<resolver::LocalId> ids;
  for (const auto& [id, value] : before) ids.push_back(id);
  std::sort(ids.begin(), ids.end());
  for (resolver::LocalId id : ids) {
    const Value chosen = after_then.at(id);
    const Value other = after_otherwise.at(id);
    // Both arms leave the same value (assigned the same, or not at all): no choice to make.
    if (chosen == other) {
      fb.locals[id] = chosen;
      continue;
    }
    const Ty ty = fb.type_of(before.at(id));
    // Only an encrypted local can be assigned in an arm; anything else was refused there.
    if (!ty.is_ciphertext()) continue;
    auto lift = [&](Value v) {
      if (fb.type_of(v).is_ciphertext()) return v;
      return fb.emit_value(Opcode::FheEncryptTrivial, {v}, ty, PrivacyDomain::Encrypted, at);
    };
    Value a = lift(chosen);
    Value b = lift(other);
    fb.locals[id] = fb.emit_value(Opcode::FheSelect, {cond, a, b}, ty, PrivacyDomain::Encrypted, at);
  }
}

void Builder::lower_plain_when(FunctionLowering& fb, const parser::EncryptedWhenStmt& stmt, Value cond) {
  BlockId then_block = fb.create_block(stmt.span);
  BlockId else_block = fb.create_block(stmt.span);
  BlockId merge = fb.create_block(stmt.span);
  fb.set_terminator(Terminator::Branch{cond, then_block, else_block, {}, {}});
  const LocalValues before = fb.locals;
  const bool reachable = fb.reachable;
  std::vector<Arrival> arrivals;
  auto lower_arm = [&](BlockId block, const parser::Block* body) {
    fb.switch_to(block);
    fb.locals = before;
    fb.reachable = reachable;
    if (body) lower_block(fb, *body);
    jump_to_join(fb, merge, arrivals);
  };
  lower_arm(then_block, &stmt.then_branch);
  lower_arm(else_block, stmt.otherwise ? &*stmt.otherwise : nullptr);
  join_locals(fb, merge, before, arrivals, stmt.span);
  fb.reachable = fb.reachable && reachable;
}

void Builder::lower_selected_stmt(FunctionLowering& fb, const parser::Stmt& stmt) {
  const Span at = stmt.span();
  if (std::optional<std::string_view> what = refused_statement(stmt)) {
    report(diag::encrypted_arm_refused(at, EncryptedArmRefusal::Effect, *what));
    return;
  }
  const Span outer_statement = arm_statement_;
  arm_statement_ = at;
  const std::size_t reported_before = diagnostics_.size();
  const BlockId start = fb.current();
  const std::size_t start_count = fb.function().blocks[start.index].instrs.size();
  const std::size_t first_new_block = fb.function().blocks.size();
  lower_stmt_here(fb, stmt);
  arm_statement_ = outer_statement;

  // The statement's own code: what it appended to the block it started in and every block it
  // created. Statements nested in it were checked on their own and are skipped.
  const bool loop = stmt.is<parser::ForStmt>();
  std::optional<Refusal> refusal;
  auto examine = [&](const IrBlock& block, std::size_t from) {
    for (std::size_t i = from; i < block.instrs.size(); ++i) {
      if (!checked_.insert(position_key(block.id, i)).second) continue;
      const Instr& instr = block.instrs[i];
      // A loop's own index and element reads stay within the list.
      if (loop && instr.span == at) continue;
      if (!refusal) refusal = refusal_of(instr);
    }
    // A revert that the statement's own code may reach (a guard of a called view, a result
    // out of range) leaves from a block the statement created.
    if (block.id.index < first_new_block || !checked_.insert(position_key(block.id, kTerminator)).second) return;
    if (!refusal && std::holds_alternative<Terminator::RevertWith>(block.terminator.node)) {
      refusal = Refusal{EncryptedArmRefusal::Reverts, std::string(kCheck)};
    }
  };
  const auto& blocks = fb.function().blocks;
  examine(blocks[start.index], start_count);
  for (std::size_t b = first_new_block; b < blocks.size(); ++b) examine(blocks[b], 0);
  // One refusal a statement: an assignment already refused says enough.
  const bool refused = std::any_of(diagnostics_.begin() + static_cast<std::ptrdiff_t>(reported_before),
                                   diagnostics_.end(), [&](const auto& d) { return d.span == at; });
  if (refusal && !refused) report(diag::encrypted_arm_refused(at, refusal->kind, refusal->what));
}

Value Builder::select_in_arm(FunctionLowering& fb, Value fresh, Value current, const Ty& ty, Span at) {
  auto lift = [&](Value v) {
    const Ty& of = fb.type_of(v);
    if (of.is_ciphertext() || of.is_unknown()) return v;
    return fb.emit_value(Opcode::FheEncryptTrivial, {v}, Ty::ciphertext(of), PrivacyDomain::Encrypted, at);
  };
  fresh = lift(fresh);
  current = lift(current);
  const SelectedArm& arm = arms_.back();
  std::vector<Value> operands = arm.taken_when ? std::vector<Value>{arm.cond, fresh, current}
                                               : std::vector<Value>{arm.cond, current, fresh};
  return fb.emit_value(Opcode::FheSelect, std::move(operands), ty, PrivacyDomain::Encrypted, at);
}

void Builder::lower_selected_assign(FunctionLowering& fb, const parser::LValue& target, parser::AssignOp op,
                                    Value value, Span value_span) {
  // The encrypted operation of a compound assignment; `/=` and `%=` have none and never reach
  // here over ciphertexts (the type checker refuses them).
  auto combined = [&](Value old, const Ty& ty) {
    Opcode::Kind opcode = op == parser::AssignOp::Sub ? Opcode::FheSub
                          : op == parser::AssignOp::Mul ? Opcode::FheMul
                                                        : Opcode::FheAdd;
    if (!fb.type_of(value).is_ciphertext() && !fb.type_of(value).is_unknown()) {
      value = fb.emit_value(Opcode::FheEncryptTrivial, {value}, ty, PrivacyDomain::Encrypted, value_span);
    }
    return fb.emit_value(opcode, {old, value}, ty, PrivacyDomain::Encrypted, value_span);
  };
  // The store just emitted is the arm's own: the statement check lets it pass.
  auto approve_last = [&] {
    const IrBlock& block = fb.function().blocks[fb.current().index];
    checked_.insert(position_key(block.id, block.instrs.size() - 1));
  };
  const bool compound = op != parser::AssignOp::Set;

  if (const auto* name = std::get_if<parser::Ident>(&target.node)) {
    if (const FieldEntry* field = field_named_by(*name)) {
      if (!field->ty.is_ciphertext()) {
        report(diag::encrypted_arm_refused(arm_statement_, EncryptedArmRefusal::PlaintextTarget,
                                           fill("an assignment to the plaintext field `{}`", {name->name})));
        return;
      }
      Value old = fb.emit_value(Opcode::sload(field->id), {}, field->ty, field->domain, name->span);
      Value fresh = compound ? combined(old, field->ty) : value;
      fb.emit_effect(Opcode::sstore(field->id), {select_in_arm(fb, fresh, old, field->ty, value_span)}, value_span);
      approve_last();
      return;
    }
    auto binding = bindings().get(name->span);
    const auto* local = binding ? binding->get_if<resolver::Binding::Local>() : nullptr;
    if (local && arms_.back().outer_locals.contains(local->id)) {
      const Ty declared = local->id.index < types().locals.size() ? types().locals[local->id.index] : Ty::unknown();
      if (!declared.is_ciphertext() && !declared.is_unknown()) {
        report(diag::encrypted_arm_refused(arm_statement_, EncryptedArmRefusal::PlaintextTarget,
                                           fill("an assignment to the plaintext local `{}`", {name->name})));
        return;
      }
      if (declared.is_ciphertext() && !compound && !fb.type_of(value).is_ciphertext() &&
          !fb.type_of(value).is_unknown()) {
        value = fb.emit_value(Opcode::FheEncryptTrivial, {value}, declared, PrivacyDomain::Encrypted, value_span);
      }
    }
    // A local keeps the arm's value until the statement ends, where the condition chooses.
    assign_to_name(fb, *name, op, value, value_span);
    return;
  }

  const auto* index = std::get_if<parser::IndexLValue>(&target.node);
  const auto* member = std::get_if<parser::FieldLValue>(&target.node);
  const parser::LValue& base = index != nullptr ? *index->base : *member->base;
  std::optional<Value> container = lvalue_place(fb, base);
  if (!container) {
    // A member or element of a local struct, list or map.
    const parser::LValue* root = &base;
    while (!std::holds_alternative<parser::Ident>(root->node)) {
      root = std::holds_alternative<parser::FieldLValue>(root->node) ? &*std::get<parser::FieldLValue>(root->node).base
                                                                      : &*std::get<parser::IndexLValue>(root->node).base;
    }
    report(diag::encrypted_arm_refused(
        arm_statement_, EncryptedArmRefusal::PlaintextTarget,
        fill("an assignment into the local `{}`", {std::get<parser::Ident>(root->node).name})));
    return;
  }
  std::optional<Entry> entry;
  std::vector<Value> place{*container};
  if (index != nullptr) {
    entry = element_entry(fb.type_of(*container));
    if (entry) place.push_back(lower_expr(fb, index->index));
  } else {
    entry = member_entry(fb.type_of(*container), member->field.name);
  }
  if (!entry) {
    report_unsupported_target(target);
    return;
  }
  if (!entry->ty.is_ciphertext()) {
    report(diag::encrypted_arm_refused(arm_statement_, EncryptedArmRefusal::PlaintextTarget,
                                       index != nullptr ? std::string("an assignment to a plaintext element or entry")
                                                        : fill("an assignment to the plaintext member `{}`",
                                                               {member->field.name})));
    return;
  }
  Value old = fb.emit_value(entry->get, place, entry->ty, PrivacyDomain::Encrypted, value_span);
  Value fresh = compound ? combined(old, entry->ty) : value;
  place.push_back(select_in_arm(fb, fresh, old, entry->ty, value_span));
  fb.emit_effect(entry->set, std::move(place), value_span);
  approve_last();
}

}  // namespace zerlinth::lower
