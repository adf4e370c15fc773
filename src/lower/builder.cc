/*
 * Turns a checked syntax tree into an IR module plus a list of diagnostics. A first pass over the
 * declarations fills the module's tables of metadata, fields, records, errors and events; external
 * contracts follow, and a second pass lowers the callable declarations, which can therefore name
 * things declared further down. Each callable gets its own FunctionLowering, into which its
 * parameters, checks and body are emitted before the result joins the module's function list.
 * Problems are reported and lowering carries on, so one run can collect several. Types come from
 * two sources, the syntax and the type checker, and are reconciled before they are recorded.
 */
#include "lower/builder.h"

#include "lower/field_init.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

#include "ir/annotation_names.h"
#include "lower/diag.h"
#include "support/duration.h"
#include "support/overloaded.h"

namespace zerlinth::lower {

using namespace ir;

using zerlinth::diag::Diagnostic;
using zerlinth::diag::Span;
using types::Ty;

namespace {

// The ABI type name of an external function's parameter.
std::string_view abi_type_name(const parser::Type& type) {
  // Its caller, external_abi_type, deals with lists and named types itself and turns away what
  // unencodable_type names, so the `bytes` arms for choices, maps and shares just complete the
  // visit. A new kind of type that no arm accepts fails to compile here and in unencodable_type,
  // which forces a decision in both.
  return std::visit(Overloaded{
                        [](const parser::AmountType&) { return "uint256"; },
                        [](const parser::TimeType&) { return "uint256"; },
                        [](const parser::DurationType&) { return "uint256"; },
                        [](const parser::HashType&) { return "bytes32"; },
                        [](const parser::TextType&) { return "string"; },
                        [](const parser::AddressType&) { return "address"; },
                        [](const parser::BoolType&) { return "bool"; },
                        [](const parser::ChoiceType&) { return "bytes"; },
                        [](const parser::PqKeyType&) { return "bytes"; },
                        [](const parser::BytesType&) { return "bytes"; },
                        [](const parser::EncryptedType&) { return "bytes"; },
                        [](const parser::ListType&) { return "bytes"; },
                        [](const parser::MapType&) { return "bytes"; },
                        [](const parser::PriorityQueueType&) { return "bytes"; },
                        [](const parser::SharesType&) { return "bytes"; },
                        [](const parser::NamedType&) { return "bytes"; },
                    },
                    type.node);
}

// What a call to another contract cannot carry yet: everything but the word types, texts and
// byte strings. The text is what a user wrote, for the refusal.
std::optional<std::string> unencodable_type(const parser::Type& type) {
  // An empty result means the type can be carried. The two must stay in step: a type let through
  // here is spelled by abi_type_name, and that spelling ends up in the function's signature.
  return std::visit(Overloaded{
                        [](const parser::AmountType&) -> std::optional<std::string> { return std::nullopt; },
                        [](const parser::TimeType&) -> std::optional<std::string> { return std::nullopt; },
                        [](const parser::DurationType&) -> std::optional<std::string> { return std::nullopt; },
                        [](const parser::HashType&) -> std::optional<std::string> { return std::nullopt; },
                        [](const parser::AddressType&) -> std::optional<std::string> { return std::nullopt; },
                        [](const parser::BoolType&) -> std::optional<std::string> { return std::nullopt; },
                        [](const parser::TextType&) -> std::optional<std::string> { return std::nullopt; },
                        [](const parser::BytesType&) -> std::optional<std::string> { return std::nullopt; },
                        [](const parser::PqKeyType&) -> std::optional<std::string> { return std::nullopt; },
                        [](const parser::ChoiceType&) -> std::optional<std::string> { return "choice"; },
                        [](const parser::EncryptedType&) -> std::optional<std::string> { return "encrypted value"; },
                        [](const parser::ListType&) -> std::optional<std::string> { return "list"; },
                        [](const parser::MapType&) -> std::optional<std::string> { return "map"; },
                        [](const parser::PriorityQueueType&) -> std::optional<std::string> { return "priority queue"; },
                        [](const parser::SharesType&) -> std::optional<std::string> { return "shares"; },
                        [](const parser::NamedType& t) -> std::optional<std::string> { return t.name.name; },
                    },
                    type.node);
}

// The structs declared in the file, by name: an external function may take or return them.
using StructDecls = std::unordered_map<std::string_view, const parser::StructDecl*>;

// Bounds on the ABI type of one external parameter: nesting, and the structs spelled out
// (nested structs could multiply them without end).
constexpr std::uint32_t kExternalNesting = 32;
// Depth alone is not enough of a bound. If each struct has two members of the next struct's type,
// a chain of 11 spells out 2^11 - 1 = 2047 structs at a depth of just 10; this budget refuses the
// type once 1024 have been written.
constexpr std::uint32_t kExternalTupleStructs = 1024;

// The ABI type of a type written in an external function: a word type, `string`, `bytes`, a
// struct as the tuple of its members, a list as `T[]`. What a call to another contract cannot
// carry sets `refused` to the name the user wrote (for a struct holding one, the struct's).
std::string external_abi_type(const parser::Type& type, const StructDecls& structs, std::uint32_t depth,
                              std::uint32_t& budget, std::optional<std::string>& refused) {
  // The suffix goes after the element's own spelling, so a list of lists of amounts becomes
  // `uint256[][]`. If the element is refused, the text returned is a useless fragment; callers
  // must look at `refused` before using it.
  if (const auto* list = std::get_if<parser::ListType>(&type.node)) {
    if (depth >= kExternalNesting) {
      refused = "list";
      return "";
    }
    return external_abi_type(*list->element, structs, depth + 1, budget, refused) + "[]";
  }
  if (const auto* named = std::get_if<parser::NamedType>(&type.node)) {
    auto found = structs.find(named->name.name);
    // An unknown name, a struct without fields, too deep a nesting and a spent budget all end in
    // the same refusal. The depth test also stops a struct that contains itself, which would
    // otherwise recurse without end.
    if (found == structs.end() || found->second->fields.empty() || depth >= kExternalNesting || budget == 0) {
      refused = named->name.name;
      return "";
    }
    // The budget is passed by reference and so is shared by the whole type, siblings included,
    // whereas the depth is counted separately along each branch.
    --budget;
    std::string tuple = "(";
    for (std::size_t i = 0; i < found->second->fields.size(); ++i) {
      if (i != 0) tuple += ',';
      tuple += external_abi_type(found->second->fields[i].ty, structs, depth + 1, budget, refused);
      if (refused) {
        // Each level overwrites the name on the way out, so the outermost struct is the one
        // reported. If A holds B and B holds a map, `refused` goes from `map` to `B` to `A`, the
        // name that stands in the external function's declaration.
        refused = named->name.name;
        return "";
      }
    }
    return tuple + ")";
  }
  // What is left is neither a list nor a named type, so one lookup settles it without recursion.
  if (std::optional<std::string> what = unencodable_type(type)) {
    refused = std::move(what);
    return "";
  }
  return std::string(abi_type_name(type));
}

// Gives null for other literals and for expressions that would have to be computed; nothing is
// folded here. Callers use the null to tell a plain number from the rest.
const parser::IntLiteral* int_literal(const parser::Expr& expr) {
  const auto* literal = std::get_if<parser::LiteralExpr>(&expr.node);
  return literal ? std::get_if<parser::IntLiteral>(&literal->value) : nullptr;
}

// The type recorded for a declaration: the type checker's, which knows the structs, credentials
// and choices its names stand for, where it agrees with the type read from the syntax alone
// (`read`) apart from those; otherwise `read`, the type the back end has always been given.
Ty recorded_type(Ty checked, Ty read) {
  // Callers pass Ty::unknown() when the checker has nothing for a declaration; the type read from
  // the syntax then stands. For a struct the syntax gives just Unknown, and it is the checked type
  // that adds which struct it is.
  return types::erase_named(checked) == read ? checked : read;
}

// Either the name or the annotation is enough: `test_mint` is a test by its prefix, `mint` becomes
// one with `@test`, and `testing` is not one because the underscore is missing.
bool is_test_action(const parser::ActionDecl& action) {
  const std::string& name = action.name.name;
  if (name.size() > 4 && name.starts_with("test_")) return true;
  for (const parser::Annotation& annotation : action.annotations) {
    if (annotation.name.name == "test") return true;
  }
  return false;
}

}  // namespace

// Works from the syntax alone, so a name cannot be resolved and becomes Unknown, also inside other
// types: a list of some struct S gives list(Unknown). The checker's type can fill that gap later
// through recorded_type.
types::Ty lower_ast_type_impl(const parser::Type& type) {
  return std::visit(Overloaded{
                        [](const parser::AmountType&) { return Ty::amount(); },
                        [](const parser::TimeType&) { return Ty::time(); },
                        [](const parser::DurationType&) { return Ty::duration(); },
                        [](const parser::HashType&) { return Ty::hash(); },
                        [](const parser::TextType&) { return Ty::text(); },
                        [](const parser::AddressType&) { return Ty::address(); },
                        [](const parser::PqKeyType&) { return Ty::pq_key(); },
                        [](const parser::BytesType&) { return Ty::bytes(); },
                        [](const parser::BoolType&) { return Ty::boolean(); },
                        [](const parser::EncryptedType& t) { return Ty::ciphertext(lower_ast_type_impl(*t.inner)); },
                        [](const parser::ListType& t) { return Ty::list(lower_ast_type_impl(*t.element)); },
                        [](const parser::MapType& t) {
                          return Ty::map(lower_ast_type_impl(*t.key), lower_ast_type_impl(*t.value));
                        },
                        [](const parser::ChoiceType&) { return Ty::unknown(); },
                        [](const parser::PriorityQueueType&) { return Ty::unknown(); },
                        [](const parser::SharesType&) { return Ty::unknown(); },
                        [](const parser::NamedType&) { return Ty::unknown(); },
                    },
                    type.node);
}

// Metadata is evaluated without a function to emit into, so just literals, lists of them and
// allocations keep their value.
IrMetadataValue lower_metadata_value(const parser::MetadataValue& value) {
  struct Lower {
    // Lists nest only as deep as the parser allows, so plain recursion is bounded.
    static IrMetadataValue plain(const parser::Expr& expr) {
      if (const auto* literal = std::get_if<parser::LiteralExpr>(&expr.node)) {
        return std::visit(Overloaded{
                              [](const parser::IntLiteral& v) -> IrMetadataValue { return IrMetadataValue::Integer{v.value}; },
                              [](const parser::BytesLiteral& v) -> IrMetadataValue { return IrMetadataValue::Bytes{v.value}; },
                              [](const parser::TextLiteral& v) -> IrMetadataValue { return IrMetadataValue::Text{v.value}; },
                              [](const parser::BoolLiteral& v) -> IrMetadataValue { return IrMetadataValue::Bool{v.value}; },
                              [](const parser::DurationLiteral& v) -> IrMetadataValue {
                                return IrMetadataValue::Duration{v.amount, v.unit};
                              },
                          },
                          literal->value);
      }
      if (const auto* list = std::get_if<parser::ListExpr>(&expr.node)) {
        // Elements keep their source order, and an element may itself be a list.
        IrMetadataValue::List out;
        for (const parser::Expr& element : list->elements) out.items.push_back(plain(element));
        return out;
      }
      // An expression that is neither a literal nor a list is stored as false, with no diagnostic
      // from here.
      return IrMetadataValue::Bool{false};
    }
  };
  return std::visit(Overloaded{
                        [](const parser::PlainMetadata& v) { return Lower::plain(v.value); },
                        [](const parser::AllocationMetadata& v) -> IrMetadataValue {
                          // An amount that is not an integer literal is stored as 0; the recipient
                          // is kept either way.
                          const parser::IntLiteral* amount = int_literal(v.amount);
                          return IrMetadataValue::Allocation{amount ? amount->value : 0, lower_principal(v.recipient)};
                        },
                    },
                    value);
}

// Serves metadata recipients and the upgrade clause, which stand outside any function. It
// therefore describes a principal and emits no code; the `only` guards of functions go through
// principal_guard instead, which can compute values.
IrPrincipal lower_principal(const parser::Principal& principal) {
  IrPrincipal out;
  out.span = principal.span;
  out.node = std::visit(
      Overloaded{
          [](parser::BuiltinPrincipal builtin) -> IrPrincipal::Node {
            return IrPrincipal::Builtin{std::string(parser::to_string(builtin))};
          },
          [](const parser::Ident& name) -> IrPrincipal::Node { return IrPrincipal::Field{name.name}; },
          [](const parser::Expr& expr) -> IrPrincipal::Node {
            if (const auto* literal = std::get_if<parser::LiteralExpr>(&expr.node)) {
              const auto* bytes = std::get_if<parser::BytesLiteral>(&literal->value);
              // A byte literal counts as an address just when it has exactly 20 bytes, the size of
              // an EVM address. This check also keeps the copy below within the bounds of the
              // address. A literal of 19 or 21 bytes falls through to Expression.
              if (bytes && bytes->value.size() == 20) {
                IrPrincipal::AddressConstant address;
                std::copy(bytes->value.begin(), bytes->value.end(), address.bytes.begin());
                return address;
              }
            }
            return IrPrincipal::Expression{};
          },
          [](const parser::PredicatePrincipal& call) -> IrPrincipal::Node {
            return IrPrincipal::Predicate{call.name.name};
          },
      },
      principal.node);
  return out;
}

// Takes the checked file by value because the builder frees parts of the tree as it goes; callers
// that still need the file must pass a copy.
std::pair<IrModule, std::vector<Diagnostic>> build_ir(privacy::PrivacyCheckedFile file) {
  return Builder(std::move(file)).run();
}

Builder::Builder(privacy::PrivacyCheckedFile input) : input_(std::move(input)) {
  // Values take their domains from their types; the analysis's own table is not read here,
  // and freeing it lowers the peak of a compile, which comes during lowering.
  input_.privacy = privacy::PrivacyTable{};
}

// Callable on an rvalue, and meant to run once: it consumes the syntax tree and moves the module
// and the diagnostics out of the builder.
std::pair<IrModule, std::vector<Diagnostic>> Builder::run() && {
  // Collected before anything else, so the set is complete by the time initialisers and bodies are
  // lowered.
  for (const types::LiftMarker& lift : types().lifts) lifted_spans_.insert(lift.span);
  lower_header();
  // Choices are copied in the checker's order, so a ChoiceTypeId's index is also the position of
  // its choice in the module's list.
  for (std::uint32_t i = 0; i < types().choices.size(); ++i) {
    const types::ChoiceTypeInfo& choice = types().choices[i];
    module_.choices.push_back({choice.variants, choice.span, Ty::Choice{types::ChoiceTypeId{i}}});
  }

  const parser::TopLevel& top = input_.typed.resolved.file.top_level;
  // The checker numbers structs and credentials in declaration order, each kind apart.
  std::uint32_t struct_count = 0;
  // With struct A, credential C and struct B in that order, A gets struct 0, C gets credential 0
  // and B gets struct 1. lower_record uses these numbers to find the checker's members, so each
  // counter must advance once for each declaration of its kind.
  std::uint32_t credential_count = 0;
  FieldInitialiser initialiser(bindings(), types());
  // The checker's types of an event's arguments or an error's fields, by the declaration's name.
  const auto checked_list = [&](const auto& lists, const parser::Ident& name) -> const std::vector<Ty>* {
    // The declaration is found by the position of its name, not by its spelling, and its id then
    // leads to the type list. A miss at either step gives null, which checked_type treats as
    // having no checked types.
    const resolver::DeclInfo* decl = bindings().decl_declared_at(name.span);
    auto found = decl ? lists.find(decl->id) : lists.end();
    return found == lists.end() ? nullptr : &found->second;
  };
  // The checked type is kept where it agrees with the one read from the syntax: the back end
  // encodes a choice as `uint8`, a struct as a tuple and a list of them as an array.
  const auto checked_type = [](const std::vector<Ty>* checked, std::size_t i, Ty read) {
    // A checked list that is missing or shorter than the syntax leaves the remaining entries with
    // the types read from the syntax.
    if (!checked || i >= checked->size()) return read;
    return recorded_type((*checked)[i], std::move(read));
  };
  for (const parser::TopLevelDecl& decl : top.decls) {
    // This pass builds the tables and leaves the callable declarations to lower_top_level_decl.
    // The visit has no catch-all arm, so a new kind of declaration must be given a place here as
    // well as there.
    decl.visit(Overloaded{
        [&](const parser::MetadataDecl& d) {
          // A repeated metadata name keeps the last value.
          module_.metadata.insert_or_assign(d.name.name, lower_metadata_value(d.value));
        },
        [&](const parser::FieldDecl& d) { lower_field(d, initialiser); },
        [&](const parser::StructDecl& d) {
          lower_record(d.name, d.fields, d.span, types::Ty::Struct{types::StructId{struct_count++}});
        },
        [&](const parser::CredentialDecl& d) {
          lower_record(d.name, d.fields, d.span, types::Ty::Credential{types::CredentialId{credential_count++}});
        },
        [&](const parser::ErrorDecl& d) {
          IrError error{d.name.name, {}, d.span};
          const std::vector<Ty>* checked = checked_list(types().error_fields, d.name);
          // Types are matched by position, so the fields must be walked in declaration order; the
          // same goes for the arguments of events below.
          for (std::size_t i = 0; i < d.fields.size(); ++i) {
            error.fields.push_back(checked_type(checked, i, lower_ast_type_impl(d.fields[i].ty)));
          }
          module_.errors.push_back(std::move(error));
        },
        [&](const parser::EventDecl& d) {
          IrEvent event{d.name.name, {}, d.span};
          const std::vector<Ty>* checked = checked_list(types().event_args, d.name);
          for (std::size_t i = 0; i < d.args.size(); ++i) {
            const parser::EventArg& arg = d.args[i];
            event.args.push_back({arg.name.name, checked_type(checked, i, lower_ast_type_impl(arg.ty)), arg.indexed});
          }
          module_.events.push_back(std::move(event));
        },
        [](const parser::ActionDecl&) {},
        [](const parser::ViewDecl&) {},
        [](const parser::RevealDecl&) {},
        [](const parser::VersionDecl&) {},
        [](const parser::MigrateDecl&) {},
        [](const parser::OnDestroyBlock&) {},
        [](const parser::SelectiveDisclosureDecl&) {},
    });
  }
  // Has to come before the second pass: it reads the struct declarations to spell out tuples, and
  // that pass frees them.
  lower_external_contracts();
  // Functions are large records: sized once, their list never holds two copies of itself.
  const auto makes_function = [](const parser::TopLevelDecl& decl) {
    // These are the four kinds for which lower_top_level_decl adds a function to the module. A new
    // callable kind has to be added here too, or the reserved size falls short.
    return decl.as<parser::ActionDecl>() || decl.as<parser::ViewDecl>() || decl.as<parser::RevealDecl>() ||
           decl.as<parser::OnDestroyBlock>();
  };
  module_.functions.reserve(static_cast<std::size_t>(std::count_if(top.decls.begin(), top.decls.end(), makes_function)));
  // A function reads only its own declaration, the views it calls and the tables, so every
  // other declaration is freed as soon as it is lowered: the tree then shrinks while the IR
  // grows.
  collect_views();
  for (parser::TopLevelDecl& decl : input_.typed.resolved.file.top_level.decls) {
    lower_top_level_decl(decl);
    // The declaration is moved into a local that is destroyed at the end of this statement, which
    // releases its subtree at once. Views are spared because a function lowered later may call
    // them and read their declarations. Nothing after this loop may read the other declarations.
    if (!decl.is<parser::ViewDecl>()) parser::TopLevelDecl lowered = std::move(decl);
  }
  // The bodies of `try_action`s come last, in their numbers' order.
  for (ir::IrFunction& body : try_bodies_) {
    // A body's final index is known just now, after the ordinary functions are in place: with
    // three functions already in the list, the first body gets index 3 and the next one 4. The
    // index must be taken before the push.
    body.index = static_cast<std::uint32_t>(module_.functions.size());
    module_.functions.push_back(std::move(body));
  }
  return {std::move(module_), std::move(diagnostics_)};
}

// Copies what stands on the contract's opening line. It runs before the declarations are lowered,
// and needs no table but the syntax tree.
void Builder::lower_header() {
  const parser::TopLevel& top = input_.typed.resolved.file.top_level;
  module_.name = top.name.name;
  module_.span = top.name.span;
  module_.source = top.span.source;
  module_.kind = top.kind;
  // A contract without a modifier counts as public.
  module_.privacy_mode = top.modifier.value_or(parser::Visibility::Public);
  if (top.upgradeable_by) module_.upgradeable = UpgradeableInfo{lower_principal(top.upgradeable_by->principal), top.upgradeable_by->span};
  if (top.anchored_on) {
    AnchorInfo anchor{{}, top.anchored_on->span};
    for (const parser::TextLit& chain : top.anchored_on->chains) anchor.chains.push_back(chain.value);
    module_.anchor = std::move(anchor);
  }
}

// Decides a field's type, slot and starting value, then enters it in two places: the lookup table
// used while lowering and the module's list of fields.
void Builder::lower_field(const parser::FieldDecl& field, FieldInitialiser& initialiser) {
  Ty ty = lower_ast_type_impl(field.ty);
  std::optional<parser::Visibility> modifier = input_.typed.resolved.file.top_level.modifier;
  bool encrypted_by_default = modifier == parser::Visibility::Encrypted || modifier == parser::Visibility::Sealed ||
                              modifier == parser::Visibility::Confidential;
  // A visibility written on the field wins over the contract's modifier. In a sealed contract an
  // unmarked `amount` field becomes a ciphertext of amount, while one marked public stays a plain
  // amount.
  if (field.visibility == parser::Visibility::Encrypted || (!field.visibility && encrypted_by_default)) {
    ty = Ty::ciphertext(std::move(ty));
  }
  std::optional<std::uint32_t> slot = read_slot(field);
  // The id is the field's position in the module's list, so it is right just as long as the record
  // is pushed before another field is lowered.
  GlobalId id{static_cast<std::uint32_t>(module_.fields.size())};
  // The lowering computes with the type read from the syntax; the record keeps the checked one.
  types::PrivacyDomain domain = types::domain_of(ty);
  // Here `ty` may already be wrapped as a ciphertext, so the checker's type is taken only if it
  // agrees on the encryption too.
  Ty recorded = recorded_type(declaration_type(field.name), ty);
  std::optional<InitialValue> initial = initialiser.evaluate(field, ty, diagnostics_);
  // A base other than None means the starting value is not a constant alone, which an encrypted
  // field cannot take. The value is dropped after the report, but the field itself is still
  // recorded, so later uses of its name find an entry.
  if (initial && initial->base != InitBase::None && ty.is_ciphertext()) {
    report(diag::initialiser_not_evaluable(field.init->span(), field.name.name,
                                           "an encrypted field starts from a constant"));
    initial.reset();
  }
  // The table keeps the type that lowering computes with, which can differ from the one in the
  // record: for a field of a struct type it holds Unknown. A repeated name replaces the earlier
  // entry here, while the module's list keeps both.
  field_table_.insert_or_assign(field.name.name, FieldEntry{id, ty, domain});
  IrField record{field.name.name, std::move(recorded), id, field.span, domain, std::nullopt, slot};
  if (initial) {
    record.init = std::move(initial->constant);
    record.init_base = initial->base;
  }
  // True just for a field that is itself marked public. An unmarked field stays false even in a
  // public contract.
  record.is_public = field.visibility == parser::Visibility::Public;
  module_.fields.push_back(std::move(record));
}

// Looks at every `@slot` on the field and reports each bad one separately. An empty result means
// that no valid slot was given.
std::optional<std::uint32_t> Builder::read_slot(const parser::FieldDecl& field) {
  std::optional<std::uint32_t> slot;
  for (const parser::Annotation& annotation : field.annotations) {
    if (annotation.name.name != "slot") continue;
    if (annotation.args.size() != 1) {
      report(diag::invalid_slot(annotation.span, "expected exactly one positional integer argument"));
      continue;
    }
    // A named argument is not a parser::Expr, so it leaves `positional` null and is refused by the
    // same test as a non-integer.
    const auto* positional = std::get_if<parser::Expr>(&annotation.args.front());
    const parser::IntLiteral* literal = positional ? int_literal(*positional) : nullptr;
    if (!literal) {
      report(diag::invalid_slot(annotation.span, "argument must be an integer literal"));
      continue;
    }
    // Checked before the cast below, which would otherwise wrap: 4294967295 is accepted, while
    // 4294967296 would silently become slot 0.
    if (literal->value > std::numeric_limits<std::uint32_t>::max()) {
      report(diag::invalid_slot(annotation.span, "slot index does not fit in u32"));
      continue;
    }
    // The first valid slot is kept: `@slot(3) @slot(5)` gives 3 and one report. An annotation
    // refused earlier in the loop does not count, so a bad one followed by `@slot(5)` gives 5.
    if (slot) {
      report(diag::invalid_slot(annotation.span, "duplicate `@slot(...)` on the same field"));
      continue;
    }
    slot = static_cast<std::uint32_t>(literal->value);
  }
  return slot;
}

// Structs and credentials share this path; `ty` tells which of the two it is and carries the
// checker's number for it.
void Builder::lower_record(const parser::Ident& name, const std::vector<parser::FieldDecl>& fields, Span span,
                           types::Ty ty) {
  // This numbering runs over structs and credentials together, unlike the checker's. For struct A,
  // credential C and struct B the ids here are 0, 1 and 2, while the checker has 0, 0 and 1. The
  // two must not be mixed up.
  StructTypeId id{static_cast<std::uint32_t>(module_.structs.size())};
  // The checker's members of the record, in declaration order.
  const std::vector<types::StructField>* checked = nullptr;
  // An index past the end of the checker's table leaves `checked` null, and the members then keep
  // the types read from the syntax.
  if (const auto* s = ty.get_if<Ty::Struct>(); s && s->id.index < types().structs.size()) {
    checked = &types().structs[s->id.index].fields;
  } else if (const auto* c = ty.get_if<Ty::Credential>(); c && c->id.index < types().credentials.size()) {
    checked = &types().credentials[c->id.index].fields;
  }
  IrStruct record{name.name, {}, span, id, std::move(ty)};
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const parser::FieldDecl& field = fields[i];
    Ty read = lower_ast_type_impl(field.ty);
    // Members are paired by position, and the bound covers a checked list shorter than the
    // declaration.
    Ty member = checked && i < checked->size() ? recorded_type((*checked)[i].ty, read) : read;
    record.fields.push_back(IrStructField{field.name.name, std::move(member), field.span, false});
  }
  // A later record of the same name takes over the lookup, though both stay in the module's list.
  struct_ids_.insert_or_assign(name.name, id);
  module_.structs.push_back(std::move(record));
}

