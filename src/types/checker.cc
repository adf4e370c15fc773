#include "types/checker.h"

#include <algorithm>
#include <utility>

#include "support/overloaded.h"
#include "types/diag.h"
#include "types/operator.h"
#include "support/limits.h"

namespace zerlinth::types {
namespace {

using zerlinth::diag::Span;
using resolver::Binding;
using resolver::DeclKind;


parser::BinaryOp binary_op_of(parser::AssignOp op) {
  switch (op) {
    case parser::AssignOp::Add: return parser::BinaryOp::Add;
    case parser::AssignOp::Sub: return parser::BinaryOp::Sub;
    case parser::AssignOp::Mul: return parser::BinaryOp::Mul;
    case parser::AssignOp::Div: return parser::BinaryOp::Div;
    case parser::AssignOp::Mod: return parser::BinaryOp::Mod;
    case parser::AssignOp::Set: break;
  }
  return parser::BinaryOp::Add;
}

bool is_bool_or_encrypted_bool(const Ty& ty) {
  return ty.is<Ty::Bool>() || ty.is_unknown() || ty == Ty::ciphertext(Ty::boolean());
}

}  // namespace

TypedFile typecheck(resolver::ResolvedFile resolved) {
  Checker checker(std::move(resolved));
  checker.run();
  return std::move(checker).finish();
}

bool Checker::both_known_and_differ(const Ty& a, const Ty& b) {
  return !a.is_unknown() && !b.is_unknown() && a != b;
}

Checker::Checker(resolver::ResolvedFile resolved) : resolved_(std::move(resolved)) {
  const auto& modifier = resolved_.file.top_level.modifier;
  fields_encrypted_by_default_ =
      modifier && (*modifier == parser::Visibility::Encrypted || *modifier == parser::Visibility::Sealed ||
                   *modifier == parser::Visibility::Confidential);
}

TypedFile Checker::finish() && {
  return TypedFile{std::move(resolved_), std::move(table_), std::move(diagnostics_)};
}

void Checker::run() {
  register_records();
  register_signatures();
  for (const parser::TopLevelDecl& decl : resolved_.file.top_level.decls) check_decl(decl);
}

// ---------------------------------------------------------------------------------------
// Passes 1 and 2

std::optional<resolver::DeclId> Checker::find_decl(const parser::Ident& name, DeclKind kind) const {
  // The registration of this very declaration when there is one; a declaration of the same
  // name and kind elsewhere (inside a version block) otherwise.
  const resolver::BindingTable& table = resolved_.table;
  if (const resolver::DeclInfo* info = table.decl_declared_at(name.span); info && info->kind == kind && info->name == name.name) {
    return info->id;
  }
  if (const resolver::DeclInfo* info = table.first_decl_named(kind, name.name)) return info->id;
  return std::nullopt;
}

void Checker::register_records() {
  for (const parser::TopLevelDecl& decl : resolved_.file.top_level.decls) {
    auto lower_fields = [&](const std::vector<parser::FieldDecl>& fields) {
      std::vector<StructField> out;
      for (const parser::FieldDecl& field : fields) out.push_back({field.name.name, declared_type(field.ty), field.span});
      return out;
    };
    if (const auto* s = decl.as<parser::StructDecl>()) {
      const StructId id{static_cast<std::uint32_t>(table_.structs.size())};
      table_.structs.push_back({s->name.name, lower_fields(s->fields), s->name.span, s->span});
      if (auto decl_id = find_decl(s->name, DeclKind::Struct)) table_.set_decl(*decl_id, Ty::Struct{id});
    } else if (const auto* c = decl.as<parser::CredentialDecl>()) {
      const CredentialId id{static_cast<std::uint32_t>(table_.credentials.size())};
      table_.credentials.push_back({c->name.name, lower_fields(c->fields), c->name.span, c->span});
      if (auto decl_id = find_decl(c->name, DeclKind::Credential)) table_.set_decl(*decl_id, Ty::Credential{id});
    }
  }
}

void Checker::register_signatures() {
  auto param_types = [&](const std::vector<parser::Arg>& args) {
    std::vector<Ty> out;
    for (const parser::Arg& arg : args) out.push_back(declared_type(arg.ty));
    return out;
  };
  auto result_type = [&](const std::optional<parser::Type>& returns) {
    return returns ? declared_type(*returns) : Ty::unit();
  };
  for (const parser::TopLevelDecl& decl : resolved_.file.top_level.decls) {
    decl.visit(Overloaded{
        [&](const parser::FieldDecl& field) {
          Ty ty = field_type(field);
          if (auto id = find_decl(field.name, DeclKind::Field)) table_.set_decl(*id, std::move(ty));
        },
        [&](const parser::ErrorDecl& error) {
          std::vector<Ty> fields;
          for (const parser::ErrorField& field : error.fields) fields.push_back(declared_type(field.ty));
          if (auto id = find_decl(error.name, DeclKind::Error)) table_.error_fields[*id] = std::move(fields);
        },
        [&](const parser::EventDecl& event) {
          std::vector<Ty> args;
          for (const parser::EventArg& arg : event.args) args.push_back(declared_type(arg.ty));
          if (auto id = find_decl(event.name, DeclKind::Event)) table_.event_args[*id] = std::move(args);
        },
        [&](const parser::ActionDecl& action) {
          Ty fn = Ty::fn(param_types(action.args), Ty::unit());
          if (auto id = find_decl(action.name, DeclKind::Action)) table_.set_decl(*id, std::move(fn));
        },
        [&](const parser::ViewDecl& view) {
          Ty fn = Ty::fn(param_types(view.args), result_type(view.returns));
          if (auto id = find_decl(view.name, DeclKind::View)) table_.set_decl(*id, std::move(fn));
        },
        [&](const parser::RevealDecl& reveal) {
          Ty fn = Ty::fn(param_types(reveal.args), result_type(reveal.returns));
          if (auto id = find_decl(reveal.name, DeclKind::Reveal)) table_.set_decl(*id, std::move(fn));
        },
        [](const parser::MetadataDecl&) {},
        [](const parser::StructDecl&) {},
        [](const parser::CredentialDecl&) {},
        [](const parser::VersionDecl&) {},
        [](const parser::MigrateDecl&) {},
        [](const parser::OnDestroyBlock&) {},
        [](const parser::SelectiveDisclosureDecl&) {},
    });
  }
}

// ---------------------------------------------------------------------------------------
// Declared types, lowered once each

Ty Checker::declared_type(const parser::Type& type) {
  const Span span = type.span();
  // An empty span may be shared by several recovered nodes; those are not cached.
  if (span.start == span.end) return lower_type(type);
  if (auto found = lowered_.find(span); found != lowered_.end()) return found->second;
  Ty ty = lower_type(type);
  lowered_.emplace(span, ty);
  return ty;
}

Ty Checker::field_type(const parser::FieldDecl& field) {
  Ty ty = declared_type(field.ty);
  const bool encrypted = field.visibility ? *field.visibility == parser::Visibility::Encrypted
                                          : fields_encrypted_by_default_;
  return encrypted ? Ty::wrap_ciphertext(std::move(ty)) : ty;
}

// ---------------------------------------------------------------------------------------
// Statements

void Checker::give_local_type(Span name_span, Ty ty) {
  if (const resolver::LocalInfo* local = resolved_.table.local_declared_at(name_span)) {
    table_.set_local(local->id, std::move(ty));
  }
}

void Checker::check_block(const parser::Block& block) {
  for (const parser::Stmt& stmt : block) check_stmt(stmt);
}

void Checker::check_assign(const parser::AssignStmt& assign) {
  Ty target = synth_lvalue(assign.target);
  if (assign.op == parser::AssignOp::Set) {
    check_expr(assign.value, target);
    return;
  }
  Ty value = synth_expr(assign.value);
  const parser::BinaryOp op = binary_op_of(assign.op);
  std::optional<BinaryDispatch> dispatch = dispatch_binary(op, target, value);
  const Span value_span = assign.value.span();
  if (!dispatch) {
    report(diag::binary_not_applicable(value_span, binop_name(op), render(target), render(value)));
    return;
  }
  if (dispatch->lift_right) table_.record_lift({value_span, value, Ty::ciphertext(value)});
  if (both_known_and_differ(target, dispatch->result)) {
    report(diag::type_mismatch(value_span, render(target), render(dispatch->result)));
  }
}

void Checker::check_stmt(const parser::Stmt& stmt) {
  if (stmt_depth_ >= limits::kMaxStmtDepth) {
    report(diag::expression_too_deep(stmt.span()));
    return;
  }
  ++stmt_depth_;
  stmt.visit(
      Overloaded{
          [&](const parser::LetStmt& let) {
            if (let.ty) {
              Ty declared = lower_type(*let.ty);
              check_expr(let.value, declared);
              give_local_type(let.name.span, std::move(declared));
            } else {
              give_local_type(let.name.span, synth_expr(let.value));
            }
          },
          [&](const parser::AssignStmt& assign) { check_assign(assign); },
          [&](const parser::ExprStmt& e) { synth_expr(e.expr); },
          [&](const parser::MatchStmt& match) {
            Ty scrutinee = synth_expr(match.scrutinee);
            for (const parser::MatchArm& arm : match.arms) {
              Ty pattern = synth_expr(arm.pattern);
              if (both_known_and_differ(scrutinee, pattern)) {
                report(diag::pattern_mismatch(arm.pattern.span(), render(scrutinee), render(pattern)));
              }
              std::visit(Overloaded{
                             [&](const parser::Block& block) { check_block(block); },
                             [&](const Box<parser::Stmt>& single) { check_stmt(*single); },
                         },
                         arm.body);
            }
          },
          [&](const parser::IfStmt& if_stmt) {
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
          [&](const parser::ForStmt& for_stmt) {
            Ty iterable = synth_expr(for_stmt.iterable);
            Ty element = Ty::unknown();
            if (const auto* list = iterable.get_if<Ty::List>()) {
              element = *list->element;
            } else if (!iterable.is_unknown()) {
              report(diag::for_over_non_list(for_stmt.span, render(iterable)));
            }
            give_local_type(for_stmt.var.span, std::move(element));
            check_block(for_stmt.body);
          },
          [&](const parser::TryActionStmt& try_stmt) {
            check_block(try_stmt.body);
            if (try_stmt.binding) give_local_type(try_stmt.binding->span, Ty::text());
            check_block(try_stmt.handler);
          },
          [&](const parser::EmitStmt& emit) {
            auto binding = resolved_.table.get(emit.event.span);
            const auto* event = binding ? binding->get_if<Binding::Event>() : nullptr;
            auto declared = event ? table_.event_args.find(event->id) : table_.event_args.end();
            if (declared == table_.event_args.end()) {
              for (const parser::Expr& arg : emit.args) synth_expr(arg);
              return;
            }
            const std::vector<Ty>& types = declared->second;
            if (types.size() != emit.args.size()) {
              report(diag::event_arity(emit.span, emit.event.name, types.size(), emit.args.size()));
            }
            check_args_against(emit.args, types, std::min(types.size(), emit.args.size()));
          },
          [&](const parser::TransferStmt& transfer) {
            check_expr(transfer.amount, Ty::amount());
            if (transfer.from) check_expr(*transfer.from, Ty::address());
            check_expr(transfer.to, Ty::address());
          },
          [&](const parser::AppendStmt& append) {
            auto binding = resolved_.table.get(append.collection.span);
            const auto* s = binding ? binding->get_if<Binding::Struct>() : nullptr;
            const std::vector<StructField>* fields = s ? record_fields(table_.decl_ty(s->id)) : nullptr;
            for (const parser::FieldAssignment& entry : append.fields) {
              const StructField* field = nullptr;
              if (fields) {
                for (const StructField& f : *fields) {
                  if (f.name == entry.name.name) field = &f;
                }
              }
              if (field) {
                check_expr(entry.value, field->ty);
              } else {
                synth_expr(entry.value);
              }
            }
          },
          [&](const parser::DiscardStmt& discard) { synth_lvalue(discard.target); },
          [&](const parser::DeleteStmt& del) { synth_lvalue(del.target); },
          [&](const parser::ReturnStmt& ret) {
            if (in_action_) {
              report(diag::return_in_action(ret.span));
            } else if (ret.value && return_ty_) {
              check_expr(*ret.value, *return_ty_);
            } else if (ret.value) {
              synth_expr(*ret.value);
            }
          },
          [&](const parser::RevertWithStmt& revert) {
            auto binding = resolved_.table.get(revert.error.span);
            const auto* error = binding ? binding->get_if<Binding::Error>() : nullptr;
            auto declared = error ? table_.error_fields.find(error->id) : table_.error_fields.end();
            if (declared == table_.error_fields.end()) {
              for (const parser::Expr& arg : revert.args) synth_expr(arg);
              return;
            }
            const std::vector<Ty>& types = declared->second;
            if (types.size() != revert.args.size()) {
              report(diag::error_arity(revert.span, revert.error.name, types.size(), revert.args.size()));
            }
            check_args_against(revert.args, types, std::min(types.size(), revert.args.size()));
          },
      });
  --stmt_depth_;
}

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

// ---------------------------------------------------------------------------------------
// Declarations

void Checker::give_params_types(const std::vector<parser::Arg>& args) {
  for (const parser::Arg& arg : args) give_local_type(arg.name.span, declared_type(arg.ty));
}

void Checker::check_action(const parser::ActionDecl& action) {
  in_action_ = true;
  return_ty_.reset();
  give_params_types(action.args);
  for (const parser::Annotation& annotation : action.annotations) {
    for (const parser::AnnotationArg& arg : annotation.args) {
      std::visit(Overloaded{
                     [&](const parser::Expr& positional) { synth_expr(positional); },
                     [&](const parser::NamedAnnotationArg& named) { synth_expr(named.value); },
                 },
                 arg);
    }
  }
  for (const parser::Guard& guard : action.guards) check_guard(guard);
  for (const parser::ActionQualifier& qualifier : action.qualifiers) {
    std::visit(Overloaded{
                   [&](const parser::VerifiedByQualifier& q) { check_expr(q.verifier, Ty::bytes()); },
                   [&](const parser::PqSignedQualifier& q) {
                     Ty first = synth_expr(q.key);
                     if (!first.is<Ty::Hash>() && !first.is<Ty::Bytes>() && !first.is_unknown()) {
                       report(diag::type_mismatch(q.key.span(), "bytes or hash", render(first)));
                     }
                     check_expr(q.message, Ty::bytes());
                     check_expr(q.signature, Ty::pq_key());
                   },
                   [&](const parser::VdfLockedQualifier& q) { check_expr(q.delay, Ty::duration()); },
               },
               qualifier);
  }
  check_block(action.body);
  in_action_ = false;
}

void Checker::check_reveal(const parser::RevealDecl& reveal) {
  give_params_types(reveal.args);
  for (const parser::Guard& guard : reveal.guards) check_guard(guard);
  if (!reveal.body) {
    Ty revealed = resolve_ident_ty(reveal.name);
    if (!revealed.is_ciphertext() && !revealed.is_unknown()) report(diag::reveal_of_plaintext(reveal.span));
  } else {
    return_ty_ = reveal.returns ? declared_type(*reveal.returns) : Ty::unit();
    check_expr(*reveal.body, *return_ty_);
  }
  if (reveal.target) {
    if (const auto* target = std::get_if<parser::Expr>(&*reveal.target)) check_expr(*target, Ty::address());
  }
}

void Checker::check_decl(const parser::TopLevelDecl& decl) {
  decl.visit(
      Overloaded{
          [&](const parser::MetadataDecl& metadata) {
            std::visit(Overloaded{
                           [&](const parser::PlainMetadata& plain) { synth_expr(plain.value); },
                           [&](const parser::AllocationMetadata& allocation) {
                             check_expr(allocation.amount, Ty::amount());
                           },
                       },
                       metadata.value);
          },
          [&](const parser::FieldDecl& field) {
            Ty ty = field_type(field);
            if (field.init) check_expr(*field.init, ty);
          },
          [&](const parser::StructDecl& s) {
            for (const parser::FieldDecl& field : s.fields) {
              if (field.init) check_expr(*field.init, declared_type(field.ty));
            }
          },
          [&](const parser::CredentialDecl& c) {
            for (const parser::FieldDecl& field : c.fields) {
              if (field.init) check_expr(*field.init, declared_type(field.ty));
            }
          },
          [](const parser::ErrorDecl&) {},
          [](const parser::EventDecl&) {},
          [&](const parser::ActionDecl& action) { check_action(action); },
          [&](const parser::ViewDecl& view) {
            give_params_types(view.args);
            return_ty_ = view.returns ? declared_type(*view.returns) : Ty::unit();
            for (const parser::Guard& guard : view.guards) check_guard(guard);
            check_expr(view.body, *return_ty_);
          },
          [&](const parser::RevealDecl& reveal) { check_reveal(reveal); },
          [&](const parser::VersionDecl& version) {
            for (const parser::TopLevelDecl& nested : version.decls) check_decl(nested);
          },
          [&](const parser::MigrateDecl& migrate) {
            // A migration returns nothing; a result type left over from a view must not apply.
            return_ty_.reset();
            check_block(migrate.body);
          },
          [&](const parser::OnDestroyBlock& on_destroy) {
            in_action_ = true;
            return_ty_.reset();
            check_block(on_destroy.body);
            in_action_ = false;
          },
          [&](const parser::SelectiveDisclosureDecl& disclosure) {
            give_params_types(disclosure.args);
            check_expr(disclosure.body, Ty::boolean());
          },
      });
}

}  // namespace zerlinth::types
