#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "diag/diagnostic.h"
#include "ir/function_builder.h"
#include "ir/module.h"
#include "lower/lower.h"
#include "parser/ast.h"
#include "privacy/analyzer.h"
#include "resolver/binding.h"
#include "types/ty.h"

// The lowering's own state and helpers; the rest of the compiler includes lower/lower.h.
namespace zerlinth::lower {

class FieldInitialiser;

using ir::BlockId;
using ir::FunctionKind;
using ir::GlobalId;
using ir::IrGuard;
using ir::IrMetadataValue;
using ir::IrModule;
using ir::IrPrincipal;
using ir::StructTypeId;
using ir::Value;

// The `Ty` of a syntax type without any table: named types (structs, credentials, choices)
// and priority queues and shares become `Unknown`.
types::Ty lower_ast_type_impl(const parser::Type& type);

// The value of one metadata entry.
IrMetadataValue lower_metadata_value(const parser::MetadataValue& value);

// What the IR keeps of a principal written outside a function (allocations, `upgradeable_by`).
IrPrincipal lower_principal(const parser::Principal& principal);

// The function under construction and, for the lowering alone, the current SSA value of
// every parameter and local variable it has bound so far.
class FunctionLowering : public ir::FunctionBuilder {
 public:
  using ir::FunctionBuilder::FunctionBuilder;
  std::unordered_map<resolver::LocalId, Value> locals;
  // The values that are references to a struct, list or map in storage.
  std::unordered_set<Value> storage_refs;
  // The privacy domain recorded for `value`, or `Unknown`.
  types::PrivacyDomain domain_of(Value value) {
    const auto& domains = function().value_domains;
    auto found = domains.find(value);
    return found == domains.end() ? types::PrivacyDomain::Unknown : found->second;
  }
  // False once the code being lowered can no longer run: after `return` or `revert_with`,
  // or after an `if` whose arms all leave the function.
  bool reachable = true;

  // Only in the body of a `try_action`, which runs in a call of the contract to itself: the
  // outer action's caller and call value arrive as parameters (`value_read` once the body,
  // or a `try_action` nested in it, reads the value); `outputs` are the action's locals the
  // body assigns, given back when it ends; `unpassed` the action's locals it cannot receive.
  struct TryBody {
    Value caller;
    Value value;
    bool value_read = false;
    bool may_leave = false;
    std::vector<resolver::LocalId> outputs;
    std::unordered_set<resolver::LocalId> unpassed;
  };
  std::optional<TryBody> try_body;
};

// The lowering state of one compile: the input, the module being assembled, and the lookup
// tables the module pass fills before any body is lowered.
class Builder {
 public:
  explicit Builder(privacy::PrivacyCheckedFile input);

  // The module pass, then every callable declaration; hands out the module and diagnostics.
  std::pair<IrModule, std::vector<zerlinth::diag::Diagnostic>> run() &&;

  // Lowers one action, view, reveal or `on_destroy` and appends it; ignores module-level kinds.
  void lower_top_level_decl(const parser::TopLevelDecl& decl);
  // Emits a guard's runtime check and returns the guard resolved against the module.
  IrGuard lower_guard(FunctionLowering& fb, const parser::Guard& guard);
  // Emits the caller check of one principal; unenforceable principals revert (E421).
  void emit_only_assert(FunctionLowering& fb, const IrGuard& guard, zerlinth::diag::Span span);
  // Builds the external contract records and `external_funcs`.
  void lower_external_contracts();

  void lower_stmt(FunctionLowering& fb, const parser::Stmt& stmt);
  // `lower_stmt` without the checks of an `encrypted_when` arm.
  void lower_stmt_here(FunctionLowering& fb, const parser::Stmt& stmt);
  // Stores `value` (already lowered from the expression at `value_span`) into `target`.
  void lower_assign(FunctionLowering& fb, const parser::LValue& target, parser::AssignOp op, Value value,
                    zerlinth::diag::Span value_span);
  // The value of `expr`, lifted into a ciphertext where the type checker asked for it.
  Value lower_expr(FunctionLowering& fb, const parser::Expr& expr);