// Writes each external function twice: into the module's record of the contract, and into a table
// by contract and function name that also holds the reason why a call must be refused, if there is
// one.
void Builder::lower_external_contracts() {
  // Keys and pointers refer into the syntax tree, so this map must not outlive the declarations;
  // it is local for that reason.
  StructDecls structs;
  for (const parser::TopLevelDecl& decl : input_.typed.resolved.file.top_level.decls) {
    // Where a struct name is declared twice, the first declaration is the one used.
    if (const auto* record = decl.as<parser::StructDecl>()) structs.try_emplace(record->name.name, record);
  }
  for (const parser::ExternalContractDecl& contract : input_.typed.resolved.file.externals) {
    IrExternalContract record{contract.name.name, {}, contract.span};
    // The lookup creates the contract's entry even if it declares no functions, so a known but
    // empty contract can be told from an unknown one.
    auto& functions = external_funcs_[contract.name.name];
    for (const parser::ExternalFunctionDecl& function : contract.functions) {
      std::string types;
      std::optional<std::string> unencodable;
      for (std::size_t i = 0; i < function.params.size(); ++i) {
        if (i != 0) types += ",";
        // Each parameter starts with a full budget, so a large struct in one does not cause the
        // refusal of the next.
        std::uint32_t budget = kExternalTupleStructs;
        std::optional<std::string> refused;
        // A struct P of an amount and an address is spelled `(uint256,address)` here, and a list
        // of P `(uint256,address)[]`.
        const std::string type = external_abi_type(function.params[i].ty, structs, 0, budget, refused);
        // A call of the function is refused; the signature stays well formed.
        types += refused ? "bytes" : type;
        // Keeps the first refused type in parameter order. It comes after the line that spells the
        // parameter, since the move may take the name out of `refused`.
        if (!unencodable) unencodable = std::move(refused);
      }
      // The result type is not part of an ABI signature, so its spelling is thrown away; the call
      // is made just to learn whether the type can be carried. It is skipped if a parameter has
      // already been refused.
      if (!unencodable && function.returns) {
        std::uint32_t budget = kExternalTupleStructs;
        external_abi_type(*function.returns, structs, 0, budget, unencodable);
      }
      // For a function `pay` with an address and an amount this gives `pay(address,uint256)`,
      // without spaces or parameter names, as ABI signatures are written.
      std::string abi_sig = function.name.name + "(" + types + ")";
      auto param_count = static_cast<std::uint32_t>(function.params.size());
      // The table is keyed by name alone, so of two functions with the same name the later one is
      // found; the record below lists both.
      functions.insert_or_assign(function.name.name,
                                 ExternalFuncEntry{abi_sig, function.is_view, param_count, std::move(unencodable)});
      record.functions.push_back(IrExternalFunc{function.name.name, abi_sig, function.is_view, param_count, function.span});
    }
    module_.external_contracts.push_back(std::move(record));
  }
}

