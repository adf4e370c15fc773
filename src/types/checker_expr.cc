// The expression half of the checker: type lowering, names, fields, indexing, expressions
// in both directions, and calls.
#include <algorithm>
#include <iterator>
#include <utility>

#include "support/overloaded.h"
#include "types/checker.h"
#include "types/diag.h"
#include "types/operator.h"
#include "support/limits.h"

namespace zerlinth::types {
namespace {

using zerlinth::diag::Span;
using resolver::Binding;
using resolver::BuiltinValueKind;

// Gives the language-provided names their fixed types. Where a part is Unknown, as in the keys of
// Tally or the elements of Posts, any use of that part passes without a report. The switch has no
// default, so a value without a case reaches the return after it.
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
  // The table is indexed by the position of the alternative in the variant, so its order must
  // follow the variant's. The assertion catches a missing or surplus entry but not two entries
  // swapped.
  static_assert(std::size(kDescriptions) == std::variant_size_v<Binding::Variant>);
  return kDescriptions[binding.index()];
}

Ordering lower_ordering(parser::Ordering ordering) {
  return ordering == parser::Ordering::Max ? Ordering::Max : Ordering::Min;
}

// Looks at the node itself and not through parentheses, unlike `is_text_literal`. `check_expr`
// relies on it where it needs the literal's value, and unwraps parentheses in a step of its own.
const parser::TextLiteral* as_text_literal(const parser::Expr& expr) {
  const auto* literal = std::get_if<parser::LiteralExpr>(&expr.node);
  return literal ? std::get_if<parser::TextLiteral>(&literal->value) : nullptr;
}

}  // namespace

bool is_text_literal(const parser::Expr& expr) {
  const parser::Expr* inner = &expr;
  while (const auto* paren = std::get_if<parser::ParenExpr>(&inner->node)) inner = &*paren->inner;
  return as_text_literal(*inner) != nullptr;
}

// ---------------------------------------------------------------------------------------
// Type expressions

Ty Checker::lower_type(const parser::Type& type) {
  // Inner types are lowered by direct recursion, which bypasses the cache of `declared_type`.
  // Calling this twice on the same node can therefore repeat a diagnostic or add a second choice
  // record, so code that reads written types should go through `declared_type`.
  return std::visit(
      Overloaded{
          [](const parser::AmountType&) { return Ty::amount(); },
          [](const parser::TimeType&) { return Ty::time(); },
          [](const parser::DurationType&) { return Ty::duration(); },
          [](const parser::HashType&) { return Ty::hash(); },
          [](const parser::TextType&) { return Ty::text(); },
          [](const parser::AddressType&) { return Ty::address(); },
          [&](const parser::ChoiceType& choice) -> Ty {
            // Every lowering of a choice adds a record, even when the values equal those of an
            // earlier one, so two choices written apart have different ids. The id is the size
            // before the push: with two records stored, the new one is 2.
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
            // The key is lowered in a statement of its own because C++ leaves the evaluation order
            // of call arguments open. Both halves may add choice records or diagnostics, and their
            // order would otherwise depend on the compiler.
            Ty key = lower_type(*map.key);
            return Ty::map(std::move(key), lower_type(*map.value));
          },
          [&](const parser::PriorityQueueType& queue) {
            // Separate statements for the same reason as in a map: key first, then value.
            Ty key = lower_type(*queue.key);
            Ty value = lower_type(*queue.value);
            return Ty::priority_queue(std::move(key), std::move(value), lower_ordering(queue.ordering));
          },
          [](const parser::SharesType& shares) { return Ty::shares(shares.n, shares.k); },
          [&](const parser::NamedType& named) -> Ty {
            // The binding is found by the span of the use, not by the name's text. A missing or
            // unresolved one gives Unknown without a report here.
            const std::optional<Binding> binding = resolved_.table.get(named.name.span);
            if (!binding || binding->is<Binding::Unresolved>()) return Ty::unknown();
            // Reads the type that `register_records` stored for the struct, which is why that pass
            // runs before signatures are lowered.
            if (const auto* s = binding->get_if<Binding::Struct>()) return table_.decl_ty(s->id);
            if (const auto* c = binding->get_if<Binding::Credential>()) return table_.decl_ty(c->id);
            // A field that lists a choice's values names that choice: `s: state` takes the
            // values of the field `state`.
            if (const auto* f = binding->get_if<Binding::Field>()) {
              // Works because fields with listed values get their types ahead of everything else.
              // A field of another type, such as an amount, falls through to the report below.
              Ty field = table_.decl_ty(f->id);
              if (field.is<Ty::Choice>()) return field;
            }
            report(diag::not_a_type(named.name.span, named.name.name, binding_description(*binding)));
            return Ty::unknown();
          },
      },
      type.node);
}

