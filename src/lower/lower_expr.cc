// Expression lowering: opcode choice by operand types, built-in values, calls, field access,
// conditional expressions and the lift of plaintext operands into ciphertexts.
#include <algorithm>
#include <array>
#include <string_view>

#include "lower/builder.h"
#include "ir/opcode_table.h"
#include "lower/diag.h"
#include "support/overloaded.h"
#include "support/keccak.h"
#include "support/limits.h"

namespace zerlinth::lower {

using namespace ir;

using zerlinth::diag::Span;
using types::PrivacyDomain;
using resolver::Binding;
using resolver::BuiltinValueKind;
using resolver::StdlibFnKind;
using types::StdlibModuleTag;
using types::Ty;

namespace {


// Turns checked expressions into IR instructions, appended to the current block of the function
// being built, with opcodes chosen from the types of the lowered operands. `lower_expr` wraps
// every step: it guards depth, calls `lower_expr_inner` to dispatch on the node kind, then copies
// storage references out and encrypts where a lift was requested. The node handlers recurse
// through `lower_expr` for values and `lower_place` for containers, sharing `place_context_` and
// `fb.storage_refs` to tell the two apart. Rejected constructs report a diagnostic and yield a
// typed zero, so lowering goes on. Handlers that branch leave the builder in a different block
// from the one they started in.
struct MethodOpcode {
  StdlibModuleTag module;
  std::string_view method;
  Opcode::Kind opcode;
};

// Standard-library methods with an opcode of their own; every other method is refused at the
// call (E424), and so is one whose opcode the back end cannot give its meaning.
constexpr std::array<MethodOpcode, 21> kMethodOpcodes{{
    {StdlibModuleTag::PQKeys, "hybrid_verify", Opcode::PqHybridVerify},
    {StdlibModuleTag::PQKeys, "verify_dilithium", Opcode::PqVerifyDilithium},
    {StdlibModuleTag::PQKeys, "rand_pq", Opcode::PqRand},
    {StdlibModuleTag::PQKeys, "encapsulate", Opcode::KyberEncrypt},
    {StdlibModuleTag::EncryptedTokens, "encrypt_with", Opcode::FheEncryptFresh},
    {StdlibModuleTag::EncryptedTokens, "add_encrypted", Opcode::FheAdd},
    {StdlibModuleTag::EncryptedTokens, "compare_encrypted", Opcode::FheCmpLt},
    {StdlibModuleTag::FHEVerification, "prove", Opcode::ZkProofPayload},
    {StdlibModuleTag::FHEVerification, "verify", Opcode::ZkVerify},
    {StdlibModuleTag::FHEVerification, "verify_vdf", Opcode::VdfVerify},
    {StdlibModuleTag::Amnesia, "begin_destruction", Opcode::AmnesiaBegin},
    {StdlibModuleTag::Amnesia, "submit_share", Opcode::AmnesiaSubmitShare},
    {StdlibModuleTag::Amnesia, "finalize_destruction", Opcode::AmnesiaFinalize},
    {StdlibModuleTag::Amnesia, "reconstruct", Opcode::ShamirReconstruct},
    {StdlibModuleTag::Crypto, "hmac", Opcode::Hmac},
    {StdlibModuleTag::Crypto, "keccak", Opcode::Keccak},
    {StdlibModuleTag::Crypto, "blake2b", Opcode::Blake2},
    {StdlibModuleTag::Crypto, "sha256", Opcode::Sha256},
    {StdlibModuleTag::Crypto, "verify_ecdsa", Opcode::VerifyEcdsa},
    {StdlibModuleTag::Encoding, "encode", Opcode::AbiEncode},
    {StdlibModuleTag::Encoding, "abi_pack", Opcode::AbiPack},
}};

// Module and method must both match, so `verify` has an opcode under FHEVerification but gives
// nothing under PQKeys. A method with no row gives nothing, which `lower_call` turns into a
// diagnostic.
std::optional<Opcode::Kind> method_opcode(StdlibModuleTag module, std::string_view method) {
  for (const MethodOpcode& entry : kMethodOpcodes) {
    if (entry.module == module && entry.method == method) return entry.opcode;
  }
  return std::nullopt;
}

// What to write instead of a standard-library call without a lowering.
std::string_view instead_of(StdlibModuleTag module, std::string_view method) {
  // The module is tested before the method name, so the `decode` advice is reached only for
  // modules other than Math and Crypto.
  if (module == StdlibModuleTag::Math) return "compute it from `Math.sum`, `Math.min` and `Math.max`, or in a `for each` loop";
  if (module == StdlibModuleTag::Crypto) return "hash with `keccak(...)`, the EVM's own hash";
  if (method == "decode") {
    return "`decode` names no type to decode to: pass the values themselves as parameters instead of their encoding";
  }
  return "compute the value with the language's own operations, or pass in a value computed off-chain and check it";
}

// The math functions the lowering computes itself, and how many operands each takes.
constexpr std::pair<StdlibFnKind, std::size_t> kMathFunctions[] = {
    {StdlibFnKind::Min, 2}, {StdlibFnKind::Max, 2}, {StdlibFnKind::Abs, 1},
    {StdlibFnKind::Pow, 2}, {StdlibFnKind::Sqrt, 1},
};

// The math function a `Math` method stands for: the built-in of the same name.
std::optional<StdlibFnKind> math_builtin(std::string_view method) {
  // Matching goes through `stdlib_fn_name`, so this table holds no second copy of the spellings. A
  // Math method outside the table gives nothing, and `lower_call` then tries it as a list
  // statistic.
  for (const auto& [function, arity] : kMathFunctions) {
    if (stdlib_fn_name(function) == method) return function;
  }
  return std::nullopt;
}

// One instruction over two plaintext words, for the routines the lowering writes itself.
Value emit_word(FunctionLowering& fb, Opcode::Kind op, Value a, Value b, Ty result, Span span) {
  // The result is marked plaintext whatever the operands are, so callers must pass plaintext
  // words.
  return fb.emit_value(op, {a, b}, std::move(result), PrivacyDomain::Plaintext, span);
}

// The opcode of a built-in function; nothing for the math functions, which `lower_math_function`
// computes before an opcode is asked for.
std::optional<Opcode::Kind> function_opcode(StdlibFnKind function) {
  // `Destroy` and `Freeze` share one opcode. What still tells them apart afterwards is the
  // function kind that `lower_call` stores in the instruction's metadata.
  switch (function) {
    case StdlibFnKind::Encrypted: return Opcode::FheEncryptTrivial;
    case StdlibFnKind::CiphertextHashOf: return Opcode::FheCiphertextHash;
    case StdlibFnKind::Keccak: return Opcode::Keccak;
    case StdlibFnKind::Encode: return Opcode::AbiEncode;
    case StdlibFnKind::Destroy:
    case StdlibFnKind::Freeze: return Opcode::DestructionProof;
    case StdlibFnKind::RandPq: return Opcode::PqRand;
    // The math functions (which the lowering computes), `decode` and the test helpers.
    default: return std::nullopt;
  }
}

// The functions that only a test construct may call.
bool test_only(StdlibFnKind function) {
  // The default answer is false, so a new test helper must be listed here or `lower_call` will not
  // restrict it to test constructs.
  switch (function) {
    case StdlibFnKind::DecryptInTest:
    case StdlibFnKind::MeasureGas:
    case StdlibFnKind::ExpectRevert:
    case StdlibFnKind::AsCaller:
    case StdlibFnKind::AdvanceTime:
    case StdlibFnKind::Deploy:
    case StdlibFnKind::RandomAddress: return true;
    default: return false;
  }
}

// The opcode that reads a built-in value; nothing for values without a runtime source.
std::optional<Opcode::Kind> builtin_value_opcode(BuiltinValueKind value) {
  // A word that gives nothing here is not yet an error: `lower_builtin_value` goes on to look for
  // a declared field of that name.
  switch (value) {
    case BuiltinValueKind::Caller: return Opcode::LoadCaller;
    case BuiltinValueKind::Now: return Opcode::LoadNow;
    case BuiltinValueKind::CurrentBlock: return Opcode::LoadBlockNumber;
    case BuiltinValueKind::Deployer: return Opcode::LoadDeployer;
    case BuiltinValueKind::This: return Opcode::LoadThis;
    case BuiltinValueKind::ZeroAddress: return Opcode::LoadZeroAddress;
    default: return std::nullopt;
  }
}

bool is_list(const Ty& ty) { return ty.is<Ty::List>(); }

// A field of a map that needs a length word or key array maps do not have.
bool is_map_introspection(std::string_view field) {
  return field == "len" || field == "keys" || field == "length" || field == "values";
}

// Gives null for a name in parentheses; a caller that wants to accept `(x)` has to strip them with
// `without_parens` first.
const parser::Ident* as_ident(const parser::Expr& expr) { return std::get_if<parser::Ident>(&expr.node); }

const parser::Expr& without_parens(const parser::Expr& expr) {
  // A pointer is used because a reference could not be moved on to the next inner node. The result
  // refers into the syntax tree and is valid only as long as that tree.
  const parser::Expr* inner = &expr;
  while (const auto* paren = std::get_if<parser::ParenExpr>(&inner->node)) inner = &*paren->inner;
  return *inner;
}

// The bytes of a hex constant, when `expr` is one.
const std::vector<std::uint8_t>* hex_literal(const parser::Expr& expr) {
  // Parentheses do not hide the constant: `(0xabcd)` is found as well. The returned pointer
  // belongs to the syntax tree, and null means some other kind of expression.
  const auto* literal = std::get_if<parser::LiteralExpr>(&without_parens(expr).node);
  const auto* bytes = literal ? std::get_if<parser::BytesLiteral>(&literal->value) : nullptr;
  return bytes ? &bytes->value : nullptr;
}

// True for a constant written with a non-zero magnitude (`5`, `3 days`), which `-` would
// make negative.
bool nonzero_literal(const parser::Expr& expr) {
  // Looks at a single literal and computes nothing: `-(5)` is recognised, while `-(2 + 3)` is not
  // and becomes a checked subtraction at run time. A zero such as `0 days` gives false, because
  // negating it is harmless.
  const auto* literal = std::get_if<parser::LiteralExpr>(&without_parens(expr).node);
  if (!literal) return false;
  if (const auto* integer = std::get_if<parser::IntLiteral>(&literal->value)) return integer->value != 0;
  if (const auto* duration = std::get_if<parser::DurationLiteral>(&literal->value)) return duration->amount != 0;
  return false;
}

// The declaration that gives a built-in word a value, for the words a field can stand for.
std::optional<std::string_view> declaration_for(BuiltinValueKind value) {
  // The strings are source text for the diagnostic of a word without a value. A word that gives
  // nothing here is reported without a suggested declaration.
  switch (value) {
    case BuiltinValueKind::Admin: return "admin: address = deployer";
    case BuiltinValueKind::Parties: return "parties: [address]";
    case BuiltinValueKind::Guardians: return "guardians: [address]";
    case BuiltinValueKind::Holders: return "holders: [address]";
    default: return std::nullopt;
  }
}

}  // namespace

Value Builder::zero(FunctionLowering& fb, const Ty& ty, Span span) {
  // The constant carries the type asked for, so it can stand in wherever a value of that type is
  // expected after an error. It also serves as the left operand of a negation.
  return fb.emit_const(IrConstant::integer(0), ty, span);
}

std::vector<Value> Builder::lower_args(FunctionLowering& fb, const std::vector<parser::Expr>& args) {
  std::vector<Value> values;
  values.reserve(args.size());
  // Arguments are lowered left to right, which fixes the order in which their instructions are
  // emitted. Going through `lower_expr` also gives each one its copy out of storage and its lift
  // to a ciphertext.
  for (const parser::Expr& arg : args) values.push_back(lower_expr(fb, arg));
  return values;
}

// The entry point for an expression used as a value, and the place where the depth count, the
// place flag, the copy out of storage and the encryption lift are applied. Handlers should recurse
// through it and not through `lower_expr_inner`, or their operands miss these steps.
Value Builder::lower_expr(FunctionLowering& fb, const parser::Expr& expr) {
  const Span span = expr.span();
  Ty ty = expr_type(span);
  // This test returns before the counter is raised, so increments and decrements stay paired. The
  // limit keeps deep nesting from exhausting the compiler's own stack.
  if (expr_depth_ >= limits::kMaxLoweringDepth) {
    // The type checker bounds each declaration's expressions; a view compiled into its caller
    // adds its depth to the caller's, which the outermost call then reports.
    if (!inlining_.empty()) inline_overflow_ = true;
    return zero(fb, ty, span);
  }
  ++expr_depth_;
  // The request for a place holds for this one node. It is cleared before the children are
  // lowered, so in `list[i]` the index is still read as a value even when the whole expression is
  // wanted as a place.
  const bool place = place_context_;
  place_context_ = false;
  Value value = lower_expr_inner(fb, expr, ty);
  // Restored so that the caller finds the flag as it set it, whatever the nested calls did with
  // it.
  place_context_ = place;
  --expr_depth_;
  // Without a request for a place, a reference into storage must become a value here. This comes
  // before the lift below, which must encrypt the value and not a reference to it.
  if (!place) value = copy_out_of_storage(fb, value, span);

  // The type is taken from the lowered value and not from the checker, because a handler may have
  // encrypted it already, as the literal case does for a ciphertext type. Testing it prevents a
  // second encryption.
  if (lifted_spans_.contains(span)) {
    Ty value_ty = fb.type_of(value);
    if (!value_ty.is_ciphertext()) {
      value = fb.emit_value(Opcode::FheEncryptTrivial, {value}, Ty::ciphertext(std::move(value_ty)),
                            PrivacyDomain::Encrypted, span);
    }
  }
  return value;
}

// Dispatches on the node kind. `ty` is the checker's type for the whole expression, and the
// privacy domain derived from it is given to most of the instructions emitted here. The result may
// still be a storage reference, which `lower_expr` resolves.
Value Builder::lower_expr_inner(FunctionLowering& fb, const parser::Expr& expr, const Ty& ty) {
  const Span span = expr.span();
  const PrivacyDomain domain = types::domain_of(ty);
  return std::visit(
      Overloaded{
          [&](const parser::LiteralExpr& e) {
            IrConstant constant = std::visit(
                Overloaded{
                    [](const parser::IntLiteral& v) -> IrConstant { return IrConstant::integer(v.value); },
                    [](const parser::BytesLiteral& v) -> IrConstant {
                      // The number of bytes alone decides the kind of constant: 20 bytes make an
                      // address, 32 a hash, and any other length, such as the two bytes of
                      // `0xabcd`, stays a hex string. The size is tested before the copy because
                      // `std::copy` does not check the bounds of its target.
                      if (v.value.size() == 20) {
                        IrConstant::Address address;
                        std::copy(v.value.begin(), v.value.end(), address.bytes.begin());
                        return address;
                      }
                      if (v.value.size() == 32) {
                        IrConstant::Hash hash;
                        std::copy(v.value.begin(), v.value.end(), hash.bytes.begin());
                        return hash;
                      }
                      return IrConstant::Hex{v.value};
                    },
                    [&](const parser::TextLiteral& v) -> IrConstant {
                      // A value of a choice is written as its variant's text; it is the variant's number.
                      if (auto number = types().variant_index(ty, v.value)) return IrConstant::integer(*number);
                      return IrConstant::Text{v.value};
                    },
                    [](const parser::BoolLiteral& v) -> IrConstant { return IrConstant::boolean(v.value); },
                    [](const parser::DurationLiteral& v) -> IrConstant {
                      // Amount and unit are kept as written; `3 days` is not converted to a single
                      // number at this point.
                      return IrConstant::Duration{v.amount, v.unit};
                    },
                },
                e.value);
            // A literal written where an encrypted value goes (`level = 3` for an encrypted
            // field) is a plaintext constant, encrypted here: stored as it is, the number would
            // be taken for a ciphertext handle.
            if (const auto* cipher = ty.get_if<Ty::Ciphertext>()) {
              // The plaintext constant gets the inner type of the ciphertext, and the encryption
              // instruction gets the full one.
              Value plain = fb.emit_const(std::move(constant), cipher->inner, span);
              return fb.emit_value(Opcode::FheEncryptTrivial, {plain}, ty, PrivacyDomain::Encrypted, span);
            }
            return fb.emit_const(std::move(constant), ty, span);
          },
          [&](const parser::Ident& e) { return lower_ident(fb, e, ty); },
          [&](const parser::BinaryExpr& e) { return lower_binary(fb, e, ty); },
          [&](const parser::UnaryExpr& e) {
            // A constant such as `-5` is known to be negative at compile time, so it is reported
            // here instead of producing code that would revert on every run. `-0` passes and
            // becomes 0 - 0.
            if (e.op == parser::UnaryOp::Neg && nonzero_literal(*e.operand)) {
              report(diag::negative_constant(e.span));
              return zero(fb, ty, span);
            }
            Value operand = lower_expr(fb, *e.operand);
            if (e.op == parser::UnaryOp::Neg && !fb.type_of(operand).is_ciphertext()) {
              // Amounts, times and durations have no negative values: `-x` is 0 - x, which
              // reverts unless x is 0, instead of wrapping around to 2^256 - x.
              Value nothing = zero(fb, fb.type_of(operand), span);
              return fb.emit_value(Opcode::SubChecked, {nothing, operand}, ty, domain, span);
            }
            // A plaintext negation has returned above, so `Neg` arrives here only with an
            // encrypted operand.
            const bool encrypted = fb.type_of(operand).is_ciphertext();
            Opcode::Kind opcode = e.op == parser::UnaryOp::Not   ? (encrypted ? Opcode::FheNot : Opcode::LogicalNot)
                                  : e.op == parser::UnaryOp::Neg ? Opcode::SignedNeg
                                                                 : Opcode::BitNot;
            return fb.emit_value(opcode, {operand}, ty, domain, span);
          },
          [&](const parser::CallExpr& e) { return lower_call(fb, e, ty); },
          [&](const parser::FieldExpr& e) { return lower_field_access(fb, e, ty); },
          [&](const parser::IndexExpr& e) {
            // The container is lowered as a place, so indexing a stored list or map reads one
            // entry instead of first copying the whole container out of storage.
            Value object = lower_place(fb, *e.object);
            Value index = lower_expr(fb, *e.index);
            const Ty object_ty = fb.type_of(object);
            // The index 3 gives the slice from 3 to 4. The end is computed with a checked
            // addition, so the largest possible index reverts instead of wrapping to an end of 0.
            if (object_ty.is<Ty::Bytes>() || object_ty.is<Ty::PqKey>()) {
              // The byte at i is the one-byte string from i to i + 1.
              Value one = fb.emit_const(IrConstant::integer(1), Ty::amount(), span);
              Value end = fb.emit_value(Opcode::AddChecked, {index, one}, Ty::amount(), domain, span);
              return fb.emit_value(Opcode::ListSlice, {object, index, end}, ty, domain, span);
            }
            // Byte strings and keys have returned above; whatever is not a list is read as a map.
            Opcode::Kind opcode = is_list(object_ty) ? Opcode::ListGet : Opcode::MapGet;
            Value entry = fb.emit_value(opcode, {object, index}, ty, domain, span);
            // An entry of a stored container is itself a reference into storage. Passing the mark
            // on lets chains such as `users[i].name` go on without a copy, and lets `lower_expr`
            // copy the entry when it is wanted as a value.
            if (fb.storage_refs.contains(object)) fb.storage_refs.insert(entry);
            return entry;
          },
          [&](const parser::SliceExpr& e) {
            // Unlike an index, a slice takes its object as a value, so a stored list is copied out
            // first. Object, start and end are emitted in that order.
            Value object = lower_expr(fb, *e.object);
            Value start = lower_expr(fb, *e.start_index);
            Value end = lower_expr(fb, *e.end_index);
            return fb.emit_value(Opcode::ListSlice, {object, start, end}, ty, domain, span);
          },
          [&](const parser::ListExpr& e) {
            // The elements become the operands in source order, so an empty list gives an
            // instruction without operands.
            std::vector<Value> elements = lower_args(fb, e.elements);
            return fb.emit_value(Opcode::struct_new(StructTypeId{0}), std::move(elements), ty, domain, span);
          },
          [&](const parser::ParenExpr& e) { return lower_expr(fb, *e.inner); },
          [&](const parser::IfExpr& e) { return lower_conditional(fb, e, ty); },
          [&](const parser::MatchExpr& e) { return lower_match_expr(fb, e, ty); },
          [&](const parser::EncryptedExpr& e) {
            Value inner = lower_expr(fb, *e.inner);
            return fb.emit_value(Opcode::FheEncryptTrivial, {inner}, ty, PrivacyDomain::Encrypted, span);
          },
          [&](const parser::LambdaExpr& e) {
            // The body is not lowered, so problems inside it are not reported until the lambda
            // itself is gone.
            report(diag::lambda_unsupported(e.span));
            return zero(fb, ty, span);
          },
      },
      expr.node);
}

// Resolves a name by its position in the source, since the same spelling can be bound differently
// in two places. Fields become storage loads, locals the value recorded for them, and built-in
// words go to `lower_builtin_value`. An unresolved name yields zero without a report from here.
Value Builder::lower_ident(FunctionLowering& fb, const parser::Ident& ident, const Ty& ty) {
  auto binding = bindings().get(ident.span);
  if (!binding) return zero(fb, ty, ident.span);
  if (binding->is<Binding::Field>()) {
    const FieldEntry* field = field_entry(ident.name);
    if (!field) return zero(fb, ty, ident.span);
    // Named types lower to `Unknown` in the field table; the checker's declared type knows them.
    Ty field_ty = field->ty;
    const auto* list = field_ty.get_if<Ty::List>();
    const auto* map = field_ty.get_if<Ty::Map>();
    // One level of nesting is looked into as well: a field of type list whose element type is
    // unknown also takes its type from the checker. Without the real type the struct test below
    // would fail and the field would not be treated as a place.
    if (field_ty.is_unknown() || (list && list->element.is_unknown()) || (map && map->value.is_unknown())) {
      field_ty = types().decl_ty(binding->get_if<Binding::Field>()->id);
    }
    // Computed before the load, because the load moves `field_ty` away. Structs, credentials,
    // lists and maps are marked as storage references, and `lower_expr` copies them out only when
    // a value is wanted; other fields are plain loaded words.
    const bool place = field_ty.is<Ty::Struct>() || field_ty.is<Ty::Credential>() || field_ty.is<Ty::List>() ||
                       field_ty.is<Ty::Map>();
    // The domain comes from the field's declaration and not from the type of this use.
    Value loaded = fb.emit_value(Opcode::sload(field->id), {}, std::move(field_ty), field->domain, ident.span);
    if (place) fb.storage_refs.insert(loaded);
    return loaded;
  }
  if (const auto* local = binding->get_if<Binding::Local>()) {
    // The name bound by a catch has no runtime value to load, so reading it is an error and not a
    // zero taken silently.
    if (catch_bindings_.contains(local->id)) {
      report(diag::catch_binding_without_value(ident.span, ident.name));
      return zero(fb, ty, ident.span);
    }
    // Inside the body of a try, a local of the surrounding function exists only if it was passed
    // in. This test must precede the lookup below, which knows nothing of that boundary.
    if (fb.try_body && fb.try_body->unpassed.contains(local->id)) {
      report(diag::try_local_not_passed(ident.span, ident.name));
      return zero(fb, ty, ident.span);
    }
    auto found = fb.locals.find(local->id);
    return found == fb.locals.end() ? zero(fb, ty, ident.span) : found->second;
  }
  if (const auto* builtin = binding->get_if<Binding::BuiltinValue>()) {
    return lower_builtin_value(fb, ident, builtin->value, ty);
  }
  return zero(fb, ty, ident.span);
}

Value Builder::lower_builtin_value(FunctionLowering& fb, const parser::Ident& ident, BuiltinValueKind value,
                                   const Ty& ty) {
  // Taken before the opcode table, which also has an entry for the caller and would emit a direct
  // load, bypassing `load_caller`.
  if (value == BuiltinValueKind::Caller) return load_caller(fb, ident.span);
  if (auto opcode = builtin_value_opcode(value)) {
    return fb.emit_value(*opcode, {}, ty, PrivacyDomain::Plaintext, ident.span);
  }
  // These words return before the field lookup below, so a field declared under the same name is
  // not used for them.
  switch (value) {
    case BuiltinValueKind::OpensAt:
    case BuiltinValueKind::ClosesAt:
    case BuiltinValueKind::OpenedAt:
      report(diag::schedule_word_without_value(ident.span, ident.name));
      return zero(fb, ty, ident.span);
    default: break;
  }
  // `owner`, `admin`, ... are the fields of those names, when the program declares them.
  if (const FieldEntry* field = field_entry(std::string(resolver::builtin_value_name(value)))) {
    Ty field_ty = field->ty;
    // The use is bound to a built-in word, so there is no field id to ask the checker with. The
    // declaration is looked up by name instead, and the field table's type serves when none is
    // found.
    if (const resolver::DeclInfo* decl = bindings().first_decl_named(resolver::DeclKind::Field, ident.name)) {
      field_ty = types().decl_ty(decl->id);
    }
    return fb.emit_value(Opcode::sload(field->id), {}, std::move(field_ty), field->domain, ident.span);
  }
  // Any other word has no runtime source: reading it as 0 would compile something else.
  report(diag::builtin_without_value(ident.span, ident.name, declaration_for(value)));
  return zero(fb, ty, ident.span);
}

// Handles membership, constant byte strings and short-circuit logic first, since each needs its
// operands before they are lowered. The remaining operators evaluate both sides and map to a
// single instruction.
Value Builder::lower_binary(FunctionLowering& fb, const parser::BinaryExpr& binary, const Ty& ty) {
  using parser::BinaryOp;
  // Membership must leave before the operands are lowered here, or they would be emitted twice.
  if (binary.op == BinaryOp::In) return lower_membership(fb, binary);
  const bool equality = binary.op == BinaryOp::Eq || binary.op == BinaryOp::Ne;
  const auto* left_hex = hex_literal(*binary.lhs);
  const auto* right_hex = hex_literal(*binary.rhs);
  // Both sides are constants, so the result is a constant too and no comparison is emitted. The
  // vectors compare by length as well as content: two bytes against three is unequal.
  if (equality && left_hex && right_hex && expr_type(binary.lhs->span()).is<Ty::Bytes>() &&
      expr_type(binary.rhs->span()).is<Ty::Bytes>()) {
    // Two byte strings are equal when their bytes are: `0xabcd` is not `0x00abcd`.
    const bool same = *left_hex == *right_hex;
    return fb.emit_const(IrConstant::boolean(binary.op == BinaryOp::Eq ? same : !same), ty, binary.span);
  }
  const bool logical = binary.op == BinaryOp::And || binary.op == BinaryOp::Or;
  // A branch is built only when it matters. Encrypted operands cannot steer one and are combined
  // as ciphertexts. A right side that cannot fail, such as a flag in `a && b`, is cheaper to
  // evaluate always; `d != 0 && n / d > 2` contains a division and must be skipped when d is 0.
  if (logical && !expr_type(binary.lhs->span()).is_ciphertext() && !expr_type(binary.rhs->span()).is_ciphertext() &&
      !cannot_fail(*binary.rhs, 0)) {
    return lower_short_circuit(fb, binary, ty);
  }
  Value left = lower_expr(fb, *binary.lhs);
  Value right = lower_expr(fb, *binary.rhs);
  // The types are read from the lowered values, because `lower_expr` may have lifted an operand to
  // a ciphertext that the checker's type still calls plaintext.
  const Ty left_ty = fb.type_of(left);
  const Ty right_ty = fb.type_of(right);
  // One encrypted operand is enough to select the encrypted form of an operator that has one.
  const bool enc = left_ty.is_ciphertext() || right_ty.is_ciphertext();
  const bool time = left_ty.is<Ty::Time>() || right_ty.is<Ty::Time>();
  const bool dur = left_ty.is<Ty::Duration>() || right_ty.is<Ty::Duration>();

  auto pick = [&](Opcode::Kind encrypted, Opcode::Kind plain) { return enc ? encrypted : plain; };
  Opcode::Kind opcode = Opcode::AddChecked;
  switch (binary.op) {
    case BinaryOp::Add:
      // The tests run from most to least specific: `now + 3 days` has both a time and a duration
      // operand and must become `TimeAdd`, so time is asked before duration.
      opcode = enc ? Opcode::FheAdd : time ? Opcode::TimeAdd : dur ? Opcode::DurationAdd : Opcode::AddChecked;
      break;
    case BinaryOp::Sub:
      opcode = enc ? Opcode::FheSub : time ? Opcode::TimeSub : dur ? Opcode::DurationSub : Opcode::SubChecked;
      break;
    // A duration on either side selects scaling, so `2 * d` and `d * 2` get the same opcode.
    case BinaryOp::Mul: opcode = enc ? Opcode::FheMul : dur ? Opcode::DurationScale : Opcode::MulChecked; break;
    case BinaryOp::Div: opcode = Opcode::Div; break;
    case BinaryOp::Mod: opcode = Opcode::Mod; break;
    case BinaryOp::Eq: opcode = pick(Opcode::FheCmpEq, Opcode::Eq); break;
    case BinaryOp::Ne: opcode = pick(Opcode::FheCmpNe, Opcode::Ne); break;
    case BinaryOp::Lt: opcode = pick(Opcode::FheCmpLt, Opcode::Lt); break;
    case BinaryOp::Le: opcode = pick(Opcode::FheCmpLe, Opcode::Le); break;
    case BinaryOp::Gt: opcode = pick(Opcode::FheCmpGt, Opcode::Gt); break;
    case BinaryOp::Ge: opcode = pick(Opcode::FheCmpGe, Opcode::Ge); break;
    case BinaryOp::And: opcode = pick(Opcode::FheAnd, Opcode::LogicalAnd); break;
    case BinaryOp::Or: opcode = pick(Opcode::FheOr, Opcode::LogicalOr); break;
    case BinaryOp::BitAnd: opcode = Opcode::BitAnd; break;
    case BinaryOp::BitOr: opcode = Opcode::BitOr; break;
    case BinaryOp::BitXor: opcode = Opcode::BitXor; break;
    case BinaryOp::Shl: opcode = Opcode::ShiftLeft; break;
    case BinaryOp::Shr: opcode = Opcode::ShiftRight; break;
    case BinaryOp::Concat:
      // The left operand alone decides between joining lists, bytes and text.
      opcode = is_list(left_ty) ? Opcode::ListConcat : left_ty.is<Ty::Bytes>() ? Opcode::BytesConcat : Opcode::TextConcat;
      break;
    case BinaryOp::In: break;  // handled above
  }
  return fb.emit_value(opcode, {left, right}, ty, types::domain_of(ty), binary.span);
}

// Tells `lower_binary` whether the right side of `&&` or `||` may be evaluated unconditionally. A
// wrong false costs a branch; a wrong true would run code that the left side was meant to guard.
// New node kinds therefore fall to false until they are shown not to revert.
bool Builder::cannot_fail(const parser::Expr& expr, std::uint32_t depth) const {
  // Deep expressions are rare in conditions; past a few levels the answer is simply no.
  if (depth > 16) return false;
  return std::visit(
      Overloaded{
          [](const parser::LiteralExpr&) { return true; },
          [](const parser::Ident&) { return true; },
          [&](const parser::ParenExpr& e) { return cannot_fail(*e.inner, depth + 1); },
          [&](const parser::UnaryExpr& e) {
            // Only logical not qualifies. Negation is lowered to a checked subtraction, which
            // reverts for any operand but 0.
            return e.op == parser::UnaryOp::Not && cannot_fail(*e.operand, depth + 1);
          },
          [&](const parser::BinaryExpr& e) {
            // Comparisons and logic are as reliable as their operands. Arithmetic is left out
            // because it may revert, so `a + b > c` gives false through its left side.
            switch (e.op) {
              case parser::BinaryOp::Eq:
              case parser::BinaryOp::Ne:
              case parser::BinaryOp::Lt:
              case parser::BinaryOp::Le:
              case parser::BinaryOp::Gt:
              case parser::BinaryOp::Ge:
              case parser::BinaryOp::And:
              case parser::BinaryOp::Or:
                return cannot_fail(*e.lhs, depth + 1) && cannot_fail(*e.rhs, depth + 1);
              default: return false;
            }
          },
          [&](const parser::FieldExpr& e) {
            // `msg.sender`, `block.timestamp`, ...
            return expr_type(e.object->span()).is<Ty::Namespace>();
          },
          [&](const parser::IndexExpr& e) {
            // An entry of a map field: a storage read that cannot revert.
            const parser::Ident* name = as_ident(*e.object);
            // Covers one lookup directly on a named map field. In `m[a][b]` the object is itself
            // an index expression and not a name, so the answer is false, and so it is for a list.
            // The index is checked too, since computing it may revert.
            return name != nullptr && field_named_by(*name) != nullptr && declared_field_type(*name).is<Ty::Map>() &&
                   cannot_fail(*e.index, depth + 1);
          },
          [](const auto&) { return false; },
      },
      expr.node);
}

Value Builder::lower_short_circuit(FunctionLowering& fb, const parser::BinaryExpr& binary, const Ty& ty) {
  // `a && b` evaluates b only when a holds, `a || b` only when a does not: b may revert
  // (`d != 0 && n / d > 2`) or be costly.
  const bool is_and = binary.op == parser::BinaryOp::And;
  const Span span = binary.span;
  Value left = lower_expr(fb, *binary.lhs);
  // Kept as functions so that their instructions are emitted when `lower_choice` builds the arm
  // concerned. Lowering the right side here would place it ahead of the branch and run it every
  // time.
  auto right = [&] { return lower_expr(fb, *binary.rhs); };
  auto decided = [&] { return fb.emit_const(IrConstant::boolean(!is_and), ty, span); };
  // The first arm is taken when the left side holds. For `&&` that arm evaluates the right side
  // and the other yields false; for `||` the first arm yields true at once and the other evaluates
  // the right side.
  if (is_and) return lower_choice(fb, left, ty, span, right, decided);
  return lower_choice(fb, left, ty, span, decided, right);
}

// Tries the call forms in turn: a library method, a method of an external contract reached through
// `at`, a built-in function, and last a function of the program. A callee that fits none of the
// first three falls through to `lower_user_call`.
Value Builder::lower_call(FunctionLowering& fb, const parser::CallExpr& call, const Ty& ty) {
  const PrivacyDomain domain = types::domain_of(ty);
  if (const auto* method = std::get_if<parser::FieldExpr>(&call.callee->node)) {
    // Module.method(arguments)
    if (const parser::Ident* object = as_ident(*method->object)) {
      // The binding and not the spelling makes this a library call, so another object that happens
      // to share a module's name is not taken for one.
      auto binding = bindings().get(object->span);
      if (const auto* module = binding ? binding->get_if<Binding::StdlibModule>() : nullptr) {
        StdlibModuleTag tag = module->module;
        if (tag == StdlibModuleTag::Math) {
          // `Math.min`, `max`, `abs`, `pow` and `sqrt` are the built-in functions of those names.
          if (std::optional<StdlibFnKind> same = math_builtin(method->field->name)) {
            // The dereference relies on `math_builtin` and `lower_math_function` searching the
            // same table: a function found by the first is always computed by the second.
            return *lower_math_function(fb, *same, call, ty);
          }
          if (std::optional<Value> statistic = lower_list_statistic(fb, method->field->name, call)) return *statistic;
        }
        if (tag == StdlibModuleTag::Crypto && method->field->name == "keccak") {
          if (auto hashed = hash_of_hex_constant(fb, call, ty)) return *hashed;
        }
        const std::string written = object->name + "." + method->field->name;
        // Asked before the opcode lookup, so a testing call outside a test is told about its place
        // and not about a lacking implementation.
        if (tag == StdlibModuleTag::Testing && module_.kind != ConstructKind::Test) {
          report(diag::test_only_call(call.span, written));
          return zero(fb, ty, call.span);
        }
        std::optional<Opcode::Kind> opcode = method_opcode(tag, method->field->name);
        // Two cases are refused: a method without a row in the table, and one whose opcode the
        // opcode table marks as refused. The arguments have not been lowered yet, so a refused
        // call leaves no instructions behind.
        if (!opcode || ir::opcode_info(*opcode).lowering == ir::Lowering::Refused) {
          report(diag::stdlib_call_unimplemented(call.span, written, instead_of(tag, method->field->name)));
          return zero(fb, ty, call.span);
        }
        std::vector<Value> args = lower_args(fb, call.args);
        InstrMetadata metadata;
        // The opcode does not say what was written: `Crypto.keccak` and plain `keccak` both give
        // `Keccak`. The metadata keeps the module and method.
        metadata.stdlib_call = StdlibCall{StdlibCall::Method{tag, method->field->name}};
        return fb.emit_value(*opcode, std::move(args), ty, domain, call.span, std::move(metadata));
      }
    }
    // Contract.at(address).method(arguments)
    if (const auto* at_call = std::get_if<parser::CallExpr>(&method->object->node)) {
      const auto* at = std::get_if<parser::FieldExpr>(&at_call->callee->node);
      const parser::Ident* contract = at ? as_ident(*at->object) : nullptr;
      if (contract && at->field->name == "at") {
        // An unknown contract or method name is not reported here; the call goes on to the later
        // forms.
        auto functions = external_funcs_.find(contract->name);
        if (functions != external_funcs_.end()) {
          auto function = functions->second.find(method->field->name);
          if (function != functions->second.end()) {
            Value address = at_call->args.empty()
                                ? fb.emit_const(IrConstant::integer(0), Ty::address(), call.span)
                                : lower_expr(fb, at_call->args.front());
            // The target address is the first operand and the arguments follow in source order, so
            // operand 0 is not one of the counted parameters.
            std::vector<Value> operands{address};
            for (Value arg : lower_args(fb, call.args)) operands.push_back(arg);
            const ExternalFuncEntry& entry = function->second;
            // Tested after the arguments are lowered, so mistakes inside them are reported along
            // with this one.
            if (entry.unencodable) {
              report(diag::external_type_unencodable(call.span, contract->name + "." + method->field->name,
                                                     *entry.unencodable));
              return zero(fb, ty, call.span);
            }
            return fb.emit_value(Opcode::external_call({entry.abi_sig, entry.is_view, entry.param_count}),
                                 std::move(operands), ty, domain, call.span);
          }
        }
      }
    }
  }
  if (const parser::Ident* callee = as_ident(*call.callee)) {
    auto binding = bindings().get(callee->span);
    if (const auto* function = binding ? binding->get_if<Binding::StdlibFn>() : nullptr) {
      // The math functions must be computed first, since `function_opcode` has no opcode for them
      // and the call would be refused below.
      if (std::optional<Value> computed = lower_math_function(fb, function->function, call, ty)) return *computed;
      const std::string_view name = resolver::stdlib_fn_name(function->function);
      if (test_only(function->function) && module_.kind != ConstructKind::Test) {
        report(diag::test_only_call(call.span, name));
        return zero(fb, ty, call.span);
      }
      std::optional<Opcode::Kind> opcode = function_opcode(function->function);
      if (!opcode || ir::opcode_info(*opcode).lowering == ir::Lowering::Refused) {
        // Built-in functions belong to no module. The tag passed here avoids the Math and Crypto
        // advice, so the name alone selects the hint, as it does for `decode`.
        report(diag::stdlib_call_unimplemented(call.span, name, instead_of(StdlibModuleTag::Encoding, name)));
        return zero(fb, ty, call.span);
      }
      if (function->function == StdlibFnKind::Keccak) {
        if (auto hashed = hash_of_hex_constant(fb, call, ty)) return *hashed;
      }
      std::vector<Value> args = lower_args(fb, call.args);
      InstrMetadata metadata;
      metadata.stdlib_call = StdlibCall{StdlibCall::Function{function->function}};
      return fb.emit_value(*opcode, std::move(args), ty, domain, call.span, std::move(metadata));
    }
  }
  return lower_user_call(fb, call, ty);
}

// An empty result means that the function is not a math function and the caller should look
// further; once it is found in the table, a value is returned in every case.
std::optional<Value> Builder::lower_math_function(FunctionLowering& fb, StdlibFnKind function,
                                                  const parser::CallExpr& call, const Ty& ty) {
  const auto* entry = std::find_if(std::begin(kMathFunctions), std::end(kMathFunctions),
                                   [&](const auto& math) { return math.first == function; });
  if (entry == std::end(kMathFunctions)) return std::nullopt;
  std::vector<Value> args = lower_args(fb, call.args);
  // The table's operand count guards the indexing of `args` below. A call with another count
  // yields zero, without a report from here.
  if (args.size() != entry->second) return zero(fb, ty, call.span);
  switch (function) {
    case StdlibFnKind::Abs: return args[0];  // an amount has no sign
    case StdlibFnKind::Pow: return lower_pow(fb, args[0], args[1], call.span);
    case StdlibFnKind::Sqrt: return lower_sqrt(fb, args[0], call.span);
    default: break;
  }
  // `min` and `max`: a comparison and a choice of one operand.
  const Value first = args[0];
  const Value second = args[1];
  // For `min(3, 7)` the test 3 > 7 fails and the second arm gives the first operand, 3; for
  // `max(3, 7)` it gives 7. Equal operands may come from either arm with the same result. Both
  // were computed before the branch, so the arms only select.
  const Value first_larger = emit_word(fb, Opcode::Gt, first, second, Ty::boolean(), call.span);
  const bool max = function == StdlibFnKind::Max;
  return lower_choice(
      fb, first_larger, ty, call.span, [&] { return max ? first : second; }, [&] { return max ? second : first; });
}

// Emits a loop and leaves the builder in its exit block. For 3 to the power 5 the header sees (1,
// 3, 5), then (3, 9, 2), then (3, 81, 1), and at last (243, 81, 0), where it exits with 243.
Value Builder::lower_pow(FunctionLowering& fb, Value base, Value exponent, Span span) {
  // Exponentiation by squaring, every product checked: the result takes the base's square
  // powers of the exponent's set bits. The base is squared only while bits remain, so a square
  // that overflows is one the result would have needed.
  auto op = [&](Opcode::Kind kind, Value a, Value b, Ty result = Ty::amount()) {
    return emit_word(fb, kind, a, b, std::move(result), span);
  };
  const Value zero_word = fb.emit_const(IrConstant::integer(0), Ty::amount(), span);
  const Value one = fb.emit_const(IrConstant::integer(1), Ty::amount(), span);
  const BlockId header = fb.create_block(span);
  const BlockId body = fb.create_block(span);
  const BlockId multiply = fb.create_block(span);
  const BlockId shift = fb.create_block(span);
  const BlockId square = fb.create_block(span);
  const BlockId exit = fb.create_block(span);
  // The loop's variables are parameters of the header, since a value cannot be reassigned. Each
  // jump to the header must pass them in this order: result, power, remaining bits.
  const Value result = fb.add_block_param(header, Ty::amount(), PrivacyDomain::Plaintext, span);
  const Value power = fb.add_block_param(header, Ty::amount(), PrivacyDomain::Plaintext, span);
  const Value bits = fb.add_block_param(header, Ty::amount(), PrivacyDomain::Plaintext, span);
  // The result after the current bit: multiplied by the power when the bit was set, unchanged
  // otherwise.
  const Value kept = fb.add_block_param(shift, Ty::amount(), PrivacyDomain::Plaintext, span);
  fb.set_terminator(ir::Terminator::Jump{header, {one, base, exponent}});

  fb.switch_to(header);
  const Value bits_left = op(Opcode::Gt, bits, zero_word, Ty::boolean());
  // Testing before the first round lets an exponent of 0 leave at once with the result 1, also for
  // a base of 0.
  fb.set_terminator(ir::Terminator::Branch{bits_left, body, exit, {}, {}});
  fb.switch_to(body);
  const Value odd = op(Opcode::Ne, op(Opcode::BitAnd, bits, one), zero_word, Ty::boolean());
  // `multiply` takes no parameter and gets none. The direct way to `shift` has to hand over the
  // unchanged result as `kept`.
  fb.set_terminator(ir::Terminator::Branch{odd, multiply, shift, {}, {result}});
  fb.switch_to(multiply);
  // The product is emitted into this block while the jump's arguments are built, before the jump
  // closes the block.
  fb.set_terminator(ir::Terminator::Jump{shift, {op(Opcode::MulChecked, result, power)}});
  fb.switch_to(shift);
  const Value rest = op(Opcode::ShiftRight, bits, one);
  const Value more = op(Opcode::Gt, rest, zero_word, Ty::boolean());
  // When no bits remain, the loop returns to the header without squaring, and the header exits.
  // Squaring here as well would make 2^200 to the power 1 revert, although its result fits a word.
  fb.set_terminator(ir::Terminator::Branch{more, square, header, {}, {kept, power, rest}});
  fb.switch_to(square);
  fb.set_terminator(ir::Terminator::Jump{header, {kept, op(Opcode::MulChecked, power, power), rest}});
  fb.switch_to(exit);
  // A header parameter is usable in the exit block because the exit is reached only through the
  // header.
  return result;
}

// Emits a loop that carries the current estimate and its successor, and ends when the successor is
// no smaller. For n = 10 the pairs are (10, 5), (5, 3) and (3, 3), so the result is 3. The builder
// is left in the exit block.
Value Builder::lower_sqrt(FunctionLowering& fb, Value n, Span span) {
  // Newton's iteration from ceil(n / 2): each step (x + n / x) / 2 decreases until it reaches
  // the floor of the root, where the next step would not. No sum can overflow (x + n / x stays
  // below 2x <= n + 1), and x is never 0 where it divides.
  auto op = [&](Opcode::Kind kind, Value a, Value b, Ty result = Ty::amount()) {
    return emit_word(fb, kind, a, b, std::move(result), span);
  };
  const Value one = fb.emit_const(IrConstant::integer(1), Ty::amount(), span);
  const BlockId header = fb.create_block(span);
  const BlockId step = fb.create_block(span);
  const BlockId exit = fb.create_block(span);
  const Value root = fb.add_block_param(header, Ty::amount(), PrivacyDomain::Plaintext, span);
  const Value next = fb.add_block_param(header, Ty::amount(), PrivacyDomain::Plaintext, span);
  // Half of n rounded up, as n / 2 plus the lowest bit: 7 gives 3 + 1 = 4. Computing (n + 1) / 2
  // instead would wrap to 0 for the largest word.
  const Value half_up = op(Opcode::Add, op(Opcode::ShiftRight, n, one), op(Opcode::BitAnd, n, one));
  // For n of 0 or 1 the rounded half equals n, so the header exits at once with n itself and the
  // division is never reached with 0.
  fb.set_terminator(ir::Terminator::Jump{header, {n, half_up}});
  fb.switch_to(header);
  // The strict comparison ends the loop: the root gets smaller on each round, so it cannot
  // alternate between two estimates. For n = 3 it stops at the pair (1, 2) with 1.
  fb.set_terminator(ir::Terminator::Branch{op(Opcode::Lt, next, root, Ty::boolean()), step, exit, {}, {}});
  fb.switch_to(step);
  // With n = 10 and an estimate of 5 this is 5 + 2 = 7, and the shift below halves it to 3.
  const Value sum = op(Opcode::Add, next, op(Opcode::Div, n, next));
  fb.set_terminator(ir::Terminator::Jump{header, {next, op(Opcode::ShiftRight, sum, one)}});
  fb.switch_to(exit);
  return root;
}

// An empty result means that the argument is not a lone byte-string constant, and the caller emits
// the runtime hash instead.
std::optional<Value> Builder::hash_of_hex_constant(FunctionLowering& fb, const parser::CallExpr& call, const Ty& ty) {
  // The hash of a byte-string constant is the hash of its bytes, not of a padded word; the
  // constant is known, so is its hash.
  if (call.args.size() != 1) return std::nullopt;
  const auto* bytes = hex_literal(call.args.front());
  // The checker's type must be bytes as well: a hex constant that it takes for an address or a
  // hash is left to the runtime hash.
  if (!bytes || !expr_type(call.args.front().span()).is<Ty::Bytes>()) return std::nullopt;
  // The digest covers exactly the written bytes, so `0xabcd` is hashed as two bytes and leading
  // zeros count.
  const Hash256 digest = keccak256(std::span<const std::uint8_t>(*bytes));
  IrConstant::Hash hash;
  std::copy(digest.begin(), digest.end(), hash.bytes.begin());
  return fb.emit_const(hash, ty, call.span);
}

// Settles the namespaces first, then lowers the object and picks the opcode from its type. The
// same field name can mean different things, such as `len` on a text, a byte string and a list, so
// the order of the type tests matters more than the name.
Value Builder::lower_field_access(FunctionLowering& fb, const parser::FieldExpr& access, const Ty& ty) {
  const PrivacyDomain domain = types::domain_of(ty);
  const std::string& field = access.field->name;
  const Span span = access.span;
  auto emit = [&](Opcode opcode, std::vector<Value> operands) {
    return fb.emit_value(std::move(opcode), std::move(operands), ty, domain, span);
  };
  // `msg` and `block` are namespaces, not values: their fields are read directly.
  if (const auto* ns = expr_type(access.object->span()).get_if<Ty::Namespace>()) {
    if (ns->which == types::Namespace::Block && field == "number") return emit(Opcode::LoadBlockNumber, {});
    if (ns->which == types::Namespace::Block && field == "timestamp") return emit(Opcode::LoadBlockTimestamp, {});
    if (ns->which == types::Namespace::Msg && field == "value") return load_call_value(fb, access.span);
    if (ns->which == types::Namespace::Msg && field == "sender") {
      // In the body of a try the sender goes through `load_caller`, as the built-in caller word
      // does; elsewhere it is read directly.
      return fb.try_body ? load_caller(fb, access.span) : emit(Opcode::LoadMsgSender, {});
    }
    if (ns->which == types::Namespace::Msg && field == "data") {
      // The body of a `try_action` is called with arguments of its own, not the action's.
      if (fb.try_body) report(diag::try_local_not_passed(span, "msg.data"));
      // Emitted even after the report, so that the expression still has a value of its type.
      return emit(Opcode::LoadMsgData, {});
    }
  }
  // Lowered as a place, so reading one member of a stored struct does not copy the whole struct.
  Value object = lower_place(fb, *access.object);
  const Ty object_ty = fb.type_of(object);

  if (object_ty.is<Ty::Map>()) {
    // Needed only for the messages below. A map that is not a plain name, such as an entry of
    // another map, is called `map` there.
    const parser::Ident* map_name = as_ident(without_parens(*access.object));
    const std::string_view map = map_name ? std::string_view(map_name->name) : std::string_view("map");
    if (is_map_introspection(field)) {
      report(diag::map_introspection_unimplemented(span, map, field));
      return zero(fb, ty, span);
    }
    if (field == "argmax" || field == "argmin") {
      report(diag::map_arg_reduction_unimplemented(span, map, field));
      return zero(fb, ty, span);
    }
  }
  if (const auto* record = object_ty.get_if<Ty::Struct>()) {
    // Guards the table lookup against a struct id outside the checker's list.
    if (record->id.index < types().structs.size()) {
      const auto& fields = types().structs[record->id.index].fields;
      for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].name != field) continue;
        // The member is addressed by its position in the declaration: the second field of a struct
        // is number 1. Reordering the fields therefore changes the emitted code.
        Value member = emit(Opcode::struct_get(static_cast<std::uint32_t>(i)), {object});
        // A member of a stored struct is still in storage, so nested accesses carry the mark along
        // until `lower_expr` copies the value out.
        if (fb.storage_refs.contains(object)) fb.storage_refs.insert(member);
        return member;
      }
    }
  }
  // The length of a text is its number of bytes, like that of a byte string.
  if ((field == "len" || field == "length") && (object_ty.is<Ty::Text>() || object_ty.is<Ty::Bytes>() ||
                                                object_ty.is<Ty::PqKey>())) {
    // Keys share the opcode for byte strings; text has one of its own.
    return emit(object_ty.is<Ty::Text>() ? Opcode::TextLength : Opcode::BytesLength, {object});
  }
  if (is_list(object_ty)) {
    if (field == "first" || field == "last") {
      // A struct element of a list in storage stays a reference until it is read as a value.
      Value element = emit(field == "first" ? Opcode::ListFirst : Opcode::ListLast, {object});
      if (fb.storage_refs.contains(object)) fb.storage_refs.insert(element);
      return element;
    }
    if (field == "len" || field == "length") return emit(Opcode::ListLength, {object});
    if (field == "argmax") return emit(Opcode::ListArgMax, {object});
    if (field == "argmin") return emit(Opcode::ListArgMin, {object});
  }
  return emit(Opcode::struct_get(0), {object});
}

Value Builder::lower_conditional(FunctionLowering& fb, const parser::IfExpr& conditional, const Ty& ty) {
  // Always a plain branch, also for an encrypted condition.
  Value cond = lower_expr(fb, *conditional.cond);
  // Each arm is lowered while `lower_choice` builds its block, so only the chosen arm's
  // instructions run and a revert in the other has no effect. Both arms deliver a value of the
  // conditional's own type.
  return lower_choice(
      fb, cond, ty, conditional.span, [&] { return lower_expr(fb, *conditional.then_branch); },
      [&] { return lower_expr(fb, *conditional.else_branch); });
}

}  // namespace zerlinth::lower
