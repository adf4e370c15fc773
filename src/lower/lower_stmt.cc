// Statement lowering: control flow of `if` and `for`, appends, and the
// three forms of assignment target.
#include "lower/diag.h"
#include "lower/builder.h"
#include "support/overloaded.h"
#include "support/limits.h"
#include "types/checker.h"

namespace zerlinth::lower {

using namespace ir;

using zerlinth::diag::Span;
using types::PrivacyDomain;
using types::Ty;

using LocalValues = std::unordered_map<resolver::LocalId, Value>;

namespace {

// The opcode of a compound assignment; `Set` has none. Over ciphertexts `+=`, `-=` and `*=`
// take the encrypted operation, as `a + b` does; `/=` and `%=` have none and keep the
// plaintext opcode, which the back end refuses on a ciphertext.
std::optional<Opcode> compound_opcode(parser::AssignOp op, bool encrypted) {
  switch (op) {
    case parser::AssignOp::Set: return std::nullopt;
    case parser::AssignOp::Add: return Opcode(encrypted ? Opcode::FheAdd : Opcode::AddChecked);
    case parser::AssignOp::Sub: return Opcode(encrypted ? Opcode::FheSub : Opcode::SubChecked);
    case parser::AssignOp::Mul: return Opcode(encrypted ? Opcode::FheMul : Opcode::MulChecked);
    case parser::AssignOp::Div: return Opcode(Opcode::Div);
    case parser::AssignOp::Mod: return Opcode(Opcode::Mod);
  }
  return std::nullopt;
}

// Applies the compound operator to (old, value) with result type `ty`. When `encrypted` (the
// target holds ciphertexts) or either operand is a ciphertext, a plaintext operand is first
// encrypted trivially and the operation is the encrypted one: a plain opcode over two handles
// would compute with the handle numbers, not the values.
Value combine(FunctionLowering& fb, parser::AssignOp op, Value old, Value value, Ty ty, PrivacyDomain domain,
              bool encrypted, Span at) {
  // One ciphertext among the target type and the two operands is enough to make the whole
  // operation encrypted.
  encrypted = encrypted || ty.is_ciphertext() || fb.type_of(old).is_ciphertext() || fb.type_of(value).is_ciphertext();
  if (encrypted) {
    auto lift = [&](Value operand) {
      Ty operand_ty = fb.type_of(operand);
      // An unknown type is left alone, because there is no plaintext type to wrap.
      if (operand_ty.is_ciphertext() || operand_ty.is_unknown()) return operand;
      return fb.emit_value(Opcode::FheEncryptTrivial, {operand}, Ty::ciphertext(std::move(operand_ty)),
                           PrivacyDomain::Encrypted, at);
    };
    old = lift(old);
    value = lift(value);
    // The result type must follow the opcode: an amount combined with a ciphertext yields a
    // ciphertext of amount.
    if (!ty.is_ciphertext() && !ty.is_unknown()) ty = Ty::ciphertext(std::move(ty));
    if (!ty.is_unknown()) domain = PrivacyDomain::Encrypted;
  }
  // `op` must not be `Set`, for which the optional is empty. Callers test for it before they come
  // here.
  return fb.emit_value(*compound_opcode(op, encrypted), {old, value}, std::move(ty), domain, at);
}


}  // namespace

// The depth counter is shared with `lower_match`. At the limit the block emits nothing and leaves
// the counter as it was, so increments and decrements stay paired.
void Builder::lower_block(FunctionLowering& fb, const parser::Block& block) {
  if (stmt_depth_ >= limits::kMaxStmtDepth) return;
  ++stmt_depth_;
  // Code after `return` or `revert_with` never runs: it is lowered apart, into a block no
  // path reaches, so that it cannot replace the terminator that ends the function.
  const bool entered_reachable = fb.reachable;
  bool reported = false;
  for (const parser::Stmt& stmt : block) {
    // One report covers the whole rest of the block. A block entered as dead code stays silent,
    // since the block around it has already reported.
    if (entered_reachable && !fb.reachable && !reported) {
      report(diag::unreachable_code(stmt.span()));
      reported = true;
    }
    // The first dead statement opens the separate block, and those after it stay there until
    // something closes it.
    if (!fb.reachable && !fb.terminator_open()) fb.switch_to(fb.create_block(stmt.span()));
    lower_stmt(fb, stmt);
  }
  --stmt_depth_;
}

// `lower_block` comes through here for each statement, so the choice between the two paths is made
// anew at every nesting level. `lower_stmt_here` is the direct path.
void Builder::lower_stmt(FunctionLowering& fb, const parser::Stmt& stmt) {
  if (!arms_.empty()) {
    lower_selected_stmt(fb, stmt);
    return;
  }
  lower_stmt_here(fb, stmt);
}

void Builder::lower_stmt_here(FunctionLowering& fb, const parser::Stmt& stmt) {
  stmt.visit(Overloaded{
      [&](const parser::LetStmt& s) { bind_local_declared_at(fb, s.name.span, lower_expr(fb, s.value)); },
      [&](const parser::AssignStmt& s) {
        // The right side is lowered before any index in the target: in `m[f()] = g()`, `g` runs
        // first.
        Value value = lower_expr(fb, s.value);
        lower_assign(fb, s.target, s.op, value, s.value.span());
      },
      [&](const parser::ExprStmt& s) { lower_expr(fb, s.expr); },
      [&](const parser::IfStmt& s) { lower_if(fb, s); },
      [&](const parser::EncryptedWhenStmt& s) { lower_encrypted_when(fb, s); },
      [&](const parser::ForStmt& s) { lower_for(fb, s); },
      [&](const parser::TryActionStmt& s) { lower_try(fb, s); },
      [&](const parser::EmitStmt& s) {
        std::vector<Value> args = lower_args(fb, s.args);
        fb.emit_effect(Opcode::emit(Name{s.event.name, s.event.span}), std::move(args), s.span);
      },
      [&](const parser::TransferStmt& s) {
        Value amount = lower_expr(fb, s.amount);
        Value destination = lower_expr(fb, s.to);
        // The source is evaluated last but stands between amount and destination in the operands.
        // Evaluation order and operand order are separate here.
        if (s.from) {
          Value source = lower_expr(fb, *s.from);
          fb.emit_effect(Opcode::Transfer, {amount, source, destination}, s.span);
        } else {
          fb.emit_effect(Opcode::Transfer, {amount, destination}, s.span);
        }
      },
      [&](const parser::AppendStmt& s) { lower_append(fb, s); },
      [&](const parser::ReturnStmt& s) {
        // In a `try_action` body, `return` leaves the action once the body's effects hold.
        if (fb.try_body) return emit_try_return(fb, true, s.span);
        // A bare `return` leaves this empty, and the terminator then carries no value.
        std::optional<Value> value;
        if (s.value) value = lower_expr(fb, *s.value);
        fb.set_terminator(Terminator::Return{value});
        // `lower_block` reads this flag to detect dead code, and `jump_to_join` reads it to leave
        // this path out of a join.
        fb.reachable = false;
      },
      [&](const parser::RevertWithStmt& s) {
        // The arguments must be emitted first, because the terminator closes the block they belong
        // to.
        std::vector<Value> args = lower_args(fb, s.args);
        fb.set_terminator(Terminator::RevertWith{s.error.name, std::move(args)});
        fb.reachable = false;
      },
      [&](const parser::MatchStmt& s) { lower_match(fb, s); },
      // These have no lowering; emitting nothing would compile a contract that skips them.
      [&](const parser::DiscardStmt& s) {
        report(diag::unsupported_form(s.span, diag::UnsupportedForm::Discard));
      },
      [&](const parser::DeleteStmt& s) { lower_delete(fb, s); },
  });
}

// Records the block where the arm ended, which may differ from the one where it began, together
// with its locals. The jump has no arguments yet; `join_locals` adds them once all arms are known.
// An arm that returned or reverted keeps its own terminator and does not count as an arrival.
void Builder::jump_to_join(FunctionLowering& fb, BlockId target, std::vector<Arrival>& arrivals) {
  if (!fb.reachable) return;
  fb.set_terminator(Terminator::Jump{target, {}});
  arrivals.push_back(Arrival{fb.current(), fb.locals});
}

// Call this after the last arm, with `before` as the locals each arm started from. Every arrival
// must hold every id in `before`, or the lookups by `at` throw. Locals first declared inside an
// arm are dropped at the join.
void Builder::join_locals(FunctionLowering& fb, BlockId join, const LocalValues& before,
                          const std::vector<Arrival>& arrivals, Span span) {
  fb.switch_to(join);
  fb.locals = before;
  fb.reachable = !arrivals.empty();
  // With no arrivals, the code that follows is dead but still gets lowered, so the locals keep
  // their earlier values.
  if (arrivals.empty()) return;
  // Parameters in the order of the locals' declarations, so the IR does not depend on hashing.
  std::vector<resolver::LocalId> ids;
  ids.reserve(before.size());
  for (const auto& [id, value] : before) ids.push_back(id);
  std::sort(ids.begin(), ids.end());
  for (resolver::LocalId id : ids) {
    const Value first = arrivals.front().locals.at(id);
    // Arrivals are compared with each other, not with `before`. If one arm returns and the only
    // other one sets `x` to v5, then `x` is v5 after the join and needs no parameter.
    const bool same = std::all_of(arrivals.begin(), arrivals.end(),
                                  [&](const Arrival& arrival) { return arrival.locals.at(id) == first; });
    if (same) {
      fb.locals[id] = first;
      continue;
    }
    // The joined value has the type the local was given; an arm never changes a local's type.
    Ty ty = fb.type_of(before.at(id));
    const PrivacyDomain domain = fb.domain_of(before.at(id));
    Value param = fb.add_block_param(join, std::move(ty), domain, span);
    // Each pass adds one parameter and one argument to every incoming jump, which keeps positions
    // matched. If locals 3 and 7 differ, the join takes (p3, p7) and each jump passes its own
    // values for 3 and 7 in that order.
    for (const Arrival& arrival : arrivals) {
      auto& jump = std::get<Terminator::Jump>(fb.function().blocks[arrival.from.index].terminator.node);
      jump.args.push_back(arrival.locals.at(id));
    }
    fb.locals[id] = param;
  }
}

// Builds a chain of branches in which each `else if` condition is lowered inside the false block
// of the test before it, so it runs only when the earlier ones failed. An `if` with one `else if`
// makes two branches and up to three jumps to the same join.
void Builder::lower_if(FunctionLowering& fb, const parser::IfStmt& stmt) {
  Value cond = lower_expr(fb, stmt.cond);
  BlockId then_block = fb.create_block(stmt.span);
  BlockId else_block = fb.create_block(stmt.span);
  BlockId merge = fb.create_block(stmt.span);
  fb.set_terminator(Terminator::Branch{cond, then_block, else_block, {}, {}});

  // Every arm starts from the locals as they were before the statement.
  const LocalValues before = fb.locals;
  const bool reachable = fb.reachable;
  std::vector<Arrival> arrivals;
  // Reachability is reset along with the locals, since the arm lowered before may have ended in
  // `return`.
  auto enter = [&](BlockId block) {
    fb.switch_to(block);
    fb.locals = before;
    fb.reachable = reachable;
  };
  auto lower_arm = [&](BlockId arm, const parser::Block& body) {
    enter(arm);
    lower_block(fb, body);
    jump_to_join(fb, merge, arrivals);
  };
  lower_arm(then_block, stmt.then_branch);
  // From here the current block is the false side of the latest test. Each turn of the loop must
  // end in the next such block.
  enter(else_block);
  for (const auto& [else_cond, body] : stmt.else_ifs) {
    Value next_cond = lower_expr(fb, else_cond);
    BlockId next_then = fb.create_block(stmt.span);
    BlockId next_else = fb.create_block(stmt.span);
    fb.set_terminator(Terminator::Branch{next_cond, next_then, next_else, {}, {}});
    lower_arm(next_then, body);
    enter(next_else);
  }
  // Without an `else`, the false side still jumps to the join with the original locals. An `x`
  // changed only in the first arm then becomes a parameter that takes either the new or the old
  // value.
  if (stmt.else_block) lower_block(fb, *stmt.else_block);
  jump_to_join(fb, merge, arrivals);
  join_locals(fb, merge, before, arrivals, stmt.span);
  // A join cannot become reachable when the `if` itself was in dead code.
  fb.reachable = fb.reachable && reachable;
}

// Lowers to a header that tests the index, a body that reads one element and jumps back, and an
// exit. For a list of two, the header sees 0, 1 and 2, and the body runs for 0 and 1.
void Builder::lower_for(FunctionLowering& fb, const parser::ForStmt& stmt) {
  const Span at = stmt.span;
  // A list in storage is read element by element; each struct element is copied.
  Value list = lower_place(fb, stmt.iterable);
  Ty element = Ty::unknown();
  const Ty iterable_ty = fb.type_of(list);
  // The type checker refuses a map here (E228); no list operation may name one.
  if (iterable_ty.is<Ty::Map>()) return;
  if (const auto* list_ty = iterable_ty.get_if<Ty::List>()) element = list_ty->element;
  PrivacyDomain element_domain = types::domain_of(element);

  // Read once, ahead of the header, so elements appended by the body do not extend the loop.
  Value length = fb.emit_value(Opcode::ListLength, {list}, Ty::amount(), PrivacyDomain::Plaintext, at);
  BlockId header = fb.create_block(at);
  BlockId body = fb.create_block(at);
  BlockId exit = fb.create_block(at);
  // The index must be the header's first parameter: both the entry jump and the back edge pass it
  // first.
  Value index = fb.add_block_param(header, Ty::amount(), PrivacyDomain::Plaintext, at);

  // Every local the body assigns is carried around the loop as a parameter of the header,
  // after the index: the entry passes its value before the loop, the back edge its value
  // after one more iteration.
  std::vector<resolver::LocalId> carried;
  for (resolver::LocalId id : assigned_locals(stmt.body)) {
    // Locals declared inside the body have no value before the loop, so the entry could pass
    // nothing for them.
    if (fb.locals.contains(id)) carried.push_back(id);
  }
  Value start = fb.emit_const(IrConstant::integer(0), Ty::amount(), at);
  std::vector<Value> entry_args{start};
  std::vector<Value> header_params;
  for (resolver::LocalId id : carried) {
    const Value before = fb.locals.at(id);
    entry_args.push_back(before);
    Value param = fb.add_block_param(header, fb.type_of(before), fb.domain_of(before), at);
    header_params.push_back(param);
    // The body must read the parameter and not the value from before the loop, which would be
    // stale from the second iteration on.
    fb.locals[id] = param;
  }
  fb.set_terminator(Terminator::Jump{header, std::move(entry_args)});
  // Taken after the parameters replaced the old values, because the exit needs the header's view
  // of the locals.
  const LocalValues at_header = fb.locals;
  const bool reachable = fb.reachable;

  fb.switch_to(header);
  // The test comes before the first element is read: for an empty list 0 < 0 is false and control
  // goes straight to the exit.
  Value more = fb.emit_value(Opcode::Lt, {index, length}, Ty::boolean(), PrivacyDomain::Plaintext, at);
  fb.set_terminator(Terminator::Branch{more, body, exit, {}, {}});

  fb.switch_to(body);
  Value item = fb.emit_value(Opcode::ListGet, {list, index}, element, element_domain, at);
  // The mark has to be set before `copy_out_of_storage` runs. Without it the item would pass
  // through uncopied and the loop variable would refer to the slot itself.
  if (fb.storage_refs.contains(list)) fb.storage_refs.insert(item);
  bind_local_declared_at(fb, stmt.var.span, copy_out_of_storage(fb, item, at));
  lower_block(fb, stmt.body);
  // When the end of the body cannot be reached, there is no back edge and the header is entered
  // only from before the loop.
  if (fb.reachable) {
    Value one = fb.emit_const(IrConstant::integer(1), Ty::amount(), at);
    // The body runs only with the index below the length, so the sum is at most the length and
    // this check does not fail.
    Value next = fb.emit_value(Opcode::AddChecked, {index, one}, Ty::amount(), PrivacyDomain::Plaintext, at);
    std::vector<Value> back_args{next};
    // Same order as `entry_args`: the index first, then the locals in the order of `carried`.
    for (resolver::LocalId id : carried) back_args.push_back(fb.locals.at(id));
    fb.set_terminator(Terminator::Jump{header, std::move(back_args)});
  }
  // The loop ends only at the header's test, where the carried locals are its parameters.
  fb.switch_to(exit);
  fb.locals = at_header;
  // Whatever the body did, the exit is as reachable as the loop was: with an empty list even a
  // body that always returns is skipped.
  fb.reachable = reachable;
}

// Collects ids without regard to reachability or to where a local was declared; `lower_for` keeps
// those that exist before the loop.
std::vector<resolver::LocalId> Builder::assigned_locals(const parser::Block& block) const {
  std::vector<resolver::LocalId> ids;
  // Blocks nest as deep as statements do: walk them with a list, not the call stack.
  std::vector<const parser::Block*> pending{&block};
  // A match arm written as one statement is no block: such statements wait here.
  std::vector<const parser::Stmt*> single;
  while (!pending.empty() || !single.empty()) {
    // Visiting a statement pushes onto `pending` and `single`, so the current batch is held apart
    // from both.
    std::vector<const parser::Stmt*> statements;
    if (!single.empty()) {
      statements.push_back(single.back());
      single.pop_back();
    } else {
      for (const parser::Stmt& stmt : *pending.back()) statements.push_back(&stmt);
      // The block is removed before its statements are visited, as their nested blocks will then
      // go on the end of the list.
      pending.pop_back();
    }
    for (const parser::Stmt* stmt : statements) {
      stmt->visit(Overloaded{
          [&](const parser::AssignStmt& s) {
            const auto* name = std::get_if<parser::Ident>(&s.target.node);
            auto binding = name ? bindings().get(name->span) : std::nullopt;
            if (const auto* local = binding ? binding->get_if<resolver::Binding::Local>() : nullptr) {
              ids.push_back(local->id);
            }
          },
          [&](const parser::IfStmt& s) {
            pending.push_back(&s.then_branch);
            for (const auto& [cond, body] : s.else_ifs) pending.push_back(&body);
            if (s.else_block) pending.push_back(&*s.else_block);
          },
          [&](const parser::EncryptedWhenStmt& s) {
            pending.push_back(&s.then_branch);
            if (s.otherwise) pending.push_back(&*s.otherwise);
          },
          [&](const parser::ForStmt& s) { pending.push_back(&s.body); },
          [&](const parser::MatchStmt& s) {
            for (const parser::MatchArm& arm : s.arms) {
              std::visit(Overloaded{
                             [&](const parser::Block& body) { pending.push_back(&body); },
                             [&](const Box<parser::Stmt>& body) { single.push_back(&*body); },
                         },
                         arm.body);
            }
          },
          [&](const parser::TryActionStmt& s) {
            // Either part may run, so both are searched.
            pending.push_back(&s.body);
            pending.push_back(&s.handler);
          },
          [](const auto&) {},
      });
    }
  }
  // A local assigned twice must give one header parameter, not two. `std::unique` removes only
  // neighbours, so the sort has to come first, and it also makes the parameter order independent
  // of the walk.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

// Builds the new record, loads the list, appends to it and stores the result back to the field.
void Builder::lower_append(FunctionLowering& fb, const parser::AppendStmt& stmt) {
  const Span at = stmt.span;
  const FieldEntry* field = field_named_by(stmt.collection);

  const types::StructInfo* element = nullptr;
  Ty declared = Ty::unknown();
  Ty element_ty = Ty::unknown();
  // Only a field declared as a list of a known struct sets `element`. Otherwise the record is
  // built from the values as written, with an unknown type.
  if (auto binding = bindings().get(stmt.collection.span)) {
    if (const auto* bound = binding->get_if<resolver::Binding::Field>()) {
      declared = types().decl_ty(bound->id);
      if (const auto* list = declared.get_if<Ty::List>()) {
        if (const auto* record = list->element.get_if<Ty::Struct>()) {
          if (record->id.index < types().structs.size()) {
            element = &types().structs[record->id.index];
            element_ty = list->element;
          }
        }
      }
    }
  }

  StructTypeId struct_id{0};
  std::vector<Value> operands;
  if (element) {
    auto found = struct_ids_.find(element->name);
    // A struct with no registered id keeps id 0.
    if (found != struct_ids_.end()) struct_id = found->second;
    // Operands follow the declaration, not the source. For a struct `a, b`, writing `b` before `a`
    // still evaluates and stores `a` first.
    for (const types::StructField& member : element->fields) {
      const parser::FieldAssignment* written = nullptr;
      for (const parser::FieldAssignment& assignment : stmt.fields) {
        if (assignment.name.name == member.name) {
          written = &assignment;
          break;
        }
      }
      operands.push_back(written ? lower_expr(fb, written->value)
                                 : fb.emit_const(IrConstant::integer(0), member.ty, at));
    }
  } else {
    for (const parser::FieldAssignment& assignment : stmt.fields) operands.push_back(lower_expr(fb, assignment.value));
  }
  // The record's domain is left `Unknown`: each member has its own.
  Value record = fb.emit_value(Opcode::struct_new(struct_id), std::move(operands), std::move(element_ty),
                               PrivacyDomain::Unknown, at);
  // By now the written values have been lowered, so their own diagnostics appear even though
  // nothing is stored.
  if (!field) return;
  Value list = fb.emit_value(Opcode::sload(field->id), {}, declared, types::domain_of(declared), at);
  Value appended = fb.emit_value(Opcode::ListAppend, {list, record}, Ty::amount(), PrivacyDomain::Plaintext, at);
  fb.emit_effect(Opcode::sstore(field->id), {appended}, at);
}

// ---------------------------------------------------------------------------------------
// Assignment

void Builder::lower_assign(FunctionLowering& fb, const parser::LValue& target, parser::AssignOp op, Value value,
                           Span value_span) {
  // This applies to plain names as well as to elements and members, so it has to precede the test
  // for a name.
  if (!arms_.empty()) {
    lower_selected_assign(fb, target, op, value, value_span);
    return;
  }
  if (const auto* name = std::get_if<parser::Ident>(&target.node)) {
    assign_to_name(fb, *name, op, value, value_span);
    return;
  }
  const auto* index = std::get_if<parser::IndexLValue>(&target.node);
  const auto* member = std::get_if<parser::FieldLValue>(&target.node);
  // A target is a name, an index or a member, and names have returned above, so `member` is set
  // whenever `index` is null.
  const parser::LValue& base = index != nullptr ? *index->base : *member->base;
  // Only a place in storage can be written in place; a local struct or list is a value.
  std::optional<Value> container = lvalue_place(fb, base);
  std::optional<Entry> entry;
  // The initial value is only there because a `Value` is needed. The key is used for an index
  // target alone, and that case replaces it below.
  Value key = container ? *container : value;
  if (container) {
    if (index != nullptr) {
      // Lowered once and shared by the read and the write, so `m[k()] += 1` calls `k` a single
      // time.
      key = lower_expr(fb, index->index);
      entry = element_entry(fb.type_of(*container));
    } else {
      entry = member_entry(fb.type_of(*container), member->field.name);
    }
  }
  // True means the target was dealt with, possibly by a diagnostic, so nothing further may be
  // reported or written here.
  if (!container && assign_into_local(fb, target, op, value, value_span)) return;
  if (!entry) {
    // Anything else would compile to a contract that silently skips the write.
    report_unsupported_target(target);
    return;
  }
  std::vector<Value> place{*container};
  if (index != nullptr) place.push_back(key);
  if (op != parser::AssignOp::Set) {
    const PrivacyDomain domain = types::domain_of(entry->ty);
    // The operands are passed as a copy, since the write below needs the same container and key
    // again.
    Value old = fb.emit_value(entry->get, place, entry->ty, domain, value_span);
    value = combine(fb, op, old, value, entry->ty, domain, entry->ty.is_ciphertext(), value_span);
  }
  // The new value goes last. `m[k] += v` becomes a get of (m, k), the sum, and a set of (m, k,
  // sum).
  place.push_back(value);
  fb.emit_effect(entry->set, std::move(place), value_span);
}

// Reads down the path, then rebuilds each container on the way up and binds the local to the
// result. For `p.q[i] = v`, it reads `q` from `p`, makes a new `q` with `v` at `i`, makes a new
// `p` with that `q`, and rebinds `p`. False means the target was not handled and the caller has to
// report it.
bool Builder::assign_into_local(FunctionLowering& fb, const parser::LValue& target, parser::AssignOp op, Value value,
                                Span value_span) {
  std::vector<const parser::LValue*> steps;
  const parser::Ident& root = lvalue_root(target, steps);
  if (field_named_by(root) != nullptr) return false;
  auto binding = bindings().get(root.span);
  const auto* local = binding ? binding->get_if<resolver::Binding::Local>() : nullptr;
  if (local == nullptr) return false;
  if (fb.try_body && fb.try_body->unpassed.contains(local->id)) {
    report(diag::try_local_not_passed(root.span, root.name));
    // Returns true so that the caller does not add a second diagnostic for the same target.
    return true;
  }
  auto found = fb.locals.find(local->id);
  // A local that holds a storage reference is not a value that can be rebuilt, so it is left to
  // the caller.
  if (found == fb.locals.end() || fb.storage_refs.contains(found->second)) return false;

  // Down the path: the container at each step, the entry it reaches, and the index used.
  struct Step {
    Value container;
    Entry entry;
    std::optional<Value> index;
  };
  std::vector<Step> path;
  Value container = found->second;
  for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
    const Ty ty = fb.type_of(container);
    std::optional<Entry> entry;
    std::optional<Value> index;
    if (const auto* member = std::get_if<parser::FieldLValue>(&(*step)->node)) {
      entry = member_entry(ty, member->field.name);
    } else if (ty.is<Ty::List>()) {
      entry = element_entry(ty);
      index = lower_expr(fb, std::get<parser::IndexLValue>((*step)->node).index);
    }
    // A map within a local value ends up here, because only lists get an entry for an index.
    if (!entry) return false;
    path.push_back({container, *entry, index});
    // The last entry is not read on the way down: a plain assignment replaces it, and a compound
    // one reads it below.
    if (step + 1 == steps.rend()) break;
    std::vector<Value> operands{container};
    if (index) operands.push_back(*index);
    container = fb.emit_value(entry->get, std::move(operands), entry->ty, types::domain_of(entry->ty), value_span);
  }
  // A bare name has no steps; `lower_assign` has sent those to `assign_to_name` already.
  if (path.empty()) return false;

  const Step& leaf = path.back();
  if (op != parser::AssignOp::Set) {
    std::vector<Value> operands{leaf.container};
    if (leaf.index) operands.push_back(*leaf.index);
    const PrivacyDomain domain = types::domain_of(leaf.entry.ty);
    Value old = fb.emit_value(leaf.entry.get, std::move(operands), leaf.entry.ty, domain, value_span);
    value = combine(fb, op, old, value, leaf.entry.ty, domain, leaf.entry.ty.is_ciphertext(), value_span);
  }
  // Up the path: each container is copied with the new member or element in place.
  for (auto step = path.rbegin(); step != path.rend(); ++step) {
    std::vector<Value> operands{step->container};
    if (step->index) operands.push_back(*step->index);
    operands.push_back(value);
    const Ty ty = fb.type_of(step->container);
    value = fb.emit_value(step->entry.set, std::move(operands), ty, types::domain_of(ty), value_span);
  }
  // Only this local is rebound. Another local bound to the old value still sees the old contents.
  fb.locals[local->id] = value;
  return true;
}

// Clears a map entry with one instruction. Other targets are assigned the zero value of their type
// through `lower_assign`, so they follow the same rules as a written assignment.
void Builder::lower_delete(FunctionLowering& fb, const parser::DeleteStmt& stmt) {
  const parser::LValue& target = stmt.target;
  if (const auto* index = std::get_if<parser::IndexLValue>(&target.node)) {
    // A map entry is cleared where it lies: every slot of a struct, the whole of a text.
    std::optional<Value> container = lvalue_place(fb, *index->base);
    // A list element does not take this route: it is overwritten with zero and the list keeps its
    // length.
    if (container && fb.type_of(*container).is<Ty::Map>()) {
      Value key = lower_expr(fb, index->index);
      fb.emit_effect(Opcode::MapDelete, {*container, key}, stmt.span);
      return;
    }
  }
  const Ty ty = types().target_ty(types::target_key(target));
  // Counts the struct itself too, so a flat struct of 1023 plain members just fits and one of 1024
  // does not.
  std::uint32_t budget = 1024;
  std::optional<Value> nothing = zero_value(fb, ty, stmt.span, budget);
  if (!nothing) {
    report(diag::unsupported_form(
        stmt.span, ty.is<Ty::Map>() ? diag::UnsupportedForm::Delete : diag::UnsupportedForm::DeleteTooLarge));
    return;
  }
  lower_assign(fb, target, parser::AssignOp::Set, *nothing, stmt.span);
}

// Only chooses the wording and the span; it is called once the target is known to have no
// lowering.
void Builder::report_unsupported_target(const parser::LValue& target) {
  std::vector<const parser::LValue*> steps;
  const parser::Ident& root = lvalue_root(target, steps);

  // The span runs from the root name to the end of the outermost step, so `a.b.c` is marked whole.
  Span at = root.span;
  if (const auto* field = std::get_if<parser::FieldLValue>(&target.node)) {
    at.end = field->field.span.end;
  } else if (const auto* index = std::get_if<parser::IndexLValue>(&target.node)) {
    // The closing bracket is not in the tree; it follows the index expression.
    at.end = index->index.span().end + 1;
  }

  std::size_t indexes = 0;
  // Each comparison adds 0 or 1, which gives the number of index steps in the path.
  for (const parser::LValue* step : steps) indexes += std::holds_alternative<parser::IndexLValue>(step->node);
  const bool storage = field_named_by(root) != nullptr;
  const bool outer_is_member = std::holds_alternative<parser::FieldLValue>(target.node);
  diag::UnsupportedTarget kind = diag::UnsupportedTarget::Other;
  // Tested first, so a path with two indexes gets this kind whatever members it also contains.
  if (indexes >= 2) {
    kind = diag::UnsupportedTarget::NestedIndex;
  } else if (steps.size() == 1) {
    kind = !outer_is_member ? diag::UnsupportedTarget::LocalElement
           : storage        ? diag::UnsupportedTarget::StructFieldMember
                            : diag::UnsupportedTarget::LocalStructMember;
  } else if (steps.size() == 2 && outer_is_member && indexes == 1 &&
             std::holds_alternative<parser::IndexLValue>(steps[1]->node)) {
    // This is the shape `m[k].a`: the steps are outermost first, so `steps[0]` is `.a` and
    // `steps[1]` is `[k]`. A stored root that is not a map stays `Other`.
    if (!storage) {
      kind = diag::UnsupportedTarget::LocalElement;
    } else if (declared_field_type(root).is<Ty::Map>()) {
      kind = diag::UnsupportedTarget::MapElementMember;
    }
  }
  report(diag::unsupported_assign_target(at, kind, root.name));
}

// A field is written with a store instruction, while a local is only bound to a new value and
// needs no instruction for the write itself.
void Builder::assign_to_name(FunctionLowering& fb, const parser::Ident& name, parser::AssignOp op, Value value,
                             Span value_span) {
  const bool compound = op != parser::AssignOp::Set;
  if (const FieldEntry* field = field_named_by(name)) {
    if (compound) {
      Value old = fb.emit_value(Opcode::sload(field->id), {}, field->ty, field->domain, name.span);
      // Here the field's domain states whether it holds ciphertexts, and `combine` checks the
      // types as well.
      value = combine(fb, op, old, value, field->ty, field->domain, field->domain == PrivacyDomain::Encrypted,
                      value_span);
    }
    fb.emit_effect(Opcode::sstore(field->id), {value}, value_span);
    return;
  }

  auto binding = bindings().get(name.span);
  const auto* local = binding ? binding->get_if<resolver::Binding::Local>() : nullptr;
  // A name that is neither a field nor a local has nothing to bind, so nothing is emitted for the
  // write.
  if (!local) return;
  auto& locals = fb.locals;
  if (compound) {
    auto current = locals.find(local->id);
    if (current != locals.end()) {
      Value old = current->second;
      // Passing false does not force a plaintext operation: `combine` still switches to the
      // encrypted one if either operand is a ciphertext.
      value = combine(fb, op, old, value, fb.type_of(old), fb.domain_of(old), false, value_span);
    }
  }
  // The joins and loops above compare and pass on these bindings by local id, so the new value
  // must replace the entry under the same id.
  locals.insert_or_assign(local->id, value);
}

}  // namespace zerlinth::lower
