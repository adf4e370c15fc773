#include "stdlib/amnesia_ceremony.h"

#include <optional>
#include <string_view>

#include "stdlib/conflicts.h"
#include "stdlib/diag.h"
#include "stdlib/metadata.h"
#include "stdlib/surface.h"

namespace zerlinth::stdlib::amnesia_ceremony {
namespace {

using ir::FunctionKind;
using ir::GlobalId;
using ir::IrFunction;
using ir::IrModule;
using ir::Opcode;
using ir::Value;
using types::Ty;

constexpr std::string_view kNames[] = {"setup", "submit_share", "finalize",     "destroy",
                                       "phase", "session_id",   "is_destroyed", "owner"};

// Phase 0 before `setup`, 1 while shares are collected, 2 after `finalize`, 3 after `destroy`.
constexpr u128 kCollecting = 1;
constexpr u128 kFinalized = 2;
constexpr u128 kDestroyed = 3;

struct Fields {
  GlobalId phase;
  GlobalId session_id;
  GlobalId submitted;
  GlobalId submitter_count;
};

// The threshold compiled into `finalize`, or nothing after reporting E611.
std::optional<u128> checked_threshold(const IrModule& module, std::vector<zerlinth::diag::Diagnostic>& out) {
  u128 threshold = metadata_integer(module, "threshold").value_or(1);
  if (std::optional<u128> guardians = metadata_integer(module, "guardians")) {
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

IrFunction setup(const IrModule& module, const Fields& fields) {
  FuncBuilder fb = start_function(module, "setup", FunctionKind::Action, Ty::amount());
  emit_assert_caller_is_deployer(fb);
  emit_assert_phase_eq(fb, module, fields.phase, 0);
  Value caller = fb.emit_value(Opcode::LoadCaller, {}, Ty::address());
  Value chain = fb.emit_value(Opcode::LoadChainId, {}, Ty::amount());
  Value self = fb.emit_value(Opcode::LoadThis, {}, Ty::address());
  Value timestamp = fb.emit_value(Opcode::LoadBlockTimestamp, {}, Ty::time());
  Value seed = fb.emit_value(Opcode::Keccak, {caller, chain, self, timestamp}, Ty::hash());
  Value session = fb.emit_value(Opcode::AmnesiaBegin, {seed}, Ty::amount());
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
  fb.emit_effect(Opcode::Assert, {fresh});
  Value updated =
      fb.emit_value(Opcode::MapSet, {submitted, caller, emit_bool(fb, true)}, module.fields[fields.submitted.index].ty);
  fb.emit_effect(Opcode::sstore(fields.submitted), {updated});
  Value count = fb.load(module, fields.submitter_count);
  Value next = fb.emit_value(Opcode::AddChecked, {count, emit_integer(fb, 1)}, Ty::amount());
  fb.emit_effect(Opcode::sstore(fields.submitter_count), {next});
  Value session = fb.load(module, fields.session_id);
  fb.emit_return(fb.emit_value(Opcode::AmnesiaSubmitShare, {session, share}, Ty::boolean()));
  return std::move(fb).finish();
}

IrFunction finalize(const IrModule& module, const Fields& fields, u128 threshold) {
  FuncBuilder fb = start_function(module, "finalize", FunctionKind::Action, Ty::boolean());
  emit_assert_caller_is_deployer(fb);
  emit_assert_phase_eq(fb, module, fields.phase, kCollecting);
  Value count = fb.load(module, fields.submitter_count);
  Value enough = fb.emit_value(Opcode::Ge, {count, emit_integer(fb, threshold)}, Ty::boolean());
  fb.emit_effect(Opcode::Assert, {enough});
  Value session = fb.load(module, fields.session_id);
  Value ok = fb.emit_value(Opcode::AmnesiaFinalize, {session}, Ty::boolean());
  fb.emit_effect(Opcode::Assert, {ok});
  fb.emit_effect(Opcode::sstore(fields.phase), {emit_integer(fb, kFinalized)});
  fb.emit_return(ok);
  return std::move(fb).finish();
}

IrFunction destroy(const IrModule& module, const Fields& fields) {
  FuncBuilder fb = start_function(module, "destroy", FunctionKind::Action, Ty::boolean());
  emit_assert_caller_is_deployer(fb);
  emit_assert_phase_eq(fb, module, fields.phase, kFinalized);
  Value session = fb.load(module, fields.session_id);
  Value ok = fb.emit_value(Opcode::DestructionProof, {session}, Ty::boolean());
  fb.emit_effect(Opcode::Assert, {ok});
  fb.emit_effect(Opcode::sstore(fields.phase), {emit_integer(fb, kDestroyed)});
  emit_event(fb, "AmnesiaCeremonyDestroyed", {session});
  fb.emit_return(ok);
  return std::move(fb).finish();
}

// The getters are actions too, so they show in the ABI as nonpayable.
IrFunction field_getter(const IrModule& module, std::string name, GlobalId field) {
  FuncBuilder fb = start_function(module, std::move(name), FunctionKind::Action, Ty::amount());
  fb.emit_return(fb.load(module, field));
  return std::move(fb).finish();
}

IrFunction is_destroyed(const IrModule& module, const Fields& fields) {
  FuncBuilder fb = start_function(module, "is_destroyed", FunctionKind::Action, Ty::boolean());
  Value phase = fb.load(module, fields.phase);
  fb.emit_return(fb.emit_value(Opcode::Eq, {phase, emit_integer(fb, kDestroyed)}, Ty::boolean()));
  return std::move(fb).finish();
}

IrFunction owner(const IrModule& module) {
  FuncBuilder fb = start_function(module, "owner", FunctionKind::Action, Ty::address());
  fb.emit_return(fb.emit_value(Opcode::LoadDeployer, {}, Ty::address()));
  return std::move(fb).finish();
}

}  // namespace

void emit_assert_phase_eq(FuncBuilder& fb, const IrModule& module, GlobalId phase, u128 expected) {
  Value current = fb.load(module, phase);
  Value same = fb.emit_value(Opcode::Eq, {current, emit_integer(fb, expected)}, Ty::boolean());
  fb.emit_effect(Opcode::Assert, {same});
}

void synthesize(IrModule& module, std::vector<zerlinth::diag::Diagnostic>& out) {
  // The ceremony never refuses a shadowing name: it behaves as in permissive mode.
  auto shadowed = resolve_conflicts(module, kNames, /*permissive=*/true, out);

  Fields fields;
  fields.phase = ensure_field(module, "ceremony_phase", Ty::amount());
  fields.session_id = ensure_field(module, "ceremony_session_id", Ty::amount());
  fields.submitted = ensure_field(module, "ceremony_submitted", Ty::map(Ty::address(), Ty::boolean()));
  fields.submitter_count = ensure_field(module, "ceremony_submitter_count", Ty::amount());

  std::optional<u128> threshold = checked_threshold(module, out);
  if (!threshold) return;

  add_event_if_absent(module, "AmnesiaCeremonyDestroyed", {{"sessionId", Ty::amount(), true}});
  add_error_if_absent(module, "CeremonyAlreadyDestroyed");

  FunctionAdder add(module, kNames, *shadowed);
  add("setup", [&] { return setup(module, fields); });
  add("submit_share", [&] { return submit_share(module, fields); });
  add("finalize", [&] { return finalize(module, fields, *threshold); });
  add("destroy", [&] { return destroy(module, fields); });
  add("phase", [&] { return field_getter(module, "phase", fields.phase); });
  add("session_id", [&] { return field_getter(module, "session_id", fields.session_id); });
  add("is_destroyed", [&] { return is_destroyed(module, fields); });
  add("owner", [&] { return owner(module); });
}

}  // namespace zerlinth::stdlib::amnesia_ceremony