// ---------------------------------------------------------------------------------------
// Identifiers, fields, indexing, assignment targets

namespace {

// The type of the name used at `use`: its declaration's, local's or built-in's type, and
// `Unknown` where nothing typed is bound.
Ty type_of_name_use(const resolver::BindingTable& bindings, const TypeTable& types, Span use) {
  // No binding at this span gives Unknown, so the use is accepted everywhere and sets off no
  // further reports.
  const std::optional<Binding> binding = bindings.get(use);
  if (!binding) return Ty::unknown();
  return std::visit(
      Overloaded{
          [&](const Binding::Field& b) { return types.decl_ty(b.id); },
          [&](const Binding::Struct& b) { return types.decl_ty(b.id); },
          [&](const Binding::Credential& b) { return types.decl_ty(b.id); },
          [](const Binding::Error&) { return Ty::unknown(); },
          [](const Binding::Event&) { return Ty::unknown(); },
          [&](const Binding::Action& b) { return types.decl_ty(b.id); },
          [&](const Binding::View& b) { return types.decl_ty(b.id); },
          [&](const Binding::Reveal& b) { return types.decl_ty(b.id); },
          [&](const Binding::SelectiveDisclosure& b) { return types.decl_ty(b.id); },
          [&](const Binding::Local& b) { return types.local_ty(b.id); },
          [](const Binding::BuiltinValue& b) { return builtin_value_ty(b.value); },
          [](const Binding::Predicate& b) {
            // This one predicate is called with a list of bytes and so has a function type; the
            // others are used as plain boolean values.
            if (b.predicate.kind == resolver::BuiltinPredicate::Kind::ValidatorMajority) {
              return Ty::fn({Ty::list(Ty::bytes())}, Ty::boolean());
            }
            return Ty::boolean();
          },
          [](const Binding::StdlibModule& b) -> Ty { return Ty::StdlibModule{b.module}; },
          [](const Binding::StdlibFn& b) {
            // A function type keeps just the parameters and the result, and `unchecked_args` is
            // lost. `synth_call` therefore handles a direct call of a stdlib function from its
            // signature and does not come through here; this type serves uses of the name as a
            // value.
            Signature signature = stdlib_fn_signature(b.function);
            return Ty::fn(std::move(signature.params), std::move(signature.ret));
          },
          [](const Binding::ExternalContract&) { return Ty::unknown(); },
          [](const Binding::Unresolved&) { return Ty::unknown(); },
      },
      binding->value);
}

}  // namespace

Ty Checker::resolve_ident_ty(const parser::Ident& ident) { return type_of_name_use(resolved_.table, table_, ident.span); }

// Null means that the type has no record fields, either because it is neither a struct nor a
// credential or because its index is out of range. The pointer leads into `table_`, so it must not
// be kept while structs or credentials are being added.
const std::vector<StructField>* Checker::record_fields(const Ty& ty) const {
  if (const auto* s = ty.get_if<Ty::Struct>()) {
    return s->id.index < table_.structs.size() ? &table_.structs[s->id.index].fields : nullptr;
  }
  if (const auto* c = ty.get_if<Ty::Credential>()) {
    return c->id.index < table_.credentials.size() ? &table_.credentials[c->id.index].fields : nullptr;
  }
  return nullptr;
}

