#include "types/checker.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "support/overloaded.h"
#include "types/diag.h"
#include "types/operator.h"

namespace zerlinth::types {
namespace {

using zerlinth::diag::Span;
using resolver::Binding;
using resolver::BuiltinValueKind;
using resolver::DeclKind;

// Statements nested deeper than this are not walked, so that no tree can exhaust the stack.
// Blocks are bounded by the parser already; a chain of single-statement match arms is not.
constexpr std::uint32_t kMaxStmtDepth = 256;

Ty builtin_value_ty(BuiltinValueKind value) {
  switch (value) {
    case BuiltinValueKind::Caller: return Ty::address();
    case BuiltinValueKind::Now: return Ty::time();
    case BuiltinValueKind::CurrentBlock: return Ty::amount();
    case BuiltinValueKind::Block: return Ty::Namespace{Namespace::Block};
    case BuiltinValueKind::Msg: return Ty::Namespace{Namespace::Msg};
    case BuiltinValueKind::Deployer:
    case BuiltinValueKind::This:
    case BuiltinValueKind::ZeroAddress:
    case BuiltinValueKind::Owner: return Ty::address();
    case BuiltinValueKind::ThisChain:
    case BuiltinValueKind::OtherChain: return Ty::text();
    case BuiltinValueKind::Phase: return Ty::unknown();
    case BuiltinValueKind::ProofPayload: return Ty::bytes();
    case BuiltinValueKind::OpensAt:
    case BuiltinValueKind::ClosesAt:
    case BuiltinValueKind::OpenedAt: return Ty::time();
    case BuiltinValueKind::Admin: return Ty::address();
    case BuiltinValueKind::Parties:
    case BuiltinValueKind::Guardians:
    case BuiltinValueKind::Holders: return Ty::list(Ty::address());
    case BuiltinValueKind::Tally: return Ty::map(Ty::unknown(), Ty::amount());
    case BuiltinValueKind::Posts: return Ty::list(Ty::unknown());
  }
  // Number 16 has no name but a type all the same.
  return Ty::address();
}

// How a type name that is not a type is described in E231, by binding alternative.
std::string_view binding_description(const Binding& binding) {
  static constexpr std::string_view kDescriptions[] = {
      "a field",          "a struct",           "a credential",
      "an error",         "an event",           "an action",
      "a view function",  "a reveal function",  "a selective-disclosure function",
      "a local binding",  "a language-provided identifier", "a builtin predicate",
      "a stdlib module",  "a stdlib function",  "an external contract interface",
      "nothing",
  };
  static_assert(std::size(kDescriptions) == std::variant_size_v<Binding::Variant>);
  return kDescriptions[binding.index()];
}

Ordering lower_ordering(parser::Ordering ordering) {
  return ordering == parser::Ordering::Max ? Ordering::Max : Ordering::Min;
}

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

bool both_known_and_differ(const Ty& a, const Ty& b) { return !a.is_unknown() && !b.is_unknown() && a != b; }

const parser::TextLiteral* as_text_literal(const parser::Expr& expr) {
  const auto* literal = std::get_if<parser::LiteralExpr>(&expr.node);
  return literal ? std::get_if<parser::TextLiteral>(&literal->value) : nullptr;
}

}  // namespace

TypedFile typecheck(resolver::ResolvedFile resolved) {
  Checker checker(std::move(resolved));
  checker.run();
  return std::move(checker).finish();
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
  std::optional<resolver::DeclId> by_name;
  for (const resolver::DeclInfo& info : resolved_.table.decls) {
    if (info.kind != kind || info.name != name.name) continue;
    if (info.name_span == name.span) return info.id;
    if (!by_name) by_name = info.id;
  }
  return by_name;
}

void Checker::register_records() {
  for (const parser::TopLevelDecl& decl : resolved_.file.top_level.decls) {
    auto lower_fields = [&](const std::vector<parser::FieldDecl>& fields) {
      std::vector<StructField> out;
      for (const parser::FieldDecl& field : fields) out.push_back({field.name.name, declared_type(field.ty), field.span});
      return out;
    };
    if (const auto* s = std::get_if<parser::StructDecl>(&decl.node)) {
      const StructId id{static_cast<std::uint32_t>(table_.structs.size())};
      table_.structs.push_back({s->name.name, lower_fields(s->fields), s->name.span, s->span});
      if (auto decl_id = find_decl(s->name, DeclKind::Struct)) table_.set_decl(*decl_id, Ty::Struct{id});
    } else if (const auto* c = std::get_if<parser::CredentialDecl>(&decl.node)) {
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
    std::visit(
        Overloaded{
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
        },
        decl.node);
  }
}

// ---------------------------------------------------------------------------------------
// Type expressions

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

Ty Checker::lower_type(const parser::Type& type) {
  return std::visit(
      Overloaded{
          [](const parser::AmountType&) { return Ty::amount(); },
          [](const parser::TimeType&) { return Ty::time(); },
          [](const parser::DurationType&) { return Ty::duration(); },
          [](const parser::HashType&) { return Ty::hash(); },
          [](const parser::TextType&) { return Ty::text(); },
          [](const parser::AddressType&) { return Ty::address(); },
          [&](const parser::ChoiceType& choice) -> Ty {
            ChoiceTypeInfo info{{}, choice.span};
            for (const parser::ChoiceValue& value : choice.values) info.variants.push_back(value.value);
            const ChoiceTypeId id{static_cast<std::uint32_t>(table_.choices.size())};
            table_.choices.push_back(std::move(info));
            return Ty::Choice{id};
          },
          [](const parser::PqKeyType&) { return Ty::pq_key(); },
          [](const parser::BytesType&) { return Ty::bytes(); },
          [](const parser::BoolType&) { return Ty::boolean(); },
          [&](const parser::EncryptedType& encrypted) { return Ty::ciphertext(lower_type(*encrypted.inner)); },
          [&](const parser::ListType& list) { return Ty::list(lower_type(*list.element)); },
          [&](const parser::MapType& map) {
            Ty key = lower_type(*map.key);
            return Ty::map(std::move(key), lower_type(*map.value));
          },
          [&](const parser::PriorityQueueType& queue) {
            Ty key = lower_type(*queue.key);
            Ty value = lower_type(*queue.value);
            return Ty::priority_queue(std::move(key), std::move(value), lower_ordering(queue.ordering));
          },
          [](const parser::SharesType& shares) { return Ty::shares(shares.n, shares.k); },
          [&](const parser::NamedType& named) -> Ty {
            const std::optional<Binding> binding = resolved_.table.get(named.name.span);
            if (!binding || binding->is<Binding::Unresolved>()) return Ty::unknown();
            if (const auto* s = binding->get_if<Binding::Struct>()) return table_.decl_ty(s->id);
            if (const auto* c = binding->get_if<Binding::Credential>()) return table_.decl_ty(c->id);
            report(diag::not_a_type(named.name.span, named.name.name, binding_description(*binding)));
            return Ty::unknown();
          },
      },
      type.node);
}

// ---------------------------------------------------------------------------------------
// Identifiers, fields, indexing, assignment targets

Ty Checker::resolve_ident_ty(const parser::Ident& ident) {
  const std::optional<Binding> binding = resolved_.table.get(ident.span);
  if (!binding) return Ty::unknown();
  return std::visit(
      Overloaded{
          [&](const Binding::Field& b) { return table_.decl_ty(b.id); },
          [&](const Binding::Struct& b) { return table_.decl_ty(b.id); },
          [&](const Binding::Credential& b) { return table_.decl_ty(b.id); },
          [](const Binding::Error&) { return Ty::unknown(); },
          [](const Binding::Event&) { return Ty::unknown(); },
          [&](const Binding::Action& b) { return table_.decl_ty(b.id); },
          [&](const Binding::View& b) { return table_.decl_ty(b.id); },
          [&](const Binding::Reveal& b) { return table_.decl_ty(b.id); },
          [&](const Binding::SelectiveDisclosure& b) { return table_.decl_ty(b.id); },
          [&](const Binding::Local& b) { return table_.local_ty(b.id); },
          [](const Binding::BuiltinValue& b) { return builtin_value_ty(b.value); },
          [](const Binding::Predicate& b) {
            if (b.predicate.kind == resolver::BuiltinPredicate::Kind::ValidatorMajority) {
              return Ty::fn({Ty::list(Ty::bytes())}, Ty::boolean());
            }
            return Ty::boolean();
          },
          [](const Binding::StdlibModule& b) -> Ty { return Ty::StdlibModule{module_tag(b.module)}; },
          [](const Binding::StdlibFn& b) {
            Signature signature = stdlib_fn_signature(b.function);
            return Ty::fn(std::move(signature.params), std::move(signature.ret));
          },
          [](const Binding::ExternalContract&) { return Ty::unknown(); },
          [](const Binding::Unresolved&) { return Ty::unknown(); },
      },
      binding->value);
}

const std::vector<StructField>* Checker::record_fields(const Ty& ty) const {
  if (const auto* s = ty.get_if<Ty::Struct>()) {
    return s->id.index < table_.structs.size() ? &table_.structs[s->id.index].fields : nullptr;
  }
  if (const auto* c = ty.get_if<Ty::Credential>()) {
    return c->id.index < table_.credentials.size() ? &table_.credentials[c->id.index].fields : nullptr;
  }
  return nullptr;
}

Ty Checker::field_access_ty(const Ty& object, const parser::Ident& field) {
  const std::string& name = field.name;
  const bool is_len = name == "len" || name == "length";
  std::string type_text;  // how the object's type is named when the field is missing
  std::optional<Ty> found = std::visit(
      Overloaded{
          [&](const Ty::Text&) -> std::optional<Ty> {
            return is_len ? std::optional<Ty>(Ty::amount()) : std::nullopt;
          },
          [&](const Ty::Bytes&) -> std::optional<Ty> {
            return is_len ? std::optional<Ty>(Ty::amount()) : std::nullopt;
          },
          [&](const Ty::Ciphertext&) -> std::optional<Ty> {
            type_text = "ciphertext<...>";
            return std::nullopt;
          },
          [&](const Ty::List& list) -> std::optional<Ty> {
            if (is_len) return Ty::amount();
            if (name == "first" || name == "last" || name == "argmax" || name == "argmin") return *list.element;
            return std::nullopt;
          },
          [&](const Ty::Map& map) -> std::optional<Ty> {
            if (is_len) return Ty::amount();
            if (name == "keys") return Ty::list(*map.key);
            if (name == "values") return Ty::list(*map.value);
            if (name == "argmax" || name == "argmin") return *map.key;
            return std::nullopt;
          },
          [&](const Ty::PriorityQueue& queue) -> std::optional<Ty> {
            if (is_len) return Ty::amount();
            if (name == "top" || name == "top_key") return *queue.key;
            if (name == "top_value") return *queue.value;
            return std::nullopt;
          },
          [&](const Ty::Namespace& ns) -> std::optional<Ty> {
            if (ns.which == Namespace::Msg) {
              type_text = "msg";
              if (name == "value") return Ty::amount();
              if (name == "sender") return Ty::address();
              if (name == "data") return Ty::bytes();
            } else {
              type_text = "block";
              if (name == "number") return Ty::amount();
              if (name == "timestamp") return Ty::time();
              if (name == "hash") return Ty::hash();
            }
            return std::nullopt;
          },
          [](const Ty::Unknown&) -> std::optional<Ty> { return Ty::unknown(); },
          [&](const auto&) -> std::optional<Ty> {
            if (const std::vector<StructField>* fields = record_fields(object)) {
              for (const StructField& f : *fields) {
                if (f.name == name) return f.ty;
              }
            }
            return std::nullopt;
          },
      },
      object.node);
  if (found) return std::move(*found);
  report(diag::no_field(field.span, type_text.empty() ? render(object) : type_text, name));
  return Ty::unknown();
}

Ty Checker::indexed_elem_ty(const Ty& object, Span index_span) {
  if (object.is<Ty::Bytes>()) return Ty::bytes();
  if (const auto* list = object.get_if<Ty::List>()) return *list->element;
  if (const auto* map = object.get_if<Ty::Map>()) return *map->value;
  if (const auto* queue = object.get_if<Ty::PriorityQueue>()) return *queue->value;
  if (object.is_unknown()) return Ty::unknown();
  report(diag::not_indexable(index_span, render(object)));
  return Ty::unknown();
}

Ty Checker::synth_lvalue(const parser::LValue& target) {
  // Targets can be long `.field` chains: walk them as a list, innermost first.
  std::vector<const parser::LValue*> chain;
  for (const parser::LValue* current = &target;;) {
    chain.push_back(current);
    if (const auto* field = std::get_if<parser::FieldLValue>(&current->node)) {
      current = &*field->base;
    } else if (const auto* index = std::get_if<parser::IndexLValue>(&current->node)) {
      current = &*index->base;
    } else {
      break;
    }
  }
  Ty ty = resolve_ident_ty(std::get<parser::Ident>(chain.back()->node));
  for (auto step = chain.rbegin() + 1; step != chain.rend(); ++step) {
    if (const auto* field = std::get_if<parser::FieldLValue>(&(*step)->node)) {
      ty = field_access_ty(ty, field->field);
    } else {
      const auto& index = std::get<parser::IndexLValue>((*step)->node);
      synth_expr(index.index);
      ty = indexed_elem_ty(ty, index.index.span());
    }
  }
  return ty;
}

// ---------------------------------------------------------------------------------------
// Expressions

Ty Checker::synth_expr(const parser::Expr& expr) {
  ++expr_depth_;
  Ty ty;
  if (expr_depth_ > kMaxExprDepth) {
    if (expr_depth_ == kMaxExprDepth + 1) report(diag::expression_too_deep(expr.span()));
  } else {
    ty = synth_node(expr);
  }
  --expr_depth_;
  table_.set_expr(expr.span(), ty);
  return ty;
}

Ty Checker::synth_node(const parser::Expr& expr) {
  return std::visit(
      Overloaded{
          [](const parser::LiteralExpr& literal) {
            return std::visit(Overloaded{
                                  [](const parser::IntLiteral&) { return Ty::amount(); },
                                  [](const parser::BytesLiteral& bytes) {
                                    if (bytes.value.size() == 20) return Ty::address();
                                    if (bytes.value.size() == 32) return Ty::hash();
                                    return Ty::bytes();
                                  },
                                  [](const parser::TextLiteral&) { return Ty::text(); },
                                  [](const parser::BoolLiteral&) { return Ty::boolean(); },
                                  [](const parser::DurationLiteral&) { return Ty::duration(); },
                              },
                              literal.value);
          },
          [&](const parser::Ident& ident) { return resolve_ident_ty(ident); },
          [&](const parser::BinaryExpr& binary) { return synth_binary(binary); },
          [&](const parser::UnaryExpr& unary) {
            Ty operand = synth_expr(*unary.operand);
            if (auto result = dispatch_unary(unary.op, operand)) return std::move(*result);
            report(diag::unary_not_applicable(unary.span, unop_name(unary.op), render(operand)));
            return Ty::unknown();
          },
          [&](const parser::CallExpr& call) { return synth_call(call); },
          [&](const parser::FieldExpr& field) {
            Ty object = synth_expr(*field.object);
            return field_access_ty(object, field.field);
          },
          [&](const parser::IndexExpr& index) {
            Ty object = synth_expr(*index.object);
            synth_expr(*index.index);
            return indexed_elem_ty(object, index.index->span());
          },
          [&](const parser::SliceExpr& slice) {
            Ty object = synth_expr(*slice.object);
            check_expr(*slice.start_index, Ty::amount());
            check_expr(*slice.end_index, Ty::amount());
            return object;
          },
          [&](const parser::ListExpr& list) { return synth_list(list); },
          [&](const parser::ParenExpr& paren) { return synth_expr(*paren.inner); },
          [&](const parser::IfExpr& if_expr) {
            check_expr(*if_expr.cond, Ty::boolean());
            Ty then_ty = synth_expr(*if_expr.then_branch);
            check_expr(*if_expr.else_branch, then_ty);
            return then_ty;
          },
          [&](const parser::MatchExpr& match) { return synth_match(match); },
          [&](const parser::EncryptedExpr& encrypted) {
            Ty inner = synth_expr(*encrypted.inner);
            if (inner.is_ciphertext()) {
              report(diag::double_encryption(encrypted.span));
              return Ty::unknown();
            }
            return Ty::ciphertext(std::move(inner));
          },
          [&](const parser::LambdaExpr& lambda) {
            report(diag::lambda_without_expected_type(lambda.span));
            return Ty::unknown();
          },
      },
      expr.node);
}

Ty Checker::synth_binary(const parser::BinaryExpr& binary) {
  Ty lhs = synth_expr(*binary.lhs);
  Ty rhs = synth_expr(*binary.rhs);
  std::optional<BinaryDispatch> dispatch = dispatch_binary(binary.op, lhs, rhs);
  if (!dispatch) {
    report(diag::binary_not_applicable(binary.span, binop_name(binary.op), render(lhs), render(rhs)));
    return Ty::unknown();
  }
  // A lifted operand becomes the ciphertext of its own type; for comparisons that differs
  // from the operator's result, which is a ciphertext of bool.
  if (dispatch->lift_left) table_.record_lift({binary.lhs->span(), lhs, Ty::ciphertext(lhs)});
  if (dispatch->lift_right) table_.record_lift({binary.rhs->span(), rhs, Ty::ciphertext(rhs)});
  return std::move(dispatch->result);
}

Ty Checker::synth_list(const parser::ListExpr& list) {
  if (list.elements.empty()) {
    report(diag::empty_list_without_type(list.span));
    return Ty::unknown();
  }
  Ty element = synth_expr(list.elements.front());
  for (std::size_t i = 1; i < list.elements.size(); ++i) check_expr(list.elements[i], element);
  return Ty::list(std::move(element));
}

Ty Checker::synth_match(const parser::MatchExpr& match) {
  Ty scrutinee = synth_expr(*match.scrutinee);
  for (const parser::MatchExprArm& arm : match.arms) {
    Ty pattern = synth_expr(arm.pattern);
    if (both_known_and_differ(scrutinee, pattern)) {
      report(diag::pattern_mismatch(arm.pattern.span(), render(scrutinee), render(pattern)));
    }
  }
  if (match.arms.empty()) return Ty::unknown();
  Ty result = synth_expr(match.arms.front().result);
  for (std::size_t i = 1; i < match.arms.size(); ++i) check_expr(match.arms[i].result, result);
  return result;
}

Ty Checker::check_expr(const parser::Expr& expr, const Ty& expected) {
  const Span span = expr.span();
  if (const auto* lambda = std::get_if<parser::LambdaExpr>(&expr.node)) {
    Ty ty = check_lambda(*lambda, expected);
    table_.set_expr(span, ty);
    return ty;
  }
  if (const auto* list = std::get_if<parser::ListExpr>(&expr.node)) {
    if (const auto* expected_list = expected.get_if<Ty::List>()) {
      if (list->elements.empty()) {
        table_.set_expr(span, expected);
        return expected;
      }
      const auto* choice = expected_list->element->get_if<Ty::Choice>();
      const bool all_text = std::all_of(list->elements.begin(), list->elements.end(),
                                        [](const parser::Expr& e) { return as_text_literal(e) != nullptr; });
      if (choice && all_text && choice->id.index < table_.choices.size()) {
        std::vector<std::string>& variants = table_.choices[choice->id.index].variants;
        variants.clear();
        for (const parser::Expr& element : list->elements) variants.push_back(as_text_literal(element)->value);
        table_.set_expr(span, expected);
        return expected;
      }
    }
  }
  Ty found = synth_expr(expr);
  Ty result;
  if (found.is_unknown() || expected.is_unknown() || found == expected) {
    result = std::move(found);
  } else if (const auto* cipher = expected.get_if<Ty::Ciphertext>(); cipher && *cipher->inner == found) {
    table_.record_lift({span, std::move(found), expected});
    result = expected;
  } else {
    report(diag::type_mismatch(span, render(expected), render(found)));
  }
  table_.set_expr(span, result);
  return result;
}

Ty Checker::check_lambda(const parser::LambdaExpr& lambda, const Ty& expected) {
  const auto* fn = expected.get_if<Ty::Fn>();
  if (!fn || fn->params.size() != 1) {
    report(diag::lambda_without_expected_type(lambda.span));
    return Ty::unknown();
  }
  give_local_type(lambda.param.span, fn->params.front());
  Ty body = synth_expr(*lambda.body);
  if (both_known_and_differ(*fn->ret, body)) {
    report(diag::type_mismatch(lambda.body->span(), render(*fn->ret), render(body)));
  }
  return expected;
}

// ---------------------------------------------------------------------------------------
// Calls

void Checker::check_args_against(const std::vector<parser::Expr>& args, const std::vector<Ty>& params,
                                 std::size_t count) {
  // Surplus arguments are still checked, against `Unknown`, so their own mistakes show.
  for (std::size_t i = 0; i < args.size() && i < count; ++i) {
    check_expr(args[i], i < params.size() ? params[i] : Ty::unknown());
  }
}

Ty Checker::check_signature_call(const Signature& signature, std::string_view name,
                                 const std::vector<parser::Expr>& args, Span call_span) {
  if (signature.unchecked_args) {
    for (const parser::Expr& arg : args) synth_expr(arg);
    return signature.ret;
  }
  if (args.size() != signature.params.size()) {
    report(diag::wrong_arity(call_span, name, signature.params.size(), args.size()));
  }
  check_args_against(args, signature.params, args.size());
  return signature.ret;
}

std::optional<Ty> Checker::try_external_call(const parser::CallExpr& call) {
  const auto* method = std::get_if<parser::FieldExpr>(&call.callee->node);
  if (!method) return std::nullopt;
  auto is_contract = [&](const parser::Expr& e) -> const parser::Ident* {
    const auto* ident = std::get_if<parser::Ident>(&e.node);
    if (!ident) return nullptr;
    auto binding = resolved_.table.get(ident->span);
    return binding && binding->is<Binding::ExternalContract>() ? ident : nullptr;
  };

  // X.at(addr): the handle of a deployed contract.
  if (method->field.name == "at" && is_contract(*method->object)) {
    for (const parser::Expr& arg : call.args) check_expr(arg, Ty::address());
    return Ty::unknown();
  }

  // X.at(addr).m(args): a call of the contract's function m.
  const auto* at_call = std::get_if<parser::CallExpr>(&method->object->node);
  if (!at_call) return std::nullopt;
  const auto* at = std::get_if<parser::FieldExpr>(&at_call->callee->node);
  if (!at || at->field.name != "at") return std::nullopt;
  const parser::Ident* contract_name = is_contract(*at->object);
  if (!contract_name) return std::nullopt;

  // The receiver's own arguments are typed too, so later stages find their types.
  for (const parser::Expr& arg : at_call->args) synth_expr(arg);

  const parser::ExternalFunctionDecl* function = nullptr;
  for (const parser::ExternalContractDecl& contract : resolved_.file.externals) {
    if (contract.name.name != contract_name->name) continue;
    for (const parser::ExternalFunctionDecl& f : contract.functions) {
      if (f.name.name == method->field.name) {
        function = &f;
        break;
      }
    }
    break;
  }
  if (!function) {
    report(diag::no_method(method->field.span, method->field.name, contract_name->name));
    for (const parser::Expr& arg : call.args) synth_expr(arg);
    return Ty::unknown();
  }
  std::vector<Ty> params;
  for (const parser::ExternalParam& param : function->params) params.push_back(declared_type(param.ty));
  if (call.args.size() != params.size()) {
    report(diag::wrong_arity(call.span, function->name.name, params.size(), call.args.size()));
  }
  check_args_against(call.args, params, call.args.size());
  return function->returns ? declared_type(*function->returns) : Ty::unknown();
}

std::optional<Ty> Checker::try_method_call(const parser::CallExpr& call) {
  const auto* method = std::get_if<parser::FieldExpr>(&call.callee->node);
  if (!method) return std::nullopt;
  Ty object = synth_expr(*method->object);
  if (const auto* module = object.get_if<Ty::StdlibModule>()) {
    std::optional<Signature> signature = stdlib_method_signature(module->tag, method->field.name);
    if (!signature) {
      report(diag::no_method(method->field.span, method->field.name, to_string(module->tag)));
      for (const parser::Expr& arg : call.args) synth_expr(arg);
      return Ty::unknown();
    }
    return check_signature_call(*signature, method->field.name, call.args, call.span);
  }
  for (const parser::Expr& arg : call.args) synth_expr(arg);
  if (!object.is_unknown()) report(diag::no_field(method->field.span, render(object), method->field.name));
  return Ty::unknown();
}

Ty Checker::synth_call(const parser::CallExpr& call) {
  if (auto ty = try_external_call(call)) return std::move(*ty);
  if (auto ty = try_method_call(call)) return std::move(*ty);
  if (const auto* ident = std::get_if<parser::Ident>(&call.callee->node)) {
    auto binding = resolved_.table.get(ident->span);
    if (const auto* fn = binding ? binding->get_if<Binding::StdlibFn>() : nullptr) {
      return check_signature_call(stdlib_fn_signature(fn->function), ident->name, call.args, call.span);
    }
  }
  Ty callee = synth_expr(*call.callee);
  if (const auto* fn = callee.get_if<Ty::Fn>()) {
    if (call.args.size() != fn->params.size()) {
      report(diag::wrong_arity(call.span, "<fn>", fn->params.size(), call.args.size()));
    }
    check_args_against(call.args, fn->params, call.args.size());
    return *fn->ret;
  }
  for (const parser::Expr& arg : call.args) synth_expr(arg);
  if (callee.is_unknown()) return Ty::unknown();
  report(diag::binary_not_applicable(call.span, "call", render(callee), ""));
  return Ty::unknown();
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
  if (stmt_depth_ >= kMaxStmtDepth) {
    report(diag::expression_too_deep(stmt.span()));
    return;
  }
  ++stmt_depth_;
  std::visit(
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
      },
      stmt.node);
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
  std::visit(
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
      },
      decl.node);
}

}  // namespace zerlinth::types