// ---------------------------------------------------------------------------------------
// Callable declarations

void Builder::lower_top_level_decl(const parser::TopLevelDecl& decl) {
  // The second pass: declarations already entered in the tables are passed over here.
  decl.visit(Overloaded{
      [&](const parser::ActionDecl& d) { lower_action(d); },
      [&](const parser::ViewDecl& d) { lower_view(d); },
      [&](const parser::RevealDecl& d) { lower_reveal(d); },
      [&](const parser::OnDestroyBlock& d) { lower_on_destroy(d); },
      [&](const parser::SelectiveDisclosureDecl& d) { report(diag::selective_disclosure_deferred(d.span)); },
      [](const parser::MetadataDecl&) {},
      [](const parser::FieldDecl&) {},
      [](const parser::StructDecl&) {},
      [](const parser::CredentialDecl&) {},
      [](const parser::ErrorDecl&) {},
      [](const parser::EventDecl&) {},
      // Until upgrades are built, a version's declarations and a migration are refused, never dropped.
      [&](const parser::VersionDecl& d) {
        // A version block without declarations has nothing to lose, so it is accepted without a
        // report.
        if (!d.decls.empty()) report(diag::upgrade_unsupported(d.span, "version"));
      },
      [&](const parser::MigrateDecl& d) { report(diag::upgrade_unsupported(d.span, "migrate")); },
  });
}