// Each handler returns the field's type, or nothing when the object has no such field; the single
// report at the end covers all those cases. An object of type Unknown answers Unknown for any
// name, so a failed object does not cause a second diagnostic.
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
            // No field can be read through a ciphertext, whatever it holds. The fixed text
            // replaces the rendered type in the report.
            type_text = "ciphertext<...>";
            return std::nullopt;
          },
          [&](const Ty::List& list) -> std::optional<Ty> {
            if (is_len) return Ty::amount();
            // On a list, `argmax` and `argmin` give an element, not a position.
            if (name == "first" || name == "last" || name == "argmax" || name == "argmin") return list.element;
            return std::nullopt;
          },
          [&](const Ty::Map& map) -> std::optional<Ty> {
            if (is_len) return Ty::amount();
            if (name == "keys") return Ty::list(map.key);
            if (name == "values") return Ty::list(map.value);
            // On a map they give a key: for a map from address to amount, `argmax` is an address.
            if (name == "argmax" || name == "argmin") return map.key;
            return std::nullopt;
          },
          [&](const Ty::PriorityQueue& queue) -> std::optional<Ty> {
            if (is_len) return Ty::amount();
            // The bare `top` means the key; the value has to be asked for as `top_value`.
            if (name == "top" || name == "top_key") return queue.key;
            if (name == "top_value") return queue.value;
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
            // The remaining types all arrive here. `record_fields` gives null for anything but a
            // struct or credential, so an amount, for instance, ends up as a missing field.
            if (const std::vector<StructField>* fields = record_fields(object)) {
              for (const StructField& f : *fields) {
                if (f.name == name) return f.ty;
              }
            }
            return std::nullopt;
          },
      },
      object.node());
  if (found) return std::move(*found);
  // The error sits on the field name and not on the whole access, so in a long chain it points at
  // the step that failed.
  report(diag::no_field(field.span, type_text.empty() ? render(object) : type_text, name));
  return Ty::unknown();
}

// The object alone decides the result: bytes give bytes again, a list its element, a map or
// priority queue its value. The index is typed by the callers, which pass its span so that the
// report can point at it.
Ty Checker::indexed_elem_ty(const Ty& object, Span index_span) {
  if (object.is<Ty::Bytes>()) return Ty::bytes();
  if (const auto* list = object.get_if<Ty::List>()) return list->element;
  if (const auto* map = object.get_if<Ty::Map>()) return map->value;
  if (const auto* queue = object.get_if<Ty::PriorityQueue>()) return queue->value;
  if (object.is_unknown()) return Ty::unknown();
  report(diag::not_indexable(index_span, render(object)));
  return Ty::unknown();
}

Span target_key(const parser::LValue& target) {
  return std::visit(Overloaded{
                        [](const parser::Ident& root) { return root.span; },
                        [](const parser::FieldLValue& field) { return field.field.span; },
                        [](const parser::IndexLValue& index) { return index.index.span(); },
                    },
                    target.node);
}

Ty Checker::synth_lvalue(const parser::LValue& target) {
  // Targets can be long `.field` chains: walk them as a list, innermost first.
  std::vector<const parser::LValue*> chain;
  for (const parser::LValue* current = &target;;) {
    // For `a.b[i].c` the chain holds `.c`, `[i]`, `.b` and `a`, with the root last. Using a list
    // instead of recursion keeps a very long target from using up the stack.
    chain.push_back(current);
    if (const auto* field = std::get_if<parser::FieldLValue>(&current->node)) {
      current = &*field->base;
    } else if (const auto* index = std::get_if<parser::IndexLValue>(&current->node)) {
      current = &*index->base;
    } else {
      break;
    }
  }
  // The loop stops only at a node that is neither a field nor an index, so the last entry is the
  // root name.
  Ty ty = resolve_ident_ty(std::get<parser::Ident>(chain.back()->node));
  table_.set_target(target_key(*chain.back()), ty);
  // Walks from the root outwards, skipping the root that was just typed. `ty` is the type of the
  // place reached so far, and each step replaces it. For `a.b[i].c` the four types recorded are
  // those of `a`, `a.b`, `a.b[i]` and the whole target.
  for (auto step = chain.rbegin() + 1; step != chain.rend(); ++step) {
    if (const auto* field = std::get_if<parser::FieldLValue>(&(*step)->node)) {
      ty = field_access_ty(ty, field->field);
    } else {
      const auto& index = std::get<parser::IndexLValue>((*step)->node);
      // The type of the index itself is recorded as an expression. The place it leads to is
      // recorded as a target under the same span, so the two are kept apart by table and not by
      // key.
      synth_expr(index.index);
      ty = indexed_elem_ty(ty, index.index.span());
    }
    table_.set_target(target_key(**step), ty);
  }
  return ty;
}

