/*
 * Drives the type check of one resolved file. The first pass gives types to structs, credentials
 * and fields with listed choice values, the second to fields and callables, and the third checks
 * bodies and initial values against what those two stored. The order matters because lowering a
 * type name reads the declaration's entry in `table_`. `lowered_` lets the passes share one
 * lowering of a written type, while `return_ty_` and `in_action_` hold the context of the
 * declaration being checked, so they have to be right before its body is entered.
 */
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

}  // namespace

// `finish` can be called on an rvalue only, hence the move, and it empties the checker, so `run`
// has to come first.
TypedFile typecheck(resolver::ResolvedFile resolved) {
  Checker checker(std::move(resolved));
  checker.run();
  return std::move(checker).finish();
}

// Unknown agrees with everything: amount against text differs, Unknown against text does not. This
// keeps one mistake from causing further reports.
bool Checker::both_known_and_differ(const Ty& a, const Ty& b) {
  return !a.is_unknown() && !b.is_unknown() && a != b;
}

Checker::Checker(resolver::ResolvedFile resolved) : resolved_(std::move(resolved)) {
  // Read through `resolved_`, since the parameter has already been moved from. A file without a
  // modifier leaves the flag false.
  const auto& modifier = resolved_.file.top_level.modifier;
  fields_encrypted_by_default_ =
      modifier && (*modifier == parser::Visibility::Encrypted || *modifier == parser::Visibility::Sealed ||
                   *modifier == parser::Visibility::Confidential);
}

TypedFile Checker::finish() && {
  // The table lives on through lowering, the peak of a compile.
  table_.shrink_to_fit();
  return TypedFile{std::move(resolved_), std::move(table_), std::move(diagnostics_)};
}

void Checker::run() {
  // Signatures may name a struct or credential, so those need their types before any parameter or
  // result is lowered.
  register_records();
  register_signatures();
  // A view declared `returns choice` takes the choice its body gives: such views are checked
  // first, so that a call written above one already sees that choice.
  const auto returns_bare_choice = [](const parser::TopLevelDecl& decl) {
    const auto* view = decl.as<parser::ViewDecl>();
    const auto* bare = view && view->returns ? std::get_if<parser::ChoiceType>(&view->returns->node) : nullptr;
    // A listed choice, another result type, a missing result and a declaration that is no view all
    // give false.
    return bare != nullptr && bare->values.empty();
  };
  for (const parser::TopLevelDecl& decl : resolved_.file.top_level.decls) {
    if (returns_bare_choice(decl)) check_decl(decl);
  }
  // The same test negated, so a declaration is checked in just one of the two loops; a second
  // check would report its mistakes twice.
  for (const parser::TopLevelDecl& decl : resolved_.file.top_level.decls) {
    if (!returns_bare_choice(decl)) check_decl(decl);
  }
}

// ---------------------------------------------------------------------------------------
// Passes 1 and 2

std::optional<resolver::DeclId> Checker::find_decl(const parser::Ident& name, DeclKind kind) const {
  // The registration of this very declaration when there is one; a declaration of the same
  // name and kind elsewhere (inside a version block) otherwise.
  const resolver::BindingTable& table = resolved_.table;
  // The span alone does not settle it: kind and name must match as well, or the search goes on by
  // name. Callers that get no id skip storing the type.
  if (const resolver::DeclInfo* info = table.decl_declared_at(name.span); info && info->kind == kind && info->name == name.name) {
    return info->id;
  }
  if (const resolver::DeclInfo* info = table.first_decl_named(kind, name.name)) return info->id;
  return std::nullopt;
}