// The order of the steps is the order of the emitted code: parameters first, because the rest may
// name them, then the checks of qualifiers and guards, and last the body. Moving the body ahead of
// the guards would let it act before they are checked.
void Builder::lower_action(const parser::ActionDecl& action) {
  FunctionKind kind = is_test_action(action) ? FunctionKind::TestAction : FunctionKind::Action;
  // The index is the place the function will take in the module's list, so nothing may be added to
  // that list until this function is finished.
  FunctionLowering fb(static_cast<std::uint32_t>(module_.functions.size()), Name{action.name.name, action.name.span}, kind, action.span);
  lower_params(fb, action.args);
  for (const parser::ActionQualifier& qualifier : action.qualifiers) lower_qualifier(fb, qualifier);
  for (const parser::Guard& guard : action.guards) fb.function().guards.push_back(lower_guard(fb, guard));
  for (const parser::Annotation& annotation : action.annotations) lower_annotation(fb, annotation);
  lower_block(fb, action.body);
  finish_function(fb);
}

// A view's body is a single expression, so its value is returned directly and finish_function is
// not needed to close an open end.
void Builder::lower_view(const parser::ViewDecl& view) {
  FunctionLowering fb(static_cast<std::uint32_t>(module_.functions.size()), Name{view.name.name, view.name.span}, FunctionKind::View,
                    view.span);
  // The checker's result type is preferred because the syntax alone gives Unknown for a view that
  // returns a struct or a choice.
  if (view.returns) fb.function().ret = recorded_type(declared_result(view.name), lower_ast_type_impl(*view.returns));
  lower_params(fb, view.args);
  // While its own function is built, a call of the view inside its body or the views it
  // calls is a call of itself.
  if (const resolver::DeclInfo* decl = bindings().decl_declared_at(view.name.span); decl && views_.contains(decl->id)) {
    // Set before the guards are lowered, since they too may call views, and cleared after the body
    // so that the next function does not inherit it. A view missing from `views_` leaves it unset.
    own_view_ = decl->id;
  }
  for (const parser::Guard& guard : view.guards) fb.function().guards.push_back(lower_guard(fb, guard));
  Value result = lower_expr(fb, view.body);
  own_view_.reset();
  fb.set_terminator(Terminator::Return{result});
  module_.functions.push_back(std::move(fb).finish());
}