// ---------------------------------------------------------------------------------------
// Expressions

Ty Checker::synth_expr(const parser::Expr& expr) {
  // Every path through here passes the decrement and `set_expr`, so the depth stays balanced and
  // even an expression that was not visited has an entry in the table.
  ++expr_depth_;
  Ty ty;
  if (expr_depth_ > limits::kMaxExprDepth) {
    // Past the limit the node is not entered, which bounds the recursion. The report is tied to
    // the first level beyond it.
    if (expr_depth_ == limits::kMaxExprDepth + 1) report(diag::expression_too_deep(expr.span()));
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
                                    // The length picks the type: 20 bytes make an address, 32 a
                                    // hash, and any other count, such as 4, plain bytes.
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
            // An empty result means that the operator does not apply to the operand's type.
            if (auto result = dispatch_unary(unary.op, operand)) return std::move(*result);
            report(diag::unary_not_applicable(unary.span, unop_name(unary.op), render(operand)));
            return Ty::unknown();
          },
          [&](const parser::CallExpr& call) { return synth_call(call); },
          [&](const parser::FieldExpr& field) {
            Ty object = synth_expr(*field.object);
            return field_access_ty(object, *field.field);
          },
          [&](const parser::IndexExpr& index) {
            Ty object = synth_expr(*index.object);
            // Typed for its entry in the table and its own diagnostics; the result is not needed
            // here.
            synth_expr(*index.index);
            return indexed_elem_ty(object, index.index->span());
          },
          [&](const parser::SliceExpr& slice) {
            // A slice has the type of what it is cut from, so a slice of a list of amounts is
            // again a list of amounts. Both bounds have to be amounts.
            Ty object = synth_expr(*slice.object);
            check_expr(*slice.start_index, Ty::amount());
            check_expr(*slice.end_index, Ty::amount());
            return object;
          },
          [&](const parser::ListExpr& list) { return synth_list(list); },
          [&](const parser::ParenExpr& paren) { return synth_expr(*paren.inner); },
          [&](const parser::IfExpr& if_expr) {
            check_expr(*if_expr.cond, Ty::boolean());
            if (is_text_literal(*if_expr.then_branch) && !is_text_literal(*if_expr.else_branch)) {
              // `if c { "Funded" } else { state }`: the text names a value of the other arm's choice.
              Ty else_ty = synth_expr(*if_expr.else_branch);
              check_expr(*if_expr.then_branch, else_ty);
              return else_ty;
            }
            // In the other cases the first arm sets the type and the second is checked against it.
            // Two text literals end up here too and make the whole expression text.
            Ty then_ty = synth_expr(*if_expr.then_branch);
            check_expr(*if_expr.else_branch, then_ty);
            return then_ty;
          },
          [&](const parser::MatchExpr& match) { return synth_match(match, std::nullopt); },
          [&](const parser::EncryptedExpr& encrypted) {
            Ty inner = synth_expr(*encrypted.inner);
            // Encryption does not nest: encrypting what is already a ciphertext is an error, and
            // the Unknown result keeps the enclosing expression quiet.
            if (inner.is_ciphertext()) {
              report(diag::double_encryption(encrypted.span));
              return Ty::unknown();
            }
            return Ty::ciphertext(std::move(inner));
          },
          [&](const parser::LambdaExpr& lambda) {
            // `check_expr` takes lambdas out before it synthesizes, so one that arrives here
            // stands where no type is expected and its parameter cannot be typed.
            report(diag::lambda_without_expected_type(lambda.span));
            return Ty::unknown();
          },
      },
      expr.node);
}

