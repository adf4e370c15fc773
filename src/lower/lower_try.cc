// `try_action { body } catch e { handler }`: the body's effects are undone when it fails, of
// whatever cause, and the handler runs instead. The EVM undoes effects only of a call that
// fails, so the body becomes a function of its own, which the action calls on its own
// contract: it receives the action's caller, call value and word locals as arguments, and
// gives back the locals it assigns (and whether it left the action with `return`).
#include <algorithm>

#include "lower/builder.h"
#include "lower/diag.h"

namespace zerlinth::lower {

using namespace ir;
using zerlinth::diag::Span;
using types::PrivacyDomain;
using types::Ty;

bool Builder::passes_to_try_body(const FunctionLowering& fb, Value value, bool back) const {
  // A word element read from a list in storage is marked as its place too, yet it is a word.
  const Ty ty = fb.type_of(value);
  const bool word = ty.is<Ty::Amount>() || ty.is<Ty::Time>() || ty.is<Ty::Duration>() || ty.is<Ty::Hash>() ||
                    ty.is<Ty::Address>() || ty.is<Ty::Bool>() || ty.is<Ty::Choice>() || ty.is<Ty::Ciphertext>();
  if (word || back) return word;
  // Into the body, a text or byte string (always read out of storage), and a struct or list
  // held in memory, go ABI-encoded.
  if (ty.is<Ty::Text>() || ty.is<Ty::Bytes>() || ty.is<Ty::PqKey>()) return true;
  return (ty.is<Ty::Struct>() || ty.is<Ty::List>()) && !fb.storage_refs.contains(value);
}

Value Builder::load_caller(FunctionLowering& fb, Span span) {
  if (fb.try_body) return fb.try_body->caller;
  return fb.emit_value(Opcode::LoadCaller, {}, Ty::address(), PrivacyDomain::Plaintext, span);
}

Value Builder::load_call_value(FunctionLowering& fb, Span span) {
  if (fb.try_body) {
    fb.try_body->value_read = true;
    return fb.try_body->value;
  }
  return fb.emit_value(Opcode::LoadMsgValue, {}, Ty::amount(), PrivacyDomain::Plaintext, span);
}

void Builder::emit_try_return(FunctionLowering& body, bool leaves, Span span) {
  std::vector<Value> words{body.emit_const(IrConstant::boolean(leaves), Ty::boolean(), span)};
  for (resolver::LocalId id : body.try_body->outputs) words.push_back(body.locals.at(id));
  body.emit_effect(Opcode::TryReturn, std::move(words), span);
  body.set_terminator(Terminator::Unreachable{});
  body.reachable = false;
  if (leaves) body.try_body->may_leave = true;
}

void Builder::lower_try(FunctionLowering& fb, const parser::TryActionStmt& stmt) {
  const Span at = stmt.span;
  const auto name_of = [&](resolver::LocalId id) -> std::string_view {
    return id.index < bindings().locals.size() ? std::string_view(bindings().local(id).name) : "";
  };

  // The action's locals go in as arguments, in the order of their declarations; those the ABI
  // cannot carry stay behind, and a use of one in the body is refused. Only words come back.
  std::vector<resolver::LocalId> passed;
  std::unordered_set<resolver::LocalId> unpassed;
  for (const auto& [id, value] : fb.locals) {
    if (passes_to_try_body(fb, value, false)) {
      passed.push_back(id);
    } else {
      unpassed.insert(id);
    }
  }
  std::sort(passed.begin(), passed.end());
  std::vector<resolver::LocalId> outputs;
  for (resolver::LocalId id : assigned_locals(stmt.body)) {
    if (!fb.locals.contains(id)) continue;
    if (unpassed.contains(id) || !passes_to_try_body(fb, fb.locals.at(id), true)) {
      report(diag::try_local_not_returned(at, name_of(id)));
      continue;
    }
    outputs.push_back(id);
  }

  // The body, numbered before it is lowered: a `try_action` inside it takes the next number.
  const auto number = static_cast<std::uint32_t>(try_bodies_.size());
  try_bodies_.emplace_back();
  // The body carries the action's name: what is reported about it names the action the user
  // wrote (its entry's selector is kept apart from the action's by the back end).
  FunctionLowering body(0, Name{fb.function().name.name, at}, FunctionKind::TryBody, at);
  FunctionLowering::TryBody context{body.add_param("caller", Ty::address(), at),
                                    body.add_param("value", Ty::amount(), at), false, false, outputs, unpassed};
  body.try_body = std::move(context);
  for (resolver::LocalId id : passed) {
    const Value outer = fb.locals.at(id);
    Value param = body.add_param(std::string(name_of(id)), fb.type_of(outer), at);
    body.function().value_domains.insert_or_assign(param, fb.domain_of(outer));
    body.locals[id] = param;
  }
  lower_block(body, stmt.body);
  if (body.reachable) emit_try_return(body, false, at);
  const bool value_read = body.try_body->value_read;
  const bool may_leave = body.try_body->may_leave;
  try_bodies_[number] = std::move(body).finish();

  // The call: true when the body ran to its end.
  std::vector<Value> args{load_caller(fb, at), value_read ? load_call_value(fb, at)
                                                          : fb.emit_const(IrConstant::integer(0), Ty::amount(), at)};
  for (resolver::LocalId id : passed) args.push_back(fb.locals.at(id));
  Value succeeded = fb.emit_value(Opcode::try_call(number), std::move(args), Ty::boolean(), PrivacyDomain::Plaintext, at);
  BlockId done = fb.create_block(at);
  BlockId failed = fb.create_block(at);
  BlockId merge = fb.create_block(at);
  fb.set_terminator(Terminator::Branch{succeeded, done, failed, {}, {}});

  const std::unordered_map<resolver::LocalId, Value> before = fb.locals;
  const bool reachable = fb.reachable;
  std::vector<Arrival> arrivals;

  // Success: the outputs are read back first, before anything else can call out.
  fb.switch_to(done);
  Value left = fb.emit_value(Opcode::try_result(0), {succeeded}, Ty::boolean(), PrivacyDomain::Plaintext, at);
  for (std::size_t k = 0; k < outputs.size(); ++k) {
    const Value outer = before.at(outputs[k]);
    fb.locals[outputs[k]] = fb.emit_value(Opcode::try_result(static_cast<std::uint32_t>(k + 1)), {succeeded},
                                          fb.type_of(outer), fb.domain_of(outer), at);
  }
  if (may_leave) {
    BlockId leave = fb.create_block(at);
    BlockId stay = fb.create_block(at);
    fb.set_terminator(Terminator::Branch{left, leave, stay, {}, {}});
    fb.switch_to(leave);
    if (fb.try_body) {
      emit_try_return(fb, true, at);
    } else {
      fb.set_terminator(Terminator::Return{});
    }
    fb.switch_to(stay);
  }
  jump_to_join(fb, merge, arrivals);

  // Failure: the handler, from the locals as they were before the body.
  fb.switch_to(failed);
  fb.locals = before;
  fb.reachable = reachable;
  if (stmt.binding) {
    if (const resolver::LocalInfo* binding = bindings().local_declared_at(stmt.binding->span)) {
      catch_bindings_.insert(binding->id);
    }
  }
  lower_block(fb, stmt.handler);
  jump_to_join(fb, merge, arrivals);
  join_locals(fb, merge, before, arrivals, at);
  fb.reachable = fb.reachable && reachable;
}

}  // namespace zerlinth::lower