// Emits the parameters, the guards, the check on the recipient and then the value to return. The
// value comes from the body if there is one, else from the storage field named like the reveal.
void Builder::lower_reveal(const parser::RevealDecl& reveal) {
  FunctionLowering fb(static_cast<std::uint32_t>(module_.functions.size()), Name{reveal.name.name, reveal.name.span}, FunctionKind::Reveal,
                     reveal.span);
  if (reveal.returns) {
    fb.function().ret = recorded_type(declared_result(reveal.name), lower_ast_type_impl(*reveal.returns));
  }
  lower_params(fb, reveal.args);
  for (const parser::Guard& guard : reveal.guards) fb.function().guards.push_back(lower_guard(fb, guard));

  if (reveal.target) {
    IrGuard target = std::visit(
        Overloaded{
            [&](parser::RevealRecipient recipient) -> IrGuard {
              switch (recipient) {
                case parser::RevealRecipient::Owner:
                  // Without an `owner` field a reveal to the owner falls back to the deployer. An
                  // `only owner` guard differs: principal_guard leaves its field empty and
                  // emit_only_assert refuses it.
                  if (auto owner = field_id("owner")) return IrGuard::Owner{owner};
                  return IrGuard::Deployer{};
                case parser::RevealRecipient::Caller: return IrGuard::Caller{};
                case parser::RevealRecipient::Parties: return IrGuard::Parties{field_id("parties")};
              }
              return IrGuard::Unresolved{};
            },
            [&](const parser::Expr& expr) -> IrGuard { return IrGuard::Address{lower_expr(fb, expr)}; },
        },
        *reveal.target);
    // Placed ahead of the load and the decryption below, so that the caller is checked before the
    // value is revealed.
    emit_only_assert(fb, target, reveal.span);
  }

  // A ciphertext result is decrypted for the reveal.
  auto decrypt = [&](Value value, Span span) {
    // Decides by the type of the lowered value. A ciphertext of amount comes out as a plaintext
    // amount; a value that is not encrypted is returned as it is, with no instruction added.
    Ty ty = fb.type_of(value);
    if (const auto* cipher = ty.get_if<Ty::Ciphertext>()) {
      return fb.emit_value(Opcode::RevealDecrypt, {value}, cipher->inner, types::PrivacyDomain::Plaintext, span);
    }
    return value;
  };
  if (reveal.body) {
    Value value = lower_expr(fb, *reveal.body);
    fb.set_terminator(Terminator::Return{decrypt(value, reveal.body->span())});
  } else if (const FieldEntry* field = field_entry(reveal.name.name)) {
    // The load has the field's own type, which is a ciphertext for an encrypted field, and
    // `decrypt` then opens it.
    Value loaded = fb.emit_value(Opcode::sload(field->id), {}, field->ty, types::domain_of(field->ty), reveal.span);
    fb.set_terminator(Terminator::Return{decrypt(loaded, reveal.span)});
  } else {
    // With neither a body nor a field of that name the function returns no value.
    fb.set_terminator(Terminator::Return{});
  }
  module_.functions.push_back(std::move(fb).finish());
}