void Checker::register_records() {
  // Fields that list a choice's values first: any declaration may name their choice
  // (`phase: state`), a struct member or an earlier field included.
  for (const parser::TopLevelDecl& decl : resolved_.file.top_level.decls) {
    const auto* field = decl.as<parser::FieldDecl>();
    const auto* choice = field ? std::get_if<parser::ChoiceType>(&field->ty.node) : nullptr;
    // A bare choice waits for `register_signatures`. Fields handled here are visited there again,
    // and the cache in `declared_type` makes both visits give the same choice id.
    if (!choice || choice->values.empty()) continue;
    if (auto id = find_decl(field->name, DeclKind::Field)) table_.set_decl(*id, field_type(*field));
  }
  for (const parser::TopLevelDecl& decl : resolved_.file.top_level.decls) {
    // Record fields use `declared_type`, not `field_type`, so neither the file's modifier nor a
    // field's own visibility wraps them in a ciphertext. `check_decl` compares their initial
    // values with the same unwrapped type.
    auto lower_fields = [&](const std::vector<parser::FieldDecl>& fields) {
      std::vector<StructField> out;
      for (const parser::FieldDecl& field : fields) out.push_back({field.name.name, declared_type(field.ty), field.span});
      return out;
    };
    if (const auto* s = decl.as<parser::StructDecl>()) {
      // The id is the index the record is about to take: with two structs stored, the next is 2.
      // Lowering the fields adds choices but no structs, so the size cannot change before the
      // push.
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
  // Fields first: a parameter or result may name a field's choice (`s: state`).
  for (const parser::TopLevelDecl& decl : resolved_.file.top_level.decls) {
    if (const auto* field = decl.as<parser::FieldDecl>()) {
      Ty ty = field_type(*field);
      if (auto id = find_decl(field->name, DeclKind::Field)) table_.set_decl(*id, std::move(ty));
    }
  }
  for (const parser::TopLevelDecl& decl : resolved_.file.top_level.decls) {
    // Errors and events are stored as plain argument lists in maps of their own, while actions,
    // views and reveals become function types. An action's result is unit. The kinds with empty
    // handlers get no signature but must be listed, since a visit has to cover every alternative.
    decl.visit(Overloaded{
        [](const parser::FieldDecl&) {},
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
  // Only the outermost written type is cached, as `lower_type` calls itself for element and key
  // types. A choice parameter lowered as id 3 in the second pass comes back as id 3 in the third;
  // lowering it anew would push another record with another id.
  if (auto found = lowered_.find(span); found != lowered_.end()) return found->second;
  Ty ty = lower_type(type);
  lowered_.emplace(span, ty);
  return ty;
}

Ty Checker::field_type(const parser::FieldDecl& field) {
  Ty ty = declared_type(field.ty);
  // A field's own visibility wins over the file's default. With the default on, a field without a
  // visibility becomes a ciphertext, while one marked with anything but Encrypted keeps its plain
  // type.
  const bool encrypted = field.visibility ? *field.visibility == parser::Visibility::Encrypted
                                          : fields_encrypted_by_default_;
  return encrypted ? Ty::wrap_ciphertext(std::move(ty)) : ty;
}

// ---------------------------------------------------------------------------------------
// Declarations

void Checker::give_params_types(const std::vector<parser::Arg>& args) {
  // A parameter is typed under the span of its name where it is declared. For a top-level action,
  // view or reveal the type comes from the cache, so the body and the signature agree on it.
  for (const parser::Arg& arg : args) give_local_type(arg.name.span, declared_type(arg.ty));
}

// Parameters come first because annotations, guards, qualifiers and the body may name them.
// `return_ty_` is cleared so that the result of an earlier view does not reach this body, and
// `in_action_` is dropped again at the end; there is no early return that could leave it set.
void Checker::check_action(const parser::ActionDecl& action) {
  in_action_ = true;
  return_ty_.reset();
  give_params_types(action.args);
  for (const parser::Annotation& annotation : action.annotations) {
    for (const parser::AnnotationArg& arg : annotation.args) {
      // Annotation values have no expected type. They are synthesized so that their types are
      // recorded and their own mistakes show.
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
                     // Two types are accepted here and `check_expr` takes just one, so the operand
                     // is synthesized and compared by hand, with Unknown let through.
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
    // Without a body, the check falls on whatever the reveal's name is bound to, which has to be a
    // ciphertext.
    Ty revealed = resolve_ident_ty(reveal.name);
    if (!revealed.is_ciphertext() && !revealed.is_unknown()) report(diag::reveal_of_plaintext(reveal.span));
  } else {
    // Must be set before `check_result`, which dereferences it.
    return_ty_ = reveal.returns ? declared_type(*reveal.returns) : Ty::unit();
    check_result(*reveal.body, reveal.returns, reveal.name, DeclKind::Reveal);
  }
  if (reveal.target) {
    // A target in another form than an expression has nothing to type.
    if (const auto* target = std::get_if<parser::Expr>(&*reveal.target)) check_expr(*target, Ty::address());
  }
}

void Checker::check_result(const parser::Expr& body, const std::optional<parser::Type>& returns,
                           const parser::Ident& name, DeclKind kind) {
  const auto* bare = returns ? std::get_if<parser::ChoiceType>(&returns->node) : nullptr;
  // A result that is absent, of another type or a choice with listed values is fixed beforehand,
  // so the body is simply checked against it.
  if (!bare || !bare->values.empty()) {
    check_expr(body, *return_ty_);
    return;
  }
  // `returns choice`: the grammar cannot list values there, so the result is the choice of
  // whatever the body gives (a choice field, a match over one).
  Ty found = synth_expr(body);
  if (!found.is<Ty::Choice>()) {
    // A lone text synthesizes as text, not as a choice. With no values to compare it to, it is
    // reported as no variant, with an empty list of candidates.
    if (is_text_literal(body)) {
      report(diag::not_a_variant(body.span(), render(*return_ty_), "", {}));
    } else if (!found.is_unknown()) {
      report(diag::type_mismatch(body.span(), render(*return_ty_), render(found)));
    }
    return;
  }
  return_ty_ = found;
  if (auto id = find_decl(name, kind)) {
    // A copy, so that `fn` still points at valid parameters while `set_decl` replaces the entry.
    // Only the result changes; later calls then see the body's choice in place of the empty one.
    const Ty declared = table_.decl_ty(*id);
    if (const auto* fn = declared.get_if<Ty::Fn>()) table_.set_decl(*id, Ty::fn(fn->params, found));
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
            // The expected type includes the encryption, so an encrypted amount field with the
            // initial value 5 is accepted: `check_expr` records a lift of the plain amount.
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
            // Set before the body, which `check_result` compares with it; a view without a written
            // result has to give unit.
            return_ty_ = view.returns ? declared_type(*view.returns) : Ty::unit();
            for (const parser::Guard& guard : view.guards) check_guard(guard);
            check_result(view.body, view.returns, view.name, DeclKind::View);
          },
          [&](const parser::RevealDecl& reveal) { check_reveal(reveal); },
          [&](const parser::VersionDecl& version) {
            // Nested declarations go through the same checks in source order, without the early
            // turn that `run` gives to bare choice views.
            for (const parser::TopLevelDecl& nested : version.decls) check_decl(nested);
          },
          [&](const parser::MigrateDecl& migrate) {
            // A migration returns nothing; a result type left over from a view must not apply.
            return_ty_.reset();
            check_block(migrate.body);
          },
          [&](const parser::OnDestroyBlock& on_destroy) {
            // Treated like an action body: same flag, no result type, and the flag is dropped
            // afterwards.
            in_action_ = true;
            return_ty_.reset();
            check_block(on_destroy.body);
            in_action_ = false;
          },
          [&](const parser::SelectiveDisclosureDecl& disclosure) {
            give_params_types(disclosure.args);
            // No result is written for this kind; its body has to be a boolean.
            check_expr(disclosure.body, Ty::boolean());
          },
      });
}

}  // namespace zerlinth::types