Ty Checker::synth_binary(const parser::BinaryExpr& binary) {
  Ty lhs;
  Ty rhs;
  const bool equality = binary.op == parser::BinaryOp::Eq || binary.op == parser::BinaryOp::Ne;
  const bool lhs_text = is_text_literal(*binary.lhs);
  const bool rhs_text = is_text_literal(*binary.rhs);
  // Applies when exactly one side is a literal. Two literals name no choice and are compared as
  // text.
  if (equality && lhs_text != rhs_text) {
    // `state == "Funded"`, either way round: the literal names a value of the other side's
    // choice when that side is one.
    const parser::Expr& literal = lhs_text ? *binary.lhs : *binary.rhs;
    // The other side is typed first even when it stands on the right, because its type decides how
    // the literal is read.
    Ty other = synth_expr(lhs_text ? *binary.rhs : *binary.lhs);
    Ty text = other.is<Ty::Choice>() ? check_expr(literal, other) : synth_expr(literal);
    // Puts the two types back in source order, as the dispatch, the lifts and the report depend on
    // which side is which.
    lhs = lhs_text ? std::move(text) : std::move(other);
    rhs = lhs_text ? std::move(other) : std::move(text);
  } else {
    lhs = synth_expr(*binary.lhs);
    rhs = synth_expr(*binary.rhs);
  }
  // The operator table decides whether the pair fits, what the result is and which side has to be
  // lifted to a ciphertext.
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
  // The first element sets the type for the rest, so in a list of 1 and "a" the text is reported
  // as a mismatch with amount.
  Ty element = synth_expr(list.elements.front());
  for (std::size_t i = 1; i < list.elements.size(); ++i) check_expr(list.elements[i], element);
  return Ty::list(std::move(element));
}

void Checker::check_pattern(const Ty& scrutinee, const parser::Expr& pattern) {
  // This case must come first: synthesized on its own, the literal would be text, which differs
  // from the choice, and a valid variant would be reported as a mismatch.
  if (scrutinee.is<Ty::Choice>() && is_text_literal(pattern)) {
    check_expr(pattern, scrutinee);
    return;
  }
  Ty ty = synth_expr(pattern);
  if (both_known_and_differ(scrutinee, ty)) {
    report(diag::pattern_mismatch(pattern.span(), render(scrutinee), render(ty)));
  }
}

Ty Checker::synth_match(const parser::MatchExpr& match, const std::optional<Ty>& expected) {
  Ty scrutinee = synth_expr(*match.scrutinee);
  for (const parser::MatchExprArm& arm : match.arms) check_pattern(scrutinee, arm.pattern);
  // With no arms there is no result to look at, so the expected type stands if there is one. The
  // scrutinee has been typed by then.
  if (match.arms.empty()) return expected.value_or(Ty::unknown());
  // Without an expected type, the first arm whose result is not a text literal gives the
  // type, so that the texts of the other arms can name values of its choice.
  std::size_t first = 0;
  // With the results "X", `state` and "Y", `first` stops at 1; `state` gives the choice, and arms
  // 0 and 2 are then checked against it. If all results are texts, the search stops at the last
  // arm and the match has type text.
  if (!expected) {
    while (first + 1 < match.arms.size() && is_text_literal(match.arms[first].result)) ++first;
  }
  Ty result = expected ? *expected : synth_expr(match.arms[first].result);
  for (std::size_t i = 0; i < match.arms.size(); ++i) {
    // The arm that gave the type is skipped, since typing it again would repeat its diagnostics.
    if (expected || i != first) check_expr(match.arms[i].result, result);
  }
  return result;
}