// The block has no name of its own in the source, so a fixed one is used, with the span of the
// whole handler. It takes no parameters and has no guards.
void Builder::lower_on_destroy(const parser::OnDestroyBlock& handler) {
  FunctionLowering fb(static_cast<std::uint32_t>(module_.functions.size()), Name{"on_destroy", handler.span},
                     FunctionKind::OnDestroy, handler.span);
  lower_block(fb, handler.body);
  finish_function(fb);
}

// Parameters are added in source order. Each is also bound to its local, so it has to run before
// the guards, qualifiers or body that read them.
void Builder::lower_params(FunctionLowering& fb, const std::vector<parser::Arg>& args) {
  for (const parser::Arg& arg : args) {
    Ty read = lower_ast_type_impl(arg.ty);
    Ty checked = Ty::unknown();
    // The local is found by the position of its name. If there is none, the checked type stays
    // Unknown and the type from the syntax is recorded.
    if (const resolver::LocalInfo* local = bindings().local_declared_at(arg.name.span)) {
      checked = types().local_ty(local->id);
    }
    const types::PrivacyDomain domain = types::domain_of(read);
    Value value = fb.add_param(arg.name.name, recorded_type(std::move(checked), read), arg.name.span);
    // The domain is the one of the type read from the syntax (`Unknown` for a struct or
    // choice), as for a field.
    fb.function().value_domains.insert_or_assign(value, domain);
    bind_local_declared_at(fb, arg.name.span, value);
  }
}

// Emits the code a qualifier needs and records its kind with the values it was built from, so that
// the function still shows what was asked for after the check has become plain instructions.
void Builder::lower_qualifier(FunctionLowering& fb, const parser::ActionQualifier& qualifier) {
  IrActionQualifier out;
  std::visit(Overloaded{
                 [&](const parser::VerifiedByQualifier& q) {
                   out.kind = QualifierKind::ProofVerified;
                   Span at = q.verifier.span();
                   Value proof = lower_expr(fb, q.verifier);
                   Value empty = fb.emit_const(IrConstant::Hex{}, Ty::bytes(), at);
                   Value zero_hash = fb.emit_const(IrConstant::Hash{}, Ty::hash(), at);
                   Value verified = fb.emit_value(Opcode::ZkVerify, {zero_hash, proof, empty}, Ty::boolean(),
                                                  types::PrivacyDomain::Plaintext, at);
                   fb.emit_effect(Opcode::Assert, {verified}, at);
                   out.values = {proof};
                 },
                 [&](const parser::PqSignedQualifier& q) {
                   out.kind = QualifierKind::PqSigned;
                   Span at = q.key.span();
                   // Key, message and signature are evaluated in this order, which matters if the
                   // expressions have effects. The verify instruction takes them in another order:
                   // the signature, the Keccak hash of the key, then the message.
                   Value a = lower_expr(fb, q.key);
                   Value b = lower_expr(fb, q.message);
                   Value c = lower_expr(fb, q.signature);
                   Value hash = fb.emit_value(Opcode::Keccak, {a}, Ty::hash(), types::PrivacyDomain::Plaintext, at);
                   Value verified = fb.emit_value(Opcode::PqVerifyDilithium, {c, hash, b}, Ty::boolean(),
                                                  types::PrivacyDomain::Plaintext, at);
                   fb.emit_effect(Opcode::Assert, {verified}, at);
                   out.values = {a, b, c};
                 },
                 [&](const parser::VdfLockedQualifier& q) {
                   out.kind = QualifierKind::DelayLocked;
                   out.values = {lower_expr(fb, q.delay)};
                 },
             },
             qualifier);
  fb.function().qualifiers.push_back(std::move(out));
}