 private:
  struct FieldEntry {
    GlobalId id;
    types::Ty ty;
    types::PrivacyDomain domain = types::PrivacyDomain::Plaintext;
  };
  struct ExternalFuncEntry {
    std::string abi_sig;
    bool is_view = false;
    std::uint32_t param_count = 0;
    // The first parameter or result type a call cannot encode yet, as written.
    std::optional<std::string> unencodable;
  };

  // Module pass.
  void lower_header();
  void lower_field(const parser::FieldDecl& field, FieldInitialiser& initialiser);
  std::optional<std::uint32_t> read_slot(const parser::FieldDecl& field);
  void lower_record(const parser::Ident& name, const std::vector<parser::FieldDecl>& fields, zerlinth::diag::Span span,
                    types::Ty ty);

  // Callable declarations.
  void lower_action(const parser::ActionDecl& action);
  void lower_view(const parser::ViewDecl& view);
  void lower_reveal(const parser::RevealDecl& reveal);
  void lower_on_destroy(const parser::OnDestroyBlock& handler);
  void lower_params(FunctionLowering& fb, const std::vector<parser::Arg>& args);
  void lower_qualifier(FunctionLowering& fb, const parser::ActionQualifier& qualifier);
  void lower_annotation(FunctionLowering& fb, const parser::Annotation& annotation);
  IrGuard principal_guard(FunctionLowering& fb, const parser::Principal& principal);
  void finish_function(FunctionLowering& fb);