// Lambdas, lists and the forms a choice value can take need the expected type while they are
// typed, so they come first and return on their own. What is left is synthesized and then
// compared. The returned type may differ from both inputs to that comparison, so callers should
// use it and not assume `expected`.
Ty Checker::check_expr(const parser::Expr& expr, const Ty& expected) {
  const Span span = expr.span();
  if (const auto* lambda = std::get_if<parser::LambdaExpr>(&expr.node)) {
    Ty ty = check_lambda(*lambda, expected);
    table_.set_expr(span, ty);
    return ty;
  }
  if (const auto* list = std::get_if<parser::ListExpr>(&expr.node)) {
    if (const auto* expected_list = expected.get_if<Ty::List>()) {
      // An empty list is fine here because the context supplies the element type; `synth_list` has
      // none and reports it.
      if (list->elements.empty()) {
        table_.set_expr(span, expected);
        return expected;
      }
      const auto* choice = expected_list->element.get_if<Ty::Choice>();
      // Elements in parentheses do not count as texts here, so such a list does not define values.
      const bool all_text = std::all_of(list->elements.begin(), list->elements.end(),
                                        [](const parser::Expr& e) { return as_text_literal(e) != nullptr; });
      if (choice && choice->id.index < table_.choices.size()) {
        std::vector<std::string>& variants = table_.choices[choice->id.index].variants;
        // Given a choice without values and the list "Open", "Closed", the choice ends up with
        // those two variants, in that order. A later list for the same choice finds them filled in
        // and has each of its elements checked as a value. This changes the shared record, so
        // everything that refers to this choice id sees the new variants.
        if (variants.empty() && all_text) {
          // A list of texts where a list of a choice without values is expected lists them.
          for (const parser::Expr& element : list->elements) variants.push_back(as_text_literal(element)->value);
        } else {
          // Otherwise every element is a value of the choice.
          for (const parser::Expr& element : list->elements) check_expr(element, expected_list->element);
        }
        table_.set_expr(span, expected);
        return expected;
      }
    }
  }
  if (expected.is<Ty::Choice>()) {
    // A value of a choice is written as the text of one of its variants; the arms of a
    // conditional or a match, and parentheses, pass the expected choice on.
    if (const parser::TextLiteral* text = as_text_literal(expr)) {
      Ty result = expected;
      // An unknown variant is reported together with the known ones and typed as Unknown, so the
      // enclosing expression does not report it again.
      if (!table_.variant_index(expected, text->value)) {
        const ChoiceTypeInfo* info = table_.choice_of(expected);
        report(diag::not_a_variant(span, render(expected), text->value,
                                   info ? info->variants : std::vector<std::string>{}));
        result = Ty::unknown();
      }
      table_.set_expr(span, result);
      return result;
    }
    if (const auto* paren = std::get_if<parser::ParenExpr>(&expr.node)) {
      // The inner call records the type under the inner span. The parentheses have a wider span of
      // their own and need the second entry below.
      Ty result = check_expr(*paren->inner, expected);
      table_.set_expr(span, result);
      return result;
    }
    if (const auto* conditional = std::get_if<parser::IfExpr>(&expr.node)) {
      // Unlike the conditional in `synth_node`, neither arm has to supply the type, so both may be
      // text literals.
      check_expr(*conditional->cond, Ty::boolean());
      check_expr(*conditional->then_branch, expected);
      check_expr(*conditional->else_branch, expected);
      table_.set_expr(span, expected);
      return expected;
    }
    if (const auto* match = std::get_if<parser::MatchExpr>(&expr.node)) {
      // Passing the expected choice makes `synth_match` check every arm against it instead of
      // looking for an arm that sets the type.
      Ty result = synth_match(*match, expected);
      table_.set_expr(span, result);
      return result;
    }
  }
  Ty found = synth_expr(expr);
  Ty result;
  // When either side is Unknown the found type is kept, so an expression checked against Unknown
  // still ends up with its real type in the table.
  if (found.is_unknown() || expected.is_unknown() || found == expected) {
    result = std::move(found);
  } else if (const auto* cipher = expected.get_if<Ty::Ciphertext>(); cipher && cipher->inner == found) {
    // A plain value is accepted where its ciphertext is expected: an amount against a ciphertext
    // of amount is recorded as a lift between the two and takes the expected type. The reverse is
    // not allowed, and a ciphertext where a plain amount is expected is a mismatch.
    table_.record_lift({span, std::move(found), expected});
    result = expected;
  } else if (expected.is<Ty::Choice>() && found.is<Ty::Choice>()) {
    // Two choices with different ids get a message of their own, because both are choices and a
    // plain type mismatch would say little.
    report(diag::other_choice(span, render(expected), render(found)));
  } else {
    report(diag::type_mismatch(span, render(expected), render(found)));
  }
  // `synth_expr` has already recorded the found type under this span. This entry has to follow it,
  // as it carries the outcome after a lift or a mismatch.
  table_.set_expr(span, result);
  return result;
}