// Records annotations on the function and emits no instructions. An unknown name is still
// recorded, as Named, besides being reported.
void Builder::lower_annotation(FunctionLowering& fb, const parser::Annotation& annotation) {
  const std::string& name = annotation.name.name;
  if (name == "gas_budget") {
    fb.function().annotations.push_back(IrAnnotation::GasBudget{});
  } else if (name == "batch_up_to") {
    // Stays 0 if no argument is a positional integer literal. Named arguments and other
    // expressions are passed over, and the first literal found ends the search.
    std::uint32_t limit = 0;
    for (const parser::AnnotationArg& arg : annotation.args) {
      const auto* positional = std::get_if<parser::Expr>(&arg);
      if (const parser::IntLiteral* literal = positional ? int_literal(*positional) : nullptr) {
        limit = static_cast<std::uint32_t>(literal->value);  // the low 32 bits
        break;
      }
    }
    fb.function().annotations.push_back(IrAnnotation::BatchUpTo{limit});
  } else if (name == "prove_offchain") {
    fb.function().annotations.push_back(IrAnnotation::ProveOffchain{});
  } else {
    fb.function().annotations.push_back(IrAnnotation::Named{name});
  }
  // The check covers each name, including those handled above, so a name given a branch here must
  // also be in the list of known annotations or its use will be reported.
  if (!is_known_annotation(name)) report(diag::unknown_annotation(annotation.name.span, name, suggest_annotation(name)));
}

// Closes a body that can run off its end: a terminator still Unreachable becomes a return without
// a value, while one set by the body is kept. Used by actions and the destroy handler, whose
// bodies are blocks; views and reveals set their own return.
void Builder::finish_function(FunctionLowering& fb) {
  if (fb.terminator().is<Terminator::Unreachable>()) fb.set_terminator(Terminator::Return{});
  module_.functions.push_back(std::move(fb).finish());
}

// ---------------------------------------------------------------------------------------
// Guards

IrGuard Builder::lower_guard(FunctionLowering& fb, const parser::Guard& guard) {
  // Emits the check into the function at the current point and returns a description of the guard.
  // The two go together: the caller stores the description, but it is the emitted assertion that
  // enforces the guard.
  return std::visit(
      Overloaded{
          [&](const parser::WhenGuard& g) -> IrGuard {
            Value cond = lower_expr(fb, g.cond);
            // A comparison on encrypted values yields an encrypted condition, which an ordinary
            // assertion cannot read as true or false, so it gets an opcode of its own.
            Opcode check = fb.type_of(cond).is_ciphertext() ? Opcode::AssertEncrypted : Opcode::Assert;
            fb.emit_effect(check, {cond}, g.cond.span());
            return IrGuard::When{cond};
          },
          [&](const parser::GivenGuard& g) -> IrGuard {
            Value cond = lower_expr(fb, g.cond);
            fb.emit_effect(Opcode::Assert, {cond}, g.cond.span());
            return IrGuard::Given{cond};
          },
          [&](const parser::OnlyGuard& g) -> IrGuard {
            IrGuard resolved = principal_guard(fb, g.principal);
            // The principal's values must already be emitted, because the assertion refers to
            // them; that is why resolving comes first.
            emit_only_assert(fb, resolved, g.span);
            return resolved;
          },
      },
      guard);
}

// Works out who is meant and emits just the code needed to compute an address or arguments. The
// comparison with the caller is left to emit_only_assert.
IrGuard Builder::principal_guard(FunctionLowering& fb, const parser::Principal& principal) {
  return std::visit(
      Overloaded{
          [&](parser::BuiltinPrincipal builtin) -> IrGuard {
            // Where a principal lives in a field, the id may be empty because no such field is
            // declared. It is passed on like that, and emit_only_assert turns an empty owner or
            // admin into a refusal.
            switch (builtin) {
              case parser::BuiltinPrincipal::Owner: return IrGuard::Owner{field_id("owner")};
              case parser::BuiltinPrincipal::Deployer: return IrGuard::Deployer{};
              case parser::BuiltinPrincipal::Admin: return IrGuard::Admin{field_id("admin")};
              case parser::BuiltinPrincipal::Caller: return IrGuard::Caller{};
              case parser::BuiltinPrincipal::Guardians: return IrGuard::Guardians{field_id("guardians")};
              case parser::BuiltinPrincipal::Parties: return IrGuard::Parties{field_id("parties")};
              case parser::BuiltinPrincipal::Holders: return IrGuard::Holders{};
            }
            return IrGuard::Unresolved{};
          },
          [&](const parser::Ident& name) -> IrGuard {
            // Predicates are tried first, so a field or parameter with the name of a built-in
            // predicate cannot be meant by a bare name. Used in this form, a predicate has no
            // arguments.
            if (auto predicate = resolver::BuiltinPredicate::from_name(name.name)) {
              return IrGuard::Predicate{*predicate, {}};
            }
            // `only treasurer`: the address held by the field or parameter of that name.
            auto binding = bindings().get(name.span);
            // The binding is looked up at this very use of the name. Something else, such as an
            // action, holds no address and stays unresolved, which is later reported.
            const bool names_value = binding && (binding->is<resolver::Binding::Field>() ||
                                                 binding->is<resolver::Binding::Local>());
            if (!names_value) return IrGuard::Unresolved{};
            Value principal = lower_ident(fb, name, Ty::address());
            // Needed because the name may belong to, say, an amount, which must not be compared
            // with the caller. Unresolved then leads to a diagnostic instead of a check that makes
            // no sense.
            if (!fb.type_of(principal).is<Ty::Address>()) return IrGuard::Unresolved{};
            return IrGuard::Address{principal};
          },
          [&](const parser::Expr& expr) -> IrGuard { return IrGuard::Address{lower_expr(fb, expr)}; },
          [&](const parser::PredicatePrincipal& call) -> IrGuard {
            // The resolver rejects predicate calls of other names, so this is only a fallback.
            auto predicate = resolver::BuiltinPredicate::from_name(call.name.name);
            if (!predicate) return IrGuard::Unresolved{};
            return IrGuard::Predicate{*predicate, lower_args(fb, call.args)};
          },
      },
      principal.node);
}