  // Statements.
  void lower_block(FunctionLowering& fb, const parser::Block& block);
  void lower_if(FunctionLowering& fb, const parser::IfStmt& stmt);
  // `encrypted_when` (lower_encrypted.cc): both arms run, one after the other, and the
  // encrypted condition chooses each stored value and each local assigned in them.
  void lower_encrypted_when(FunctionLowering& fb, const parser::EncryptedWhenStmt& stmt);
  // A condition that is plaintext after all (warning E306): an ordinary `if`.
  void lower_plain_when(FunctionLowering& fb, const parser::EncryptedWhenStmt& stmt, Value cond);
  // One statement inside an arm: refused (E442) when the condition cannot choose what it does.
  void lower_selected_stmt(FunctionLowering& fb, const parser::Stmt& stmt);
  // An assignment inside an arm: the stored value is chosen between the new and the current one.
  void lower_selected_assign(FunctionLowering& fb, const parser::LValue& target, parser::AssignOp op, Value value,
                             zerlinth::diag::Span value_span);
  // The value to store inside the innermost arm: `fresh` where the arm is taken, else `current`.
  Value select_in_arm(FunctionLowering& fb, Value fresh, Value current, const types::Ty& ty,
                      zerlinth::diag::Span at);
  // One arm being lowered: stores keep their new value where `cond` is `taken_when`; the locals
  // bound before the statement are the ones a plaintext assignment may not change.
  struct SelectedArm {
    Value cond;
    bool taken_when = true;
    std::unordered_set<resolver::LocalId> outer_locals;
  };
  std::vector<SelectedArm> arms_;
  // Instructions and terminators of the current function that the arm checks have passed, as
  // (block, position).
  std::unordered_set<std::uint64_t> checked_;
  // The innermost statement of an arm being lowered, where its refusals are reported.
  zerlinth::diag::Span arm_statement_;
  void lower_for(FunctionLowering& fb, const parser::ForStmt& stmt);
  // Leaves the current block for `target` when it can be reached, and remembers the locals
  // it arrives with, so that `join_locals` can merge them.
  struct Arrival {
    BlockId from;
    std::unordered_map<resolver::LocalId, Value> locals;
  // The values that are references to a struct, list or map in storage.
  std::unordered_set<Value> storage_refs;
  };
  void jump_to_join(FunctionLowering& fb, BlockId target, std::vector<Arrival>& arrivals);
  // Makes `join` current with every local of `before` bound to its value on all `arrivals`:
  // one value where they agree, a new parameter of `join` where they differ.
  void join_locals(FunctionLowering& fb, BlockId join, const std::unordered_map<resolver::LocalId, Value>& before,
                   const std::vector<Arrival>& arrivals, zerlinth::diag::Span span);
  void lower_append(FunctionLowering& fb, const parser::AppendStmt& stmt);
  // `match` on a choice (lower_match.cc): a statement joins the arms' locals as `if` does,
  // an expression joins the arms' values at a block parameter. Refused with E440 unless the
  // value is a choice and the arms name each of its variants once.
  void lower_match(FunctionLowering& fb, const parser::MatchStmt& stmt);
  Value lower_match_expr(FunctionLowering& fb, const parser::MatchExpr& match, const types::Ty& ty);
  // The variant number each pattern names, in arm order; nothing (E440 reported at `at`) when
  // the match cannot be compiled.
  std::optional<std::vector<std::uint32_t>> match_variants(const types::Ty& scrutinee,
                                                           const std::vector<const parser::Expr*>& patterns,
                                                           zerlinth::diag::Span at);
  // Compares `value` with each arm's variant in turn and calls `lower_arm(i)` in the block
  // where arm i runs; the last arm runs without a comparison.
  template <class Arm>
  void lower_match_arms(FunctionLowering& fb, Value value, const std::vector<std::uint32_t>& numbers,
                        const std::vector<const parser::Expr*>& patterns, zerlinth::diag::Span at, Arm&& lower_arm);
  // `try_action` (lower_try.cc): the body becomes a function of its own that the action calls
  // on its own contract; the handler runs where that call fails.
  void lower_try(FunctionLowering& fb, const parser::TryActionStmt& stmt);
  // The body's `return`, and its end: gives back whether it left the action and its outputs.
  void emit_try_return(FunctionLowering& body, bool leaves, zerlinth::diag::Span span);
  // `caller` and `msg.value` where `fb` is: the outer action's inside a `try_action` body.
  Value load_caller(FunctionLowering& fb, zerlinth::diag::Span span);
  Value load_call_value(FunctionLowering& fb, zerlinth::diag::Span span);
  // Whether a local's value can be passed into a `try_action` body (what the ABI carries), or
  // `back` out of it (a word).
  bool passes_to_try_body(const FunctionLowering& fb, Value value, bool back) const;
  // The locals declared outside `block` that a statement inside it assigns, sorted.
  std::vector<resolver::LocalId> assigned_locals(const parser::Block& block) const;
  void assign_to_name(FunctionLowering& fb, const parser::Ident& name, parser::AssignOp op, Value value,
                      zerlinth::diag::Span value_span);
  // What an index or a member of a container reaches: its type and the opcodes that read and
  // write it there.
  struct Entry {
    types::Ty ty;
    ir::Opcode get;
    ir::Opcode set;
  };
  // The value of a map or the element of a list of type `container`.
  std::optional<Entry> element_entry(const types::Ty& container) const;
  // The member `member` of a struct or credential of type `container`.
  std::optional<Entry> member_entry(const types::Ty& container, std::string_view member) const;
  // The root name of `target`; `steps` receives its member and index steps, outermost first.
  static const parser::Ident& lvalue_root(const parser::LValue& target, std::vector<const parser::LValue*>& steps);
  // The storage place `target` names (a field of struct, list or map type, and the entries,
  // elements and members reached from it), or none for a local or a word field.
  std::optional<Value> lvalue_place(FunctionLowering& fb, const parser::LValue& target);
  void lower_delete(FunctionLowering& fb, const parser::DeleteStmt& stmt);
  // A write into a struct or list held in a local (`p.y = v`, `ys[i] += v`, `p.xs[0].y = v`):
  // the local takes a copy that differs at the place written, so other locals holding the old
  // value keep it. False when `target` is not rooted at such a local.
  bool assign_into_local(FunctionLowering& fb, const parser::LValue& target, parser::AssignOp op, Value value,
                         zerlinth::diag::Span value_span);
  // Reports E430 at `target`: a target form no store exists for.
  void report_unsupported_target(const parser::LValue& target);
  void bind_local_declared_at(FunctionLowering& fb, zerlinth::diag::Span name_span, Value value);