Ty Checker::check_lambda(const parser::LambdaExpr& lambda, const Ty& expected) {
  const auto* fn = expected.get_if<Ty::Fn>();
  // A lambda has one parameter, so only a function type with exactly one parameter can give it a
  // type.
  if (!fn || fn->params.size() != 1) {
    report(diag::lambda_without_expected_type(lambda.span));
    return Ty::unknown();
  }
  // Has to come before the body, whose uses of the parameter read the type set here.
  give_local_type(lambda.param->span, fn->params.front());
  Ty body = synth_expr(*lambda.body);
  if (both_known_and_differ(fn->ret, body)) {
    report(diag::type_mismatch(lambda.body->span(), render(fn->ret), render(body)));
  }
  // The expected type is returned even when the body does not fit; the mismatch has been reported
  // at the body, and the surrounding call can go on.
  return expected;
}

// ---------------------------------------------------------------------------------------
// Calls

void Checker::check_args_against(const std::vector<parser::Expr>& args, const std::vector<Ty>& params,
                                 std::size_t count) {
  // Surplus arguments are still checked, against `Unknown`, so their own mistakes show.
  for (std::size_t i = 0; i < args.size() && i < count; ++i) {
    // With too few arguments the loop just ends early. A wrong count is for the callers to report,
    // so it is not mentioned here.
    check_expr(args[i], i < params.size() ? params[i] : Ty::unknown());
  }
}

Ty Checker::check_signature_call(const Signature& signature, std::string_view name,
                                 const std::vector<parser::Expr>& args, Span call_span) {
  // Such a signature accepts any number and type of arguments. They are still synthesized, so that
  // their types are recorded.
  if (signature.unchecked_args) {
    for (const parser::Expr& arg : args) synth_expr(arg);
    return signature.ret;
  }
  // A wrong count does not stop the check: the arguments present are compared with the parameters
  // and the declared result is returned, so the enclosing expression is typed as usual.
  if (args.size() != signature.params.size()) {
    report(diag::wrong_arity(call_span, name, signature.params.size(), args.size()));
  }
  check_args_against(args, signature.params, args.size());
  return signature.ret;
}

// An empty result means that the call has neither of the two contract forms, and `synth_call` then
// tries the next kind. Nothing may be typed or reported before the form is certain, since the
// later attempts would do it again.
std::optional<Ty> Checker::try_external_call(const parser::CallExpr& call) {
  const auto* method = std::get_if<parser::FieldExpr>(&call.callee->node);
  if (!method) return std::nullopt;
  // Accepts a plain name bound to an external contract and nothing else; a name in parentheses
  // does not match.
  auto is_contract = [&](const parser::Expr& e) -> const parser::Ident* {
    const auto* ident = std::get_if<parser::Ident>(&e.node);
    if (!ident) return nullptr;
    auto binding = resolved_.table.get(ident->span);
    return binding && binding->is<Binding::ExternalContract>() ? ident : nullptr;
  };

  // X.at(addr): the handle of a deployed contract.
  if (method->field->name == "at" && is_contract(*method->object)) {
    // The handle itself is Unknown. Calls on it are recognised by their written form below and not
    // by the handle's type.
    for (const parser::Expr& arg : call.args) check_expr(arg, Ty::address());
    return Ty::unknown();
  }

  // X.at(addr).m(args): a call of the contract's function m.
  const auto* at_call = std::get_if<parser::CallExpr>(&method->object->node);
  // Peels the callee from the outside in: the function name `m`, then the call of `at`, then the
  // contract's name. A step of any other shape means that this is not an external call.
  if (!at_call) return std::nullopt;
  const auto* at = std::get_if<parser::FieldExpr>(&at_call->callee->node);
  if (!at || at->field->name != "at") return std::nullopt;
  const parser::Ident* contract_name = is_contract(*at->object);
  if (!contract_name) return std::nullopt;

  // The receiver's own arguments are typed too, so later stages find their types.
  for (const parser::Expr& arg : at_call->args) synth_expr(arg);

  const parser::ExternalFunctionDecl* function = nullptr;
  for (const parser::ExternalContractDecl& contract : resolved_.file.externals) {
    if (contract.name.name != contract_name->name) continue;
    for (const parser::ExternalFunctionDecl& f : contract.functions) {
      // The first function with this name is taken, without regard to the arguments, so the count
      // is compared only afterwards.
      if (f.name.name == method->field->name) {
        function = &f;
        break;
      }
    }
    break;
  }
  if (!function) {
    report(diag::no_method(method->field->span, method->field->name, contract_name->name));
    // The arguments are typed even though there are no parameters to hold them against, so that
    // their own mistakes show.
    for (const parser::Expr& arg : call.args) synth_expr(arg);
    return Ty::unknown();
  }
  std::vector<Ty> params;
  // Parameter types are written once but read at every call; through the cache, two calls of the
  // same function share one choice record and one diagnostic.
  for (const parser::ExternalParam& param : function->params) params.push_back(declared_type(param.ty));
  if (call.args.size() != params.size()) {
    report(diag::wrong_arity(call.span, function->name.name, params.size(), call.args.size()));
  }
  check_args_against(call.args, params, call.args.size());
  // A function declared without a result gives Unknown, not unit.
  return function->returns ? declared_type(*function->returns) : Ty::unknown();
}