// Turns a resolved principal into assertions at the current point of the function. Each kind ends
// in a comparison, a predicate call, a refusal or, for `only caller`, nothing, since that holds
// for whoever calls.
void Builder::emit_only_assert(FunctionLowering& fb, const IrGuard& guard, Span span) {
  using types::PrivacyDomain;
  // The equality is its own instruction, and the assertion then consumes its boolean result.
  auto assert_equal = [&](Value left, Value right) {
    Value same = fb.emit_value(Opcode::Eq, {left, right}, Ty::boolean(), PrivacyDomain::Plaintext, span);
    fb.emit_effect(Opcode::Assert, {same}, span);
  };
  auto load_caller = [&] { return Builder::load_caller(fb, span); };
  auto stored_principal = [&](std::optional<GlobalId> field) {
    // The optional is read without a test, so callers must make sure that the field exists; the
    // owner and admin arms do so just before.
    Value stored = fb.emit_value(Opcode::sload(*field), {}, Ty::address(), PrivacyDomain::Plaintext, span);
    assert_equal(stored, load_caller());
  };
  // An unenforceable principal must not be silently open, nor compile to an action that
  // reverts on every call: refused, with what to write instead.
  auto fail_closed = [&](std::string_view what, std::string_view instead) {
    report(diag::fail_closed_guard(span, what, instead));
    // An assertion of false follows the report, so that the emitted function is closed even though
    // lowering carries on after the diagnostic.
    Value no = fb.emit_const(IrConstant::boolean(false), Ty::boolean(), span);
    fb.emit_effect(Opcode::Assert, {no}, span);
  };
  constexpr std::string_view kUncodegenned = " (collection-typed principal not yet codegenned)";
  constexpr std::string_view kOneAddress =
      "keep the allowed addresses in a map (e.g. `members: map<address, bool>`) and write `given members[caller]`";

  std::visit(Overloaded{
                 [](const IrGuard::Caller&) {},
                 [&](const IrGuard::Deployer&) {
                   Value deployer =
                       fb.emit_value(Opcode::LoadDeployer, {}, Ty::address(), PrivacyDomain::Plaintext, span);
                   assert_equal(deployer, load_caller());
                 },
                 [&](const IrGuard::Owner& g) {
                   // Returning the void call leaves the arm early, so the refusal below is reached
                   // just when no `owner` field exists.
                   if (g.field) return stored_principal(g.field);
                   fail_closed("`only owner` (no `field owner` declared)",
                               "declare `owner: address = deployer`, or write `only deployer`");
                 },
                 [&](const IrGuard::Admin& g) {
                   if (g.field) return stored_principal(g.field);
                   fail_closed("`only admin` (no `field admin` declared)",
                               "declare `admin: address = deployer`, or write `only deployer`");
                 },
                 [&](const IrGuard::Parties&) {
                   // Refused even if a `parties` field is declared: the guard carries its id, but
                   // a collection cannot be compared with one caller address.
                   fail_closed(std::string("`only parties`") + std::string(kUncodegenned), kOneAddress);
                 },
                 [&](const IrGuard::Guardians&) {
                   fail_closed(std::string("`only guardians`") + std::string(kUncodegenned), kOneAddress);
                 },
                 [&](const IrGuard::Holders&) {
                   fail_closed(std::string("`only holders`") + std::string(kUncodegenned), kOneAddress);
                 },
                 [&](const IrGuard::Predicate& g) {
                   // The predicate's arguments were lowered by principal_guard and come before
                   // this instruction; a bare predicate name passes none.
                   Value allowed = fb.emit_value(Opcode::builtin_predicate_call(g.predicate), g.args, Ty::boolean(),
                                                 PrivacyDomain::Plaintext, span);
                   fb.emit_effect(Opcode::Assert, {allowed}, span);
                 },
                 [&](const IrGuard::Address& g) { assert_equal(load_caller(), g.value); },
                 [&](const IrGuard::Unresolved&) {
                   fail_closed("`only` with unresolved principal",
                               "name an address field or parameter, or write `only deployer` or `only (expression)`");
                 },
                 [&](const IrGuard::When&) { fail_closed("`only` guard", "write the check as `when` or `given`"); },
                 [&](const IrGuard::Given&) { fail_closed("`only` guard", "write the check as `when` or `given`"); },
             },
             guard.node);
}

// ---------------------------------------------------------------------------------------
// Lookups

Ty Builder::expr_type(Span span) const { return types().get_expr(span).value_or(Ty::unknown()); }

// A null result means that no field of that name has been lowered yet. Fields are entered during
// the first pass, so function bodies can see them all, whatever the order of declaration.
const Builder::FieldEntry* Builder::field_entry(const std::string& name) const {
  auto found = field_table_.find(name);
  return found == field_table_.end() ? nullptr : &found->second;
}

// Respects shadowing: a name the resolver bound to a local gives null even if a field has the same
// spelling, so the local is not mistaken for storage. A name without a binding is looked up by its
// spelling.
const Builder::FieldEntry* Builder::field_named_by(const parser::Ident& name) const {
  const auto binding = bindings().get(name.span);
  if (binding && !binding->is<resolver::Binding::Field>()) return nullptr;
  return field_entry(name.name);
}

// Empty for an undeclared field, which the guards rely on to tell a missing `owner` or `admin`
// from a stored one.
std::optional<GlobalId> Builder::field_id(const std::string& name) const {
  const FieldEntry* entry = field_entry(name);
  return entry ? std::optional<GlobalId>(entry->id) : std::nullopt;
}

// Tries the binding at this use of the name first, then a field declaration with the same
// spelling, and ends with Unknown. It returns the checker's type, whereas field_entry holds the
// one read from the syntax.
Ty Builder::declared_field_type(const parser::Ident& name) const {
  if (auto binding = bindings().get(name.span)) {
    if (const auto* field = binding->get_if<resolver::Binding::Field>()) return types().decl_ty(field->id);
  }
  // Only storage fields reach here, so a declaration of the same name and kind is the one.
  if (const resolver::DeclInfo* decl = bindings().first_decl_named(resolver::DeclKind::Field, name.name)) {
    return types().decl_ty(decl->id);
  }
  return Ty::unknown();
}

// Takes the name at its declaration, not at a use: the lookup goes by the span where the name was
// declared, and a use elsewhere would give Unknown.
Ty Builder::declaration_type(const parser::Ident& name) const {
  const resolver::DeclInfo* decl = bindings().decl_declared_at(name.span);
  return decl ? types().decl_ty(decl->id) : Ty::unknown();
}

// A view or reveal is typed as a function, whose result is wanted here. Any other type gives
// Unknown, and recorded_type then falls back on the syntax.
Ty Builder::declared_result(const parser::Ident& name) const {
  const Ty declared = declaration_type(name);
  const auto* fn = declared.get_if<Ty::Fn>();
  return fn ? fn->ret : Ty::unknown();
}

// Binds by the resolver's id, not by name, so two locals with the same spelling in different
// scopes stay apart. Binding the same local again replaces its value; a span that declares no
// local is ignored.
void Builder::bind_local_declared_at(FunctionLowering& fb, Span name_span, Value value) {
  if (const resolver::LocalInfo* local = bindings().local_declared_at(name_span)) {
    fb.locals.insert_or_assign(local->id, value);
  }
}

}  // namespace zerlinth::lower
