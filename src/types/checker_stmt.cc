// Statements and guards: locals get their types, assignment targets are recorded, and the
// arguments of `emit` and `revert_with` are checked against their declarations.
#include <algorithm>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "support/limits.h"
#include "support/overloaded.h"
#include "types/checker.h"
#include "types/diag.h"
#include "types/operator.h"

namespace zerlinth::types {
namespace {

using zerlinth::diag::Span;
using resolver::Binding;

// Maps a compound assignment to the binary operator it applies, so that `x += v` is typed by the
// same rules as `x + v`. It is meant for compound operators: check_assign deals with `Set` and
// returns before it gets here.
parser::BinaryOp binary_op_of(parser::AssignOp op) {
  switch (op) {
    case parser::AssignOp::Add: return parser::BinaryOp::Add;
    case parser::AssignOp::Sub: return parser::BinaryOp::Sub;
    case parser::AssignOp::Mul: return parser::BinaryOp::Mul;
    case parser::AssignOp::Div: return parser::BinaryOp::Div;
    case parser::AssignOp::Mod: return parser::BinaryOp::Mod;
    // `Set` has no binary operator. It leaves the switch and gets the fallback value below, which
    // gives the function a result on every path but carries no meaning for a plain assignment.
    case parser::AssignOp::Set: break;
  }
  return parser::BinaryOp::Add;
}

// An unknown type passes as well, so a condition whose type could not be determined does not draw
// a mismatch report on top.
bool is_bool_or_encrypted_bool(const Ty& ty) {
  return ty.is<Ty::Bool>() || ty.is_unknown() || ty == Ty::ciphertext(Ty::boolean());
}

// The declaration of kind `Kind` (an event or an error) that `name` is bound to, if any.
template <class Kind>
std::optional<resolver::DeclId> declared_id(const resolver::BindingTable& bindings, const parser::Ident& name) {
  // The lookup key is the span of this use of the name, not its text. A name with no binding, or
  // one bound to another kind of declaration, gives nullopt.
  const std::optional<Binding> binding = bindings.get(name.span);
  const Kind* declared = binding ? binding->get_if<Kind>() : nullptr;
  return declared ? std::optional<resolver::DeclId>(declared->id) : std::nullopt;
}

// The types recorded for the declaration `id`, or null when there is none.
const std::vector<Ty>* declared_in(const std::unordered_map<resolver::DeclId, std::vector<Ty>>& declared,
                                   std::optional<resolver::DeclId> id) {
  // A missing id and an id without an entry both end up as `end()`, so a single test covers them.
  // The returned pointer refers into the map and is not a copy.
  auto found = id ? declared.find(*id) : declared.end();
  return found == declared.end() ? nullptr : &found->second;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Statements

void Checker::give_local_type(Span name_span, Ty ty) {
  // The local is found by the span of its declaring name. If no local is declared there, the type
  // is dropped silently.
  if (const resolver::LocalInfo* local = resolved_.table.local_declared_at(name_span)) {
    table_.set_local(local->id, std::move(ty));
  }
}

void Checker::check_block(const parser::Block& block) {
  for (const parser::Stmt& stmt : block) check_stmt(stmt);
}

void Checker::check_assign(const parser::AssignStmt& assign) {
  // The target comes first because its type is what a plain assignment checks the value against.
  Ty target = synth_lvalue(assign.target);
  if (assign.op == parser::AssignOp::Set) {
    check_expr(assign.value, target);
    return;
  }
  Ty value = synth_expr(assign.value);
  const parser::BinaryOp op = binary_op_of(assign.op);
  // A compound assignment is typed in two steps: the operator must accept target and value, and
  // then its result must fit back into the target.
  std::optional<BinaryDispatch> dispatch = dispatch_binary(op, target, value);
  const Span value_span = assign.value.span();
  if (!dispatch) {
    report(diag::binary_not_applicable(value_span, binop_name(op), render(target), render(value)));
    return;
  }
  // The operator needs the right operand encrypted, so a value of type T is recorded as lifted to
  // ciphertext<T>. The record is keyed by the value's span.
  if (dispatch->lift_right) table_.record_lift({value_span, value, Ty::ciphertext(value)});
  if (both_known_and_differ(target, dispatch->result)) {
    report(diag::type_mismatch(value_span, render(target), render(dispatch->result)));
  }
}

void Checker::check_stmt(const parser::Stmt& stmt) {
  // The depth counts nesting, not the number of statements: an `if` inside a top-level `for` runs
  // at depth 2, while siblings share a depth. At the limit the statement is reported and its
  // children are not visited, which bounds the recursion. This return precedes the increment, so
  // the counter stays balanced.
  if (stmt_depth_ >= limits::kMaxStmtDepth) {
    report(diag::expression_too_deep(stmt.span()));
    return;
  }
  ++stmt_depth_;
  stmt.visit(Overloaded{
      [&](const parser::LetStmt& let) {
        if (let.ty) {
          Ty declared = lower_type(*let.ty);
          check_expr(let.value, declared);
          // The local gets its declared type whatever the check of the value found, so later uses
          // follow the annotation. The move has to come after check_expr, which still reads
          // `declared`.
          give_local_type(let.name.span, std::move(declared));
        } else {
          give_local_type(let.name.span, synth_expr(let.value));
        }
      },
      [&](const parser::AssignStmt& assign) { check_assign(assign); },
      [&](const parser::ExprStmt& e) { synth_expr(e.expr); },
      [&](const parser::MatchStmt& match) { check_match(match); },
      [&](const parser::IfStmt& if_stmt) {
        // A plain `if` requires a clear bool here and for each `else if`; the encrypted form below
        // also takes ciphertext<bool>.
        check_expr(if_stmt.cond, Ty::boolean());
        check_block(if_stmt.then_branch);
        for (const auto& [cond, block] : if_stmt.else_ifs) {
          check_expr(cond, Ty::boolean());
          check_block(block);
        }
        if (if_stmt.else_block) check_block(*if_stmt.else_block);
      },
      [&](const parser::EncryptedWhenStmt& when) {
        Ty cond = synth_expr(when.cond);
        if (!is_bool_or_encrypted_bool(cond)) {
          report(diag::type_mismatch(when.cond.span(), "bool or ciphertext<bool>", render(cond)));
        }
        check_block(when.then_branch);
        if (when.otherwise) check_block(*when.otherwise);
      },
      [&](const parser::ForStmt& for_stmt) { check_for(for_stmt); },
      [&](const parser::TryActionStmt& try_stmt) {
        check_block(try_stmt.body);
        // The binding gets its text type before the handler is checked, since the handler is where
        // it can be read.
        if (try_stmt.binding) give_local_type(try_stmt.binding->span, Ty::text());
        check_block(try_stmt.handler);
      },
      [&](const parser::EmitStmt& emit) {
        // `declared` is null when the name is not bound to an event or no argument types are
        // recorded for it; check_declared_args accepts that.
        const std::vector<Ty>* declared =
            declared_in(table_.event_args, declared_id<Binding::Event>(resolved_.table, emit.event));
        check_declared_args(declared, emit.event, emit.args, emit.span, &diag::event_arity);
      },
      [&](const parser::TransferStmt& transfer) {
        check_expr(transfer.amount, Ty::amount());
        if (transfer.from) check_expr(*transfer.from, Ty::address());
        check_expr(transfer.to, Ty::address());
      },
      [&](const parser::AppendStmt& append) { check_append(append); },
      [&](const parser::DiscardStmt& discard) { synth_lvalue(discard.target); },
      [&](const parser::DeleteStmt& del) { synth_lvalue(del.target); },
      [&](const parser::ReturnStmt& ret) {
        // Inside an action the statement itself is the error, so its value is not examined.
        // Elsewhere a value is checked against the return type if there is one, and otherwise only
        // has its type synthesized.
        if (in_action_) {
          report(diag::return_in_action(ret.span));
        } else if (ret.value && return_ty_) {
          check_expr(*ret.value, *return_ty_);
        } else if (ret.value) {
          synth_expr(*ret.value);
        }
      },
      [&](const parser::RevertWithStmt& revert) {
        const std::vector<Ty>* declared =
            declared_in(table_.error_fields, declared_id<Binding::Error>(resolved_.table, revert.error));
        check_declared_args(declared, revert.error, revert.args, revert.span, &diag::error_arity);
      },
  });
  --stmt_depth_;
}

void Checker::check_match(const parser::MatchStmt& match) {
  // The scrutinee is synthesized once, and its type then serves the pattern of every arm.
  Ty scrutinee = synth_expr(match.scrutinee);
  for (const parser::MatchArm& arm : match.arms) {
    check_pattern(scrutinee, arm.pattern);
    std::visit(Overloaded{
                   [&](const parser::Block& block) { check_block(block); },
                   [&](const Box<parser::Stmt>& single) { check_stmt(*single); },
               },
               arm.body);
  }
}

void Checker::check_for(const parser::ForStmt& for_stmt) {
  Ty iterable = synth_expr(for_stmt.iterable);
  // The element type stays unknown unless the iterable is a list. The loop variable then still
  // gets a type and the body is still checked, even after the report below.
  Ty element = Ty::unknown();
  if (const auto* list = iterable.get_if<Ty::List>()) {
    element = list->element;
  } else if (!iterable.is_unknown()) {
    report(diag::for_over_non_list(for_stmt.span, render(iterable)));
  }
  // This must come before the body is checked, because the body may use the loop variable.
  give_local_type(for_stmt.var.span, std::move(element));
  check_block(for_stmt.body);
}

void Checker::check_append(const parser::AppendStmt& append) {
  auto binding = resolved_.table.get(append.collection.span);
  const auto* s = binding ? binding->get_if<Binding::Struct>() : nullptr;
  // At most one of `fields` and `element` ends up set. When both stay empty, the entries are
  // synthesized without an expected type.
  const std::vector<StructField>* fields = s ? record_fields(table_.decl_ty(s->id)) : nullptr;
  // Appended to a list field: a struct element is named member by member, any other element
  // is the value written (`append xs { value: v }`); each is checked against its type.
  std::optional<Ty> element;
  if (const auto* field = binding ? binding->get_if<Binding::Field>() : nullptr) {
    if (const auto* list = table_.decl_ty(field->id).get_if<Ty::List>()) {
      fields = record_fields(list->element);
      // A list whose element type is unknown leaves `element` empty, so its entries are not
      // checked against a type that says nothing.
      if (!fields && !list->element.is_unknown()) element = list->element;
    }
  }
  for (const parser::FieldAssignment& entry : append.fields) {
    const StructField* field = nullptr;
    if (fields) {
      for (const StructField& f : *fields) {
        // The search does not stop at the first match, so if two fields shared a name the later
        // one would be used.
        if (f.name == entry.name.name) field = &f;
      }
    }
    if (field) {
      check_expr(entry.value, field->ty);
    } else if (element) {
      check_expr(entry.value, *element);
    } else {
      synth_expr(entry.value);
    }
  }
}

void Checker::check_declared_args(const std::vector<Ty>* declared, const parser::Ident& name,
                                  const std::vector<parser::Expr>& args, Span span, ArityDiagnostic arity) {
  // Without a declaration there is nothing to compare with, but the arguments are still
  // synthesized so that the expressions inside them get typed.
  if (!declared) {
    for (const parser::Expr& arg : args) synth_expr(arg);
    return;
  }
  if (declared->size() != args.size()) report(arity(span, name.name, declared->size(), args.size()));
  // Only the positions that both lists have are compared. With three declared types and two
  // arguments, the arity is reported as 3 against 2, and then the first two arguments are checked;
  // the minimum keeps the index inside both vectors.
  check_args_against(args, *declared, std::min(declared->size(), args.size()));
}

// A `when` guard may be encrypted, while a `given` guard must be a clear bool. An `only` guard has
// nothing checked here.
void Checker::check_guard(const parser::Guard& guard) {
  std::visit(Overloaded{
                 [&](const parser::WhenGuard& when) {
                   Ty cond = synth_expr(when.cond);
                   if (!is_bool_or_encrypted_bool(cond)) {
                     report(diag::type_mismatch(when.cond.span(), "bool", render(cond)));
                   }
                 },
                 [](const parser::OnlyGuard&) {},
                 [&](const parser::GivenGuard& given) { check_expr(given.cond, Ty::boolean()); },
             },
             guard);
}

}  // namespace zerlinth::types