// Once the callee is a field access, this settles the call one way or the other. An empty result
// thus means that the callee is something else, such as a plain name.
std::optional<Ty> Checker::try_method_call(const parser::CallExpr& call) {
  const auto* method = std::get_if<parser::FieldExpr>(&call.callee->node);
  if (!method) return std::nullopt;
  Ty object = synth_expr(*method->object);
  if (const auto* module = object.get_if<Ty::StdlibModule>()) {
    // Methods exist on stdlib modules only. The module is known from the type of the object, and
    // the name is then looked up among that module's methods.
    std::optional<Signature> signature = stdlib_method_signature(module->tag, method->field->name);
    if (!signature) {
      report(diag::no_method(method->field->span, method->field->name, to_string(module->tag)));
      for (const parser::Expr& arg : call.args) synth_expr(arg);
      return Ty::unknown();
    }
    return check_signature_call(*signature, method->field->name, call.args, call.span);
  }
  for (const parser::Expr& arg : call.args) synth_expr(arg);
  // On an Unknown object the call is accepted as it stands; on anything else the method is
  // reported as a missing field.
  if (!object.is_unknown()) report(diag::no_field(method->field->span, render(object), method->field->name));
  return Ty::unknown();
}

// The order of the attempts matters. A contract's name has type Unknown, so if method calls were
// tried first, they would accept `X.at(addr).m(args)` as Unknown and its arguments would not be
// held against the declared parameters.
Ty Checker::synth_call(const parser::CallExpr& call) {
  if (auto ty = try_external_call(call)) return std::move(*ty);
  if (auto ty = try_method_call(call)) return std::move(*ty);
  if (const auto* ident = std::get_if<parser::Ident>(&call.callee->node)) {
    auto binding = resolved_.table.get(ident->span);
    if (const auto* fn = binding ? binding->get_if<Binding::StdlibFn>() : nullptr) {
      // Taken from the signature and not from the callee's function type, because that type does
      // not say whether the arguments are to be checked, and the signature path can also name the
      // function in a wrong count report.
      return check_signature_call(stdlib_fn_signature(fn->function), ident->name, call.args, call.span);
    }
  }
  Ty callee = synth_expr(*call.callee);
  // Covers the callables that have a function type, such as actions, views and locals holding a
  // function. `callee` is a copy of the type, so `fn` stays valid while the arguments are being
  // checked.
  if (const auto* fn = callee.get_if<Ty::Fn>()) {
    if (call.args.size() != fn->params.size()) {
      report(diag::wrong_arity(call.span, "<fn>", fn->params.size(), call.args.size()));
    }
    check_args_against(call.args, fn->params, call.args.size());
    return fn->ret;
  }
  for (const parser::Expr& arg : call.args) synth_expr(arg);
  // An Unknown callee passes without a report, but its arguments have been typed by then.
  if (callee.is_unknown()) return Ty::unknown();
  // A value that cannot be called is reported with the diagnostic for operators, with "call" as
  // the operator and an empty right side.
  report(diag::binary_not_applicable(call.span, "call", render(callee), ""));
  return Ty::unknown();
}

}  // namespace zerlinth::types