  // Expressions.
  // `expr` as the object of an index, a member or `.len`: a struct, list or map in storage
  // stays a reference to its place instead of being copied.
  Value lower_place(FunctionLowering& fb, const parser::Expr& expr);
  // A struct or list read from storage as a value is copied into memory: later writes to the
  // place do not change it.
  Value copy_out_of_storage(FunctionLowering& fb, Value value, zerlinth::diag::Span span);
  // The zero of `ty` (structs member by member, an empty list), or none for a map or when it
  // would take more than `budget` instructions (each one spends one).
  std::optional<Value> zero_value(FunctionLowering& fb, const types::Ty& ty, zerlinth::diag::Span span,
                                  std::uint32_t& budget);
  Value lower_expr_inner(FunctionLowering& fb, const parser::Expr& expr, const types::Ty& ty);
  Value lower_ident(FunctionLowering& fb, const parser::Ident& ident, const types::Ty& ty);
  Value lower_builtin_value(FunctionLowering& fb, const parser::Ident& ident, resolver::BuiltinValueKind value,
                            const types::Ty& ty);
  Value lower_binary(FunctionLowering& fb, const parser::BinaryExpr& binary, const types::Ty& ty);
  // True when evaluating `expr` can neither revert nor have an effect, so `&&` and `||` may
  // evaluate it unconditionally.
  bool cannot_fail(const parser::Expr& expr, std::uint32_t depth) const;
  Value lower_short_circuit(FunctionLowering& fb, const parser::BinaryExpr& binary, const types::Ty& ty);
  // `keccak(0xabcd)` as the constant hash of the bytes; nothing for any other call.
  // `min` and `max` as a comparison and a choice of one operand, `abs` of an amount as the
  // amount, `pow` by squaring, `sqrt` by Newton's iteration; none for any other function.
  std::optional<Value> lower_math_function(FunctionLowering& fb, StdlibFnKind function, const parser::CallExpr& call,
                                         const types::Ty& ty);
  // `base` to the power `exponent`, reverting when the result does not fit a word; 1 for a
  // zero exponent, 0 to the power 0 included.
  Value lower_pow(FunctionLowering& fb, Value base, Value exponent, zerlinth::diag::Span span);
  // `Math.sum`, `Math.avg` and `Math.median` of a list of amounts; none for another method.
  std::optional<Value> lower_list_statistic(FunctionLowering& fb, std::string_view method, const parser::CallExpr& call);
  // `x in xs`: whether a list of words or texts holds an element equal to `x`; E426 for a
  // list of structs, lists or ciphertexts.
  Value lower_membership(FunctionLowering& fb, const parser::BinaryExpr& binary);
  // The integer square root of `n`, rounded down, exact for every word.
  Value lower_sqrt(FunctionLowering& fb, Value n, zerlinth::diag::Span span);
  std::optional<Value> hash_of_hex_constant(FunctionLowering& fb, const parser::CallExpr& call, const types::Ty& ty);
  Value lower_call(FunctionLowering& fb, const parser::CallExpr& call, const types::Ty& ty);
  Value lower_field_access(FunctionLowering& fb, const parser::FieldExpr& access, const types::Ty& ty);
  Value lower_conditional(FunctionLowering& fb, const parser::IfExpr& conditional, const types::Ty& ty);
  // The value of `then_value()` when `cond` holds, else of `else_value()`: each is lowered
  // in its own block, and the join receives it as its parameter.
  template <class Then, class Else>
  Value lower_choice(FunctionLowering& fb, Value cond, const types::Ty& ty, zerlinth::diag::Span span,
                     Then&& then_value, Else&& else_value) {
    BlockId then_block = fb.create_block(span);
    BlockId else_block = fb.create_block(span);
    BlockId merge = fb.create_block(span);
    Value result = fb.add_block_param(merge, ty, types::domain_of(ty), span);
    fb.set_terminator(ir::Terminator::Branch{cond, then_block, else_block, {}, {}});
    // An arm may create blocks of its own: the jump leaves from wherever it ends.
    fb.switch_to(then_block);
    Value then_result = then_value();
    fb.set_terminator(ir::Terminator::Jump{merge, {then_result}});
    fb.switch_to(else_block);
    Value else_result = else_value();
    fb.set_terminator(ir::Terminator::Jump{merge, {else_result}});
    fb.switch_to(merge);
    return result;
  }
  std::vector<Value> lower_args(FunctionLowering& fb, const std::vector<parser::Expr>& args);
  Value zero(FunctionLowering& fb, const types::Ty& ty, zerlinth::diag::Span span);

