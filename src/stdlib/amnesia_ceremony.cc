/*
 * Builds the functions of a key ceremony as IR and appends them to a module. `synthesize` is the
 * entry: it settles name clashes, makes sure the state fields exist, validates the threshold and
 * then runs a builder for each function the program has not declared itself. The builders share
 * the field ids in `Fields`. The generated code is a state machine on the stored phase: `setup`
 * moves it from 0 to 1, `finalize` from 1 to 2 and `destroy` from 2 to 3, each asserting the phase
 * it starts from. `destroy` also splices in the program's `on_destroy` body through
 * `append_handler`.
 */
#include "stdlib/amnesia_ceremony.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "stdlib/conflicts.h"
#include "stdlib/diag.h"
#include "stdlib/metadata.h"
#include "stdlib/surface.h"
#include "support/overloaded.h"

namespace zerlinth::stdlib::amnesia_ceremony {
namespace {

using ir::FunctionKind;
using ir::GlobalId;
using ir::IrFunction;
using ir::IrModule;
using ir::Opcode;
using ir::Value;
using types::Ty;

// Each name must equal the one passed to `add` in `synthesize`, where shadowed functions are
// skipped by name. The signature is what a user's function of that name is compared with.
constexpr StandardFunction kFunctions[] = {
    {"setup", "setup()"},
    {"submit_share", "submit_share(bytes32)"},
    {"finalize", "finalize()"},
    {"destroy", "destroy()"},
    {"phase", "phase()"},
    {"session_id", "session_id()"},
    {"is_destroyed", "is_destroyed()"},
    {"owner", "owner()"},
};
// Carries its article because it is set into sentences, as in "but the key ceremony needs
// `setup()`".
constexpr std::string_view kStandard = "the key ceremony";

// Phase 0 before `setup`, 1 while shares are collected, 2 after `finalize`, 3 after `destroy`.
constexpr u128 kCollecting = 1;
constexpr u128 kFinalized = 2;
// `phase()` returns these numbers as stored, so renumbering them changes what callers read.
constexpr u128 kDestroyed = 3;

// Ids of the fields that `synthesize` ensures before any builder runs. They are indexes into
// `module.fields`, so every builder must get the same module they came from.
struct Fields {
  GlobalId phase;
  GlobalId session_id;
  GlobalId submitted;
  GlobalId submitter_count;
};

// The threshold compiled into `finalize`, or nothing after reporting E611.
std::optional<u128> checked_threshold(const IrModule& module, std::vector<zerlinth::diag::Diagnostic>& out) {
  // Without a `threshold` one submitter is enough.
  u128 threshold = metadata_integer(module, "threshold").value_or(1);
  if (std::optional<u128> guardians = metadata_integer(module, "guardians")) {
    // A declared guardian count is also the upper bound: with 5 guardians a threshold of 5 passes,
    // while 0 and 6 are refused. With 0 guardians no threshold can pass.
    if (threshold < 1 || threshold > *guardians) {
      out.push_back(diag::threshold_exceeds_guardians(module.span, threshold, *guardians));
      return std::nullopt;
    }
  } else if (threshold == 0) {
    out.push_back(diag::threshold_below_one(module.span, threshold));
    return std::nullopt;
  }
  return threshold;
}

// Opens the session and returns its id. Of the functions built here none writes phase 0 back, so
// the phase check lets this one succeed only once.
IrFunction setup(const IrModule& module, const Fields& fields) {
  FuncBuilder fb = start_function(module, "setup", FunctionKind::Action, Ty::amount());
  emit_assert_caller_is_deployer(fb);
  emit_assert_phase_eq(fb, module, fields.phase, 0);
  Value caller = fb.emit_value(Opcode::LoadCaller, {}, Ty::address());
  Value chain = fb.emit_value(Opcode::LoadChainId, {}, Ty::amount());
  Value self = fb.emit_value(Opcode::LoadThis, {}, Ty::address());
  Value timestamp = fb.emit_value(Opcode::LoadBlockTimestamp, {}, Ty::time());
  // The chain id and the contract's own address are hashed in, so the same deployer starting at
  // the same time elsewhere has a different seed input.
  Value seed = fb.emit_value(Opcode::Keccak, {caller, chain, self, timestamp}, Ty::hash());
  Value session = fb.emit_value(Opcode::AmnesiaBegin, {seed}, Ty::amount());
  // The id has to be stored, because the later steps load the session from this field and do not
  // take it as an argument.
  fb.emit_effect(Opcode::sstore(fields.session_id), {session});
  fb.emit_effect(Opcode::sstore(fields.phase), {emit_integer(fb, kCollecting)});
  fb.emit_return(session);
  return std::move(fb).finish();
}

// Any address may submit, once; there is no guardian list to check it against.
IrFunction submit_share(const IrModule& module, const Fields& fields) {
  FuncBuilder fb = start_function(module, "submit_share", FunctionKind::Action, Ty::boolean());
  Value share = fb.add_param("share", Ty::hash());
  emit_assert_phase_eq(fb, module, fields.phase, kCollecting);
  Value caller = fb.emit_value(Opcode::LoadCaller, {}, Ty::address());
  Value submitted = fb.load(module, fields.submitted);
  Value done = fb.emit_value(Opcode::MapGet, {submitted, caller}, Ty::boolean());
  Value fresh = fb.emit_value(Opcode::LogicalNot, {done}, Ty::boolean());
  // The assertion precedes the count below, so a second submission by one address reverts and
  // `submitter_count` stays the number of distinct submitters, which is what `finalize` compares
  // with the threshold.
  fb.emit_effect(Opcode::Assert, {fresh});
  // `MapSet` is used here as a value, the updated map, which the `sstore` after it writes back.
  // Its type is taken from the field itself, so that the two agree.
  Value updated =
      fb.emit_value(Opcode::MapSet, {submitted, caller, emit_bool(fb, true)},
                    types::erase_named(module.fields[fields.submitted.index].ty));
  fb.emit_effect(Opcode::sstore(fields.submitted), {updated});
  Value count = fb.load(module, fields.submitter_count);
  Value next = fb.emit_value(Opcode::AddChecked, {count, emit_integer(fb, 1)}, Ty::amount());
  fb.emit_effect(Opcode::sstore(fields.submitter_count), {next});
  Value session = fb.load(module, fields.session_id);
  fb.emit_return(fb.emit_value(Opcode::AmnesiaSubmitShare, {session, share}, Ty::boolean()));
  return std::move(fb).finish();
}

// The threshold is a constant in the generated code, not a stored field, so nothing can change it
// at run time. With a threshold of 3, a count of 2 reverts and a count of 3 goes on.
IrFunction finalize(const IrModule& module, const Fields& fields, u128 threshold) {
  FuncBuilder fb = start_function(module, "finalize", FunctionKind::Action, Ty::boolean());
  emit_assert_caller_is_deployer(fb);
  emit_assert_phase_eq(fb, module, fields.phase, kCollecting);
  Value count = fb.load(module, fields.submitter_count);
  Value enough = fb.emit_value(Opcode::Ge, {count, emit_integer(fb, threshold)}, Ty::boolean());
  fb.emit_effect(Opcode::Assert, {enough});
  Value session = fb.load(module, fields.session_id);
  Value ok = fb.emit_value(Opcode::AmnesiaFinalize, {session}, Ty::boolean());
  // The phase advances only after this assertion, so a failed finalization leaves the ceremony
  // collecting. It also means that the function returns nothing but true.
  fb.emit_effect(Opcode::Assert, {ok});
  fb.emit_effect(Opcode::sstore(fields.phase), {emit_integer(fb, kFinalized)});
  fb.emit_return(ok);
  return std::move(fb).finish();
}

// Appends a copy of `handler`'s blocks to `into`, its values and blocks renumbered past those of
// `into`, with every return of the handler continuing at `after`. Returns the copy's entry.
ir::BlockId append_handler(IrFunction& into, const IrFunction& handler, ir::BlockId after) {
  // The bases lie one past the highest number in use, since the two functions were numbered
  // independently and would collide. If `into` uses values up to 7 and blocks 0 and 1, the bases
  // are 8 and 2: the handler's value 3 becomes 11 and its block 0 becomes 2. Parameters are
  // scanned too, so that the base clears them as well.
  std::uint32_t value_base = 0;
  for (const auto& [value, info] : into.values) value_base = std::max(value_base, value.index + 1);
  for (const ir::IrParam& param : into.params) value_base = std::max(value_base, param.value.index + 1);
  std::uint32_t block_base = 0;
  for (const ir::IrBlock& block : into.blocks) block_base = std::max(block_base, block.id.index + 1);
  auto value = [&](Value v) { return Value{v.index + value_base}; };
  auto values = [&](std::vector<Value> list) {
    for (Value& v : list) v = value(v);
    return list;
  };
  auto block_id = [&](ir::BlockId b) { return ir::BlockId{b.index + block_base}; };

  // A value's description may name the block that defines it, so that reference is shifted along
  // with the value. Other kinds of description name no block here and are copied unchanged. Type,
  // domain and span are carried over only where the handler recorded them.
  for (const auto& [v, info] : handler.values) {
    ir::ValueInfo copied = info;
    if (const auto* param = info.get_if<ir::ValueInfo::BlockParam>()) {
      copied = ir::ValueInfo::BlockParam{block_id(param->block), param->position};
    } else if (const auto* instr = info.get_if<ir::ValueInfo::Instr>()) {
      copied = ir::ValueInfo::Instr{instr->position, block_id(instr->block)};
    }
    into.values.emplace_back(value(v), std::move(copied));
    if (const auto* ty = handler.value_types.find(v)) into.value_types.insert_or_assign(value(v), ty->second);
    if (const auto* domain = handler.value_domains.find(v)) into.value_domains.insert_or_assign(value(v), domain->second);
    if (const auto* span = handler.value_spans.find(v)) into.value_spans.insert_or_assign(value(v), span->second);
  }
  for (const ir::IrBlock& block : handler.blocks) {
    ir::IrBlock copy{block_id(block.id), values(block.params), {}, {}, block.span};
    copy.instrs.reserve(block.instrs.size());
    for (const ir::Instr& instr : block.instrs) {
      // The opcode is copied as it stands: a field id inside it refers to the module, which both
      // functions share, so it must not be shifted as values and blocks are.
      ir::Instr moved = instr;
      moved.operands = values(instr.operands);
      if (instr.result) moved.result = value(*instr.result);
      copy.instrs.push_back(std::move(moved));
    }
    // Each terminator is rebuilt with shifted operands and targets. A return becomes a jump
    // without arguments, so what the handler returns is dropped. A revert stays a revert and
    // therefore undoes the whole `destroy` call, the phase change included.
    copy.terminator = std::visit(
        Overloaded{
            [&](const ir::Terminator::Jump& t) -> ir::Terminator {
              return ir::Terminator::Jump{block_id(t.target), values(t.args)};
            },
            [&](const ir::Terminator::Branch& t) -> ir::Terminator {
              return ir::Terminator::Branch{value(t.cond), block_id(t.then_block), block_id(t.else_block),
                                            values(t.then_args), values(t.else_args)};
            },
            [&](const ir::Terminator::FheBranch& t) -> ir::Terminator {
              return ir::Terminator::FheBranch{value(t.cond),       block_id(t.then_block), block_id(t.else_block),
                                               block_id(t.merge),  values(t.then_args),    values(t.else_args)};
            },
            [&](const ir::Terminator::Return&) -> ir::Terminator { return ir::Terminator::Jump{after, {}}; },
            [&](const ir::Terminator::RevertWith& t) -> ir::Terminator {
              return ir::Terminator::RevertWith{t.error, values(t.args)};
            },
            [&](const ir::Terminator::Unreachable&) -> ir::Terminator { return ir::Terminator::Unreachable{}; },
        },
        block.terminator.node);
    into.blocks.push_back(std::move(copy));
  }
  return block_id(handler.entry);
}

// After its own checks, `destroy` runs the program's `on_destroy` body, as written, in the same
// transaction, and then logs its own event: the handler's effects and events happen.
IrFunction destroy(const IrModule& module, const Fields& fields, const IrFunction* handler) {
  // Two blocks are built: the first does the checks and the phase change, the second logs the
  // event and returns. The gap between them is where the handler goes.
  FuncBuilder fb = start_function(module, "destroy", FunctionKind::Action, Ty::boolean());
  emit_assert_caller_is_deployer(fb);
  emit_assert_phase_eq(fb, module, fields.phase, kFinalized);
  Value session = fb.load(module, fields.session_id);
  Value ok = fb.emit_value(Opcode::DestructionProof, {session}, Ty::boolean());
  fb.emit_effect(Opcode::Assert, {ok});
  // Written before the handler's code runs, so a call back into `destroy` from there already fails
  // the phase check.
  fb.emit_effect(Opcode::sstore(fields.phase), {emit_integer(fb, kDestroyed)});
  // The splice below finds the first block by this number, so it relies on `start_function`
  // opening block 0.
  ir::BlockId body = ir::BlockId{0};
  ir::BlockId after = fb.append_block();
  // This jump stands when there is no handler. Otherwise it is replaced below, and control runs
  // from the first block through the handler to `after`. Either way the first block comes before
  // `after`, so `session` and `ok` are defined there.
  fb.set_terminator(ir::Terminator::Jump{after, {}});
  fb.switch_to(after);
  emit_event(fb, "AmnesiaCeremonyDestroyed", {session});
  fb.emit_return(ok);
  IrFunction function = std::move(fb).finish();
  if (handler != nullptr) {
    ir::BlockId entry = append_handler(function, *handler, after);
    for (ir::IrBlock& block : function.blocks) {
      if (block.id == body) block.terminator = ir::Terminator::Jump{entry, {}};
    }
  }
  return function;
}

// The read-only functions are views: a client reads them with a call, not a transaction.
IrFunction field_getter(const IrModule& module, std::string name, GlobalId field) {
  FuncBuilder fb = start_function(module, std::move(name), FunctionKind::View, Ty::amount());
  fb.emit_return(fb.load(module, field));
  return std::move(fb).finish();
}

IrFunction is_destroyed(const IrModule& module, const Fields& fields) {
  FuncBuilder fb = start_function(module, "is_destroyed", FunctionKind::View, Ty::boolean());
  Value phase = fb.load(module, fields.phase);
  fb.emit_return(fb.emit_value(Opcode::Eq, {phase, emit_integer(fb, kDestroyed)}, Ty::boolean()));
  return std::move(fb).finish();
}

// Reads the deployer through an opcode; no field holds it, so the ceremony has no way to hand
// ownership over.
IrFunction owner(const IrModule& module) {
  FuncBuilder fb = start_function(module, "owner", FunctionKind::View, Ty::address());
  fb.emit_return(fb.emit_value(Opcode::LoadDeployer, {}, Ty::address()));
  return std::move(fb).finish();
}

}  // namespace

// Emits the load, the comparison and the assertion into the builder's current block. It therefore
// has to be called before the effects it is meant to guard.
void emit_assert_phase_eq(FuncBuilder& fb, const IrModule& module, GlobalId phase, u128 expected) {
  Value current = fb.load(module, phase);
  Value same = fb.emit_value(Opcode::Eq, {current, emit_integer(fb, expected)}, Ty::boolean());
  fb.emit_effect(Opcode::Assert, {same});
}

// Fields come first because the builders refer to them by id, and the threshold is checked before
// any event, error or function is added, so an invalid one stops the synthesis there.
void synthesize(IrModule& module, std::vector<zerlinth::diag::Diagnostic>& out) {
  // The ceremony never refuses a shadowing name: it behaves as in permissive mode.
  auto shadowed = resolve_conflicts(module, kFunctions, kStandard, /*permissive=*/true, out);

  Fields fields;
  fields.phase = ensure_field(module, "ceremony_phase", Ty::amount());
  fields.session_id = ensure_field(module, "ceremony_session_id", Ty::amount());
  fields.submitted = ensure_field(module, "ceremony_submitted", Ty::map(Ty::address(), Ty::boolean()));
  fields.submitter_count = ensure_field(module, "ceremony_submitter_count", Ty::amount());

  std::optional<u128> threshold = checked_threshold(module, out);
  if (!threshold) return;

  add_event_if_absent(module, "AmnesiaCeremonyDestroyed", {{"sessionId", Ty::amount(), true}}, kStandard, out);
  add_error_if_absent(module, "CeremonyAlreadyDestroyed", kStandard, out);

  // `shadowed` can be dereferenced unchecked: `resolve_conflicts` gives an empty result only when
  // permissive mode is off, and it is passed as on above.
  FunctionAdder add(module, std::size(kFunctions), *shadowed);
  add("setup", [&] { return setup(module, fields); });
  add("submit_share", [&] { return submit_share(module, fields); });
  add("finalize", [&] { return finalize(module, fields, *threshold); });
  // Runs only if the program has no `destroy` of its own; with one, the `on_destroy` body is not
  // spliced in here.
  add("destroy", [&] {
    // A copy: appending to the module's functions may move the handler.
    std::optional<IrFunction> handler;
    // Were there several such handlers, the last one would be used.
    for (const IrFunction& function : module.functions) {
      if (function.kind == FunctionKind::OnDestroy) handler = function;
    }
    return destroy(module, fields, handler ? &*handler : nullptr);
  });
  add("phase", [&] { return field_getter(module, "phase", fields.phase); });
  add("session_id", [&] { return field_getter(module, "session_id", fields.session_id); });
  add("is_destroyed", [&] { return is_destroyed(module, fields); });
  add("owner", [&] { return owner(module); });
}

}  // namespace zerlinth::stdlib::amnesia_ceremony