  // Calls of views (view_call.cc). A view called inside the contract is compiled into its
  // caller: its guards and its body, with its parameters bound to the arguments.
  // Records every view declaration by its id, before any body is lowered.
  void collect_views();
  // A call whose callee is a declaration of the program: a view compiled in place, or E403
  // for what cannot be called (an action, a reveal, ...).
  Value lower_user_call(FunctionLowering& fb, const parser::CallExpr& call, const types::Ty& ty);
  Value lower_view_call(FunctionLowering& fb, const parser::CallExpr& call, resolver::DeclId id,
                        const parser::ViewDecl& view, const types::Ty& ty);

  // Lookups.
  types::Ty expr_type(zerlinth::diag::Span span) const;
  const FieldEntry* field_entry(const std::string& name) const;
  // The storage field a name in a statement stands for: none when the resolver bound the
  // name to something else, such as a local that shadows a field of the same name.
  const FieldEntry* field_named_by(const parser::Ident& name) const;
  // The field's type as the type checker declared it (named types included), or `Unknown`.
  types::Ty declared_field_type(const parser::Ident& name) const;
  // The type the type checker gave the declaration whose name is written at `name`, or `Unknown`.
  types::Ty declaration_type(const parser::Ident& name) const;
  // The result type the type checker declared for the view or reveal named at `name`, or `Unknown`.
  types::Ty declared_result(const parser::Ident& name) const;
  std::optional<GlobalId> field_id(const std::string& name) const;
  const resolver::BindingTable& bindings() const { return input_.typed.resolved.table; }
  const types::TypeTable& types() const { return input_.typed.types; }
  zerlinth::diag::SourceId source() const { return module_.source; }
  void report(zerlinth::diag::Diagnostic diagnostic) { diagnostics_.push_back(std::move(diagnostic)); }

  privacy::PrivacyCheckedFile input_;
  std::vector<zerlinth::diag::Diagnostic> diagnostics_;
  IrModule module_;
  std::unordered_map<std::string, FieldEntry> field_table_;
  std::unordered_map<std::string, StructTypeId> struct_ids_;
  std::unordered_map<std::string, std::unordered_map<std::string, ExternalFuncEntry>> external_funcs_;
  std::unordered_set<zerlinth::diag::Span> lifted_spans_;
  // Expression and statement nesting while lowering; the type checker has already reported
  // anything deeper than these limits, so beyond them the lowering substitutes 0 or stops.
  std::uint32_t expr_depth_ = 0;
  std::uint32_t stmt_depth_ = 0;
  // Whether the expression being lowered is the object of an index, a member or `.len`.
  bool place_context_ = false;

  // Every view declaration by its id; views stay in the tree until every function is lowered.
  std::unordered_map<resolver::DeclId, const parser::ViewDecl*> views_;
  // The view being lowered as a function of its own, while it is.
  std::optional<resolver::DeclId> own_view_;
  // The views being compiled into the current function, the outermost call's first.
  std::vector<resolver::DeclId> inlining_;
  // Set when something inside a view being compiled in place gave 0 for lack of room (the
  // expression depth or the size budget); reported at the outermost call.
  bool inline_overflow_ = false;
  // Set when a view compiled in place calls the view being lowered on its own: the views it
  // went through, outermost first; reported at the outermost call.
  std::optional<std::vector<std::string>> inline_cycle_;
  // The number of values of the current function when its outermost view call began.
  std::size_t inline_start_values_ = 0;
  // Values created by the views compiled in place so far, in every function: the budget
  // that keeps calls of calls from growing without bound.
  std::size_t inlined_values_ = 0;

  // The bodies of `try_action`s, by number; appended to the module after every declaration.
  std::vector<ir::IrFunction> try_bodies_;
  // The catch bindings, which have no value yet: a read is refused.
  std::unordered_set<resolver::LocalId> catch_bindings_;
};

}  // namespace zerlinth::lower
