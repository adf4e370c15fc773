/*
 * Checks the generated EVM code byte by byte, for the runtime (dispatcher, entry checks, function
 * bodies) and for the constructor that deploys it. A test builds an IR module with
 * `ModuleFixture`, runs the generator and compares the result with instructions written out
 * through `Bytecode`. Jump targets are mostly taken from the labels of the generated code, so the
 * comparison pins the instructions without fixing the addresses by hand. Refusals and warnings are
 * checked by their diagnostic codes, and in places by message or source location.
 */
#include "evm/generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "evm/codegen.h"
#include "evm/limits.h"
#include "evm/precompile.h"
#include "fixture.h"
#include "support/keccak.h"

namespace zerlinth::evm {
namespace {

using namespace testing;

// These feed `push_bytes`, which writes exactly the bytes it is given. `Bytecode::push` would drop
// leading zero bytes and so choose a shorter PUSH for a selector or address that begins with zero.
std::vector<std::uint8_t> bytes_of(const Selector& s) { return {s.begin(), s.end()}; }
std::vector<std::uint8_t> bytes_of(const Address& a) { return {a.begin(), a.end()}; }

// This searches raw bytes and knows nothing of instruction boundaries, so a needle should be a run
// of whole instructions long enough to be distinctive.
bool contains(const std::vector<std::uint8_t>& haystack, const std::vector<std::uint8_t>& needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

TEST(Codegen, EmptyModuleDispatcherAlwaysRevertsAndConstructorCopiesIt) {
  ModuleFixture m;
  EvmArtifact artifact = codegen_evm(m.module, EvmConfig{});
  // The dispatcher loads the first call data word and shifts it right by 0xE0 (224) bits, which
  // leaves the four selector bytes. With no function to compare against it falls into a revert.
  // The second revert, behind the JUMPDEST, is the shared stub that failed checks jump to.
  const Bytecode runtime =
      Bytecode().push0().op(CALLDATALOAD).push(0xE0).op(SHR).push0().push0().op(REVERT).op(JUMPDEST).push0().push0().op(
          REVERT);
  EXPECT_EQ(artifact.runtime, runtime.bytes()) << disassemble(artifact.runtime);
  const auto r = static_cast<std::uint32_t>(runtime.size());
  // The constructor stores the deployer in slot 0xFFFFFFFE, copies the `r` bytes of runtime that
  // follow it in the deployment code to memory 0, and returns them. Its own revert stub comes
  // last, after the RETURN, so it is reached by jumps alone.
  const Bytecode constructor = Bytecode()
                                   .push(1)
                                   .op(POP)
                                   .op(CALLER)
                                   .push(0xFFFFFFFE)
                                   .op(SSTORE)
                                   .push(r)
                                   .push_offset(25)
                                   .push0()
                                   .op(CODECOPY)
                                   .push(r)
                                   .push0()
                                   .op(RETURN)
                                   .op(JUMPDEST)
                                   .push0()
                                   .push0()
                                   .op(REVERT);
  // The copy offset 25 written above is the constructor's own length, as the runtime starts right
  // behind it. If an instruction is added to the expected code, both numbers must change.
  ASSERT_EQ(constructor.size(), 25u);
  std::vector<std::uint8_t> deployment = constructor.bytes();
  deployment.insert(deployment.end(), runtime.bytes().begin(), runtime.bytes().end());
  EXPECT_EQ(artifact.bytecode, deployment) << disassemble(artifact.bytecode);
  EXPECT_TRUE(artifact.diagnostics.empty());
}

TEST(Codegen, DispatcherJumpsToEachCallableFunctionBySelector) {
  ModuleFixture m;
  auto f = m.function("f");
  f.add_param("a", Ty::amount(), span_at(1));
  m.add(std::move(f));
  m.add(m.function("gone", ir::FunctionKind::OnDestroy));
  Generated g = generate(m.module);
  const Selector selector = selector_of("f(uint256)");
  // DUP1 keeps a copy of the selector on the stack, since EQ consumes the one it compares and
  // another function's comparison would need it again.
  const Bytecode dispatcher = Bytecode()
                                  .push0()
                                  .op(CALLDATALOAD)
                                  .push(0xE0)
                                  .op(SHR)
                                  .op(DUP1)
                                  .push_bytes(bytes_of(selector))
                                  .op(EQ)
                                  .push_offset(g.offset_of("fn_f@0"))
                                  .op(JUMPI)
                                  .push0()
                                  .push0()
                                  .op(REVERT);
  EXPECT_EQ(std::vector<std::uint8_t>(g.runtime.bytes.begin(), g.runtime.bytes.begin() + dispatcher.size()),
            dispatcher.bytes());
  // The function's code starts directly behind the dispatcher's final revert. In the label, the
  // number after `@` is the function's position in the module.
  EXPECT_EQ(g.offset_of("fn_f@0"), dispatcher.size());
  // An on-destroy handler has no selector, so no code is laid out for it and no label bears its
  // name.
  for (const auto& [name, offset] : g.runtime.labels) EXPECT_EQ(name.find("gone"), std::string::npos) << name;
}

TEST(Codegen, PrologueReadsWordParametersAndRejectsDirtyCallData) {
  ModuleFixture m;
  auto f = m.function("f");
  ir::Value amount = f.add_param("a", Ty::amount(), span_at(1));
  ir::Value digest = f.add_param("h", Ty::hash(), span_at(2));
  ir::Value to = f.add_param("d", Ty::address(), span_at(3));
  ir::Value flag = f.add_param("b", Ty::boolean(), span_at(4));
  m.add(std::move(f));
  Generated g = generate(m.module);
  const std::uint32_t revert = g.revert();
  Bytecode expected;
  // Parameters are read from call data at 4 + 32·k, behind the selector: 4, 0x24, 0x44, 0x64.
  // Amounts and hashes use the whole word, so any value is accepted.
  expected.push(4).op(CALLDATALOAD).store(amount.index);
  expected.push(0x24).op(CALLDATALOAD).store(digest.index);
  // An address fills the low 160 bits. Shifting right by 0xA0 leaves the upper 96, and anything
  // but zero there reverts.
  expected.push(0x44).op(CALLDATALOAD).op(DUP1).push(0xA0).op(SHR).push_offset(revert).op(JUMPI).store(to.index);
  // GT compares the value on top with the 1 below it, so 0 and 1 pass and 2 reverts.
  expected.push(0x64).op(CALLDATALOAD).push(1).op(DUP2).op(GT).push_offset(revert).op(JUMPI).store(flag.index);
  expected.stop();
  // `body` begins after the checks on value and call data length, which the next test reads
  // through `code_after`.
  EXPECT_EQ(g.body(), expected.bytes()) << disassemble(g.body());
}

TEST(Codegen, EntryChecksRefuseValueAndShortCallData) {
  struct Case {
    std::string name;
    bool payable;
    std::size_t params;
    std::vector<std::string> abi_types;
  };
  const Case cases[] = {
      {"no parameters: the selector alone", false, 0, {}},
      {"two parameters: two head words", false, 2, {}},
      {"payable: value is kept", true, 1, {}},
      {"a bytes4 with bits after its four bytes is refused", false, 1, {"bytes4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModuleFixture m;
    auto f = m.function("f");
    std::vector<ir::Value> params;
    for (std::size_t k = 0; k < c.params; ++k) {
      params.push_back(f.add_param("p" + std::to_string(k), c.abi_types.empty() ? Ty::amount() : Ty::hash(),
                                   span_at(static_cast<std::uint32_t>(k + 1))));
    }
    f.function().payable = c.payable;
    f.function().abi_param_types = c.abi_types;
    m.add(std::move(f));
    Generated g = generate(m.module);
    const std::uint32_t revert = g.revert();
    Bytecode expected;
    // A function that is not payable reverts when any value is sent; a payable one has no such
    // check, and its code starts with the length check.
    if (!c.payable) expected.op(CALLVALUE).push_offset(revert).op(JUMPI);
    // Call data must hold the selector and one word per parameter: for two parameters fewer than 4
    // + 64 = 68 bytes revert. Longer call data is accepted.
    expected.push(4 + 32 * c.params).op(CALLDATASIZE).op(LT).push_offset(revert).op(JUMPI);
    for (std::size_t k = 0; k < c.params; ++k) {
      expected.push(4 + 32 * k).op(CALLDATALOAD);
      // A `bytes4` sits in the first four bytes of its word. Shifting left by 0x20 (32) bits drops
      // them, so a non-zero rest means stray bits after the value.
      if (!c.abi_types.empty()) expected.op(DUP1).push(0x20).op(SHL).push_offset(revert).op(JUMPI);
      expected.store(params[k].index);
    }
    expected.stop();
    EXPECT_EQ(g.code_after("fn_f@0_b0"), expected.bytes()) << disassemble(g.code_after("fn_f@0_b0"));
  }
}

TEST(Codegen, ReturnOfATextConstantOfAnyLengthIsBuiltNotRefused) {
  // What the bytes mean is shown on the EVM (tests/e2e/texts); here only that no length is
  // refused any more and the function ends in a RETURN.
  for (std::size_t length : {0, 2, 32, 33, 300}) {
    // The lengths surround the word size: 0 has no data, 32 fills one word exactly and 33 needs a
    // second.
    SCOPED_TRACE(length);
    ModuleFixture m;
    auto f = m.function("f", ir::FunctionKind::View);
    f.function().ret = Ty::text();
    ir::Value text = constant(f, ir::IrConstant::Text{std::string(length, 'x')}, Ty::text());
    f.set_terminator(ir::Terminator::Return{text});
    m.add(std::move(f));
    Generated g = generate(m.module);
    EXPECT_TRUE(g.codes().empty());
    ASSERT_FALSE(g.body().empty());
    EXPECT_EQ(g.body().back(), RETURN);
  }
}

TEST(Codegen, CustomErrorRevertsWithItsAbiEncoding) {
  for (std::uint32_t n : {2u, 4u}) {
    SCOPED_TRACE(n);
    ModuleFixture m;
    m.module.errors.push_back({"E", std::vector<Ty>(n, Ty::amount()), span_at(7)});
    auto f = m.function("f");
    std::vector<ir::Value> args;
    // The arguments are 5, 6 and so on, all different, so a swapped or repeated argument would
    // show.
    for (std::uint32_t k = 0; k < n; ++k) args.push_back(integer(f, 5 + k));
    f.set_terminator(ir::Terminator::RevertWith{"E", args});
    m.add(std::move(f));
    Generated g = generate(m.module);
    std::string signature = "E(uint256,uint256";
    for (std::uint32_t k = 2; k < n; ++k) signature += ",uint256";
    // Four arguments would reach the value words at 0x80: the data goes past the last value.
    const std::uint32_t base = n == 2 ? 0 : 0x80 + 32 * n;
    Bytecode expected;
    // The selector is shifted to the top of its word so that its four bytes come first in memory.
    // Two arguments take 4 + 64 = 68 bytes and fit below 0x80. Four take 132, more than the 128
    // available, so the data starts at 0x80 + 32·4 = 0x100.
    expected.push_bytes(bytes_of(selector_of(signature + ")"))).push(0xE0).op(SHL);
    base == 0 ? expected.push0() : expected.push(base);
    expected.op(MSTORE);
    // The arguments must be stored after the selector: its MSTORE writes 32 bytes from `base`, and
    // would overwrite the first 28 bytes of an argument already standing at `base + 4`.
    for (std::uint32_t k = 0; k < n; ++k) expected.push(5 + k).push(base + 4 + 32 * k).op(MSTORE);
    expected.push(4 + 32 * n);
    base == 0 ? expected.push0() : expected.push(base);
    expected.op(REVERT);
    EXPECT_EQ(g.body(), expected.bytes()) << disassemble(g.body());
  }
}

TEST(Codegen, UndeclaredErrorRevertsEmpty) {
  ModuleFixture m;
  auto f = m.function("f");
  f.set_terminator(ir::Terminator::RevertWith{"Nope", {integer(f, 1)}});
  m.add(std::move(f));
  // Without a declaration there is no signature to hash, so the argument is dropped and the revert
  // carries no data.
  EXPECT_EQ(generate(m.module).body(), Bytecode().push0().push0().op(REVERT).bytes());
}

// Block 1 of `foo` and the function `foo_b1` would share the text `fn_foo_b1` if labels were
// joined from names alone; the position after `@` keeps them apart. A shared label would not stop
// assembly, because a redefined label takes the later offset, and `foo` would jump into the other
// function.
TEST(Codegen, LabelsOfFunctionsWithLookalikeNamesNeverCollide) {
  ModuleFixture m;
  auto foo = m.function("foo");
  ir::BlockId next = foo.create_block(span_at(2));
  foo.set_terminator(ir::Terminator::Jump{next, {}});
  foo.switch_to(next);
  foo.set_terminator(ir::Terminator::Return{});
  m.add(std::move(foo));
  m.add(m.function("foo_b1"));
  Generated g = generate(m.module);
  std::vector<std::string> names;
  for (const auto& [name, offset] : g.runtime.labels) names.push_back(name);
  std::sort(names.begin(), names.end());
  // Sorting puts equal names side by side, so finding no equal neighbours means there are no
  // duplicates.
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
  // foo's entry block jumps to its own second block.
  const Bytecode jump = Bytecode().push_offset(g.offset_of("fn_foo@0_b1")).op(JUMP);
  EXPECT_TRUE(contains(g.code_after("fn_foo@0_b0"), jump.bytes()));
  EXPECT_NE(g.offset_of("fn_foo@0_b1"), g.offset_of("fn_foo_b1@1_b0"));
}

TEST(Codegen, BlockArgumentsAreAllReadBeforeAnyIsWritten) {
  ModuleFixture m;
  auto f = m.function("f");
  ir::BlockId loop = f.create_block(span_at(2));
  ir::Value x = f.add_block_param(loop, Ty::amount(), types::PrivacyDomain::Plaintext, span_at(3));
  ir::Value y = f.add_block_param(loop, Ty::amount(), types::PrivacyDomain::Plaintext, span_at(4));
  f.set_terminator(ir::Terminator::Jump{loop, {integer(f, 1), integer(f, 2)}});
  f.switch_to(loop);
  // With x = 1 and y = 2 the block must continue with x = 2 and y = 1. Storing x before reading it
  // would give 2 and 2.
  f.set_terminator(ir::Terminator::Jump{loop, {y, x}});  // swap
  m.add(std::move(f));
  Generated g = generate(m.module);
  const Bytecode swap =
      Bytecode().load(y.index).load(x.index).store(y.index).store(x.index).push_offset(g.offset_of("fn_f@0_b1")).op(
          JUMP);
  EXPECT_EQ(g.code_after("fn_f@0_b1"), swap.bytes()) << disassemble(g.code_after("fn_f@0_b1"));
}

TEST(Codegen, InitializerAndReentrancyFlags) {
  struct Case {
    std::string name;
    ir::FunctionKind kind;
    std::string annotation;
    bool initializer;
    bool non_reentrant;
  };
  // An action is an initializer by its name or by its annotation. A view is not, even with both.
  const Case cases[] = {
      {"initialize", ir::FunctionKind::Action, "", true, false},
      {"setup", ir::FunctionKind::Action, "initializer", true, false},
      {"initialize", ir::FunctionKind::View, "initializer", false, false},
      {"guarded", ir::FunctionKind::Action, "non_reentrant", false, true},
  };
  // The flag's slot is the hash of a text that ends in the contract's name, far from the small
  // numbers given to declared fields.
  const Hash256 slot = keccak256("zerlinth.proxy.initializer.C");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " " + c.annotation);
    ModuleFixture m;
    auto f = m.function(c.name, c.kind);
    if (!c.annotation.empty()) f.function().annotations.push_back(ir::IrAnnotation::Named{c.annotation});
    // A revert with an undeclared error is bare, which keeps the expected body short and shows the
    // lock on a path that does not return.
    if (c.non_reentrant) f.set_terminator(ir::Terminator::RevertWith{"Undeclared", {}});
    m.add(std::move(f));
    Generated g = generate(m.module);
    const std::string tag = c.name + "@0";
    Bytecode expected;
    if (c.initializer) {
      // A zero flag jumps over the revert; a flag already set falls into it, so a second call
      // fails.
      expected.push_bytes({slot.begin(), slot.end()}).op(SLOAD).op(ISZERO);
      expected.push_offset(g.offset_of("__init_ok_" + tag + "__")).op(JUMPI).push0().push0().op(REVERT).op(JUMPDEST);
      // The flag is set before the body runs, so a call that comes back into the function in the
      // middle of the body finds it set.
      expected.push(1).push_bytes({slot.begin(), slot.end()}).op(SSTORE);
    }
    if (c.non_reentrant) {
      // The lock works like the initializer flag but has the fixed slot 0xFFFFFFFF, the one after
      // the deployer's.
      expected.push(0xFFFFFFFF).op(SLOAD).op(ISZERO).push_offset(g.offset_of("__nr_ok_" + tag + "__")).op(JUMPI);
      expected.push0().push0().op(REVERT).op(JUMPDEST).push(1).push(0xFFFFFFFF).op(SSTORE);
      // A revert leaves the lock to the EVM's rollback: no release before it.
      expected.push0().push0().op(REVERT);
    } else {
      expected.stop();
    }
    EXPECT_EQ(g.body(tag), expected.bytes()) << disassemble(g.body(tag));
  }
}

TEST(Codegen, FunctionLevelRefusalsAndWarnings) {
  struct Case {
    std::string name;
    std::function<void(ir::FunctionBuilder&)> build;
    std::vector<std::uint32_t> codes;
    bool stubbed;
  };
  // The last member tells whether the body is given up. A type that cannot be laid out replaces it
  // with a stub, while the other two cases add a diagnostic and are not checked for one.
  const Case cases[] = {
      {"struct parameter left unknown", [](ir::FunctionBuilder& f) { f.add_param("s", Ty::unknown(), span_at(1)); },
       {505}, true},
      {"unknown result", [](ir::FunctionBuilder& f) { f.function().ret = Ty::unknown(); }, {505}, true},
      {"only caller", [](ir::FunctionBuilder& f) { f.function().guards.push_back(ir::IrGuard::Caller{}); }, {508},
       false},
      {"vdf locked",
       [](ir::FunctionBuilder& f) {
         f.function().qualifiers.push_back({ir::QualifierKind::DelayLocked, {}});
       },
       {517}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModuleFixture m;
    auto f = m.function("f");
    c.build(f);
    m.add(std::move(f));
    Generated g = generate(m.module);
    EXPECT_EQ(g.codes(), c.codes);
    ASSERT_FALSE(g.diagnostics.empty());
    // The diagnostic points at the function itself, not at the parameter, which was given location
    // 1.
    EXPECT_EQ(g.diagnostics[0].span, span_at(100));
    if (c.stubbed) {
      // The stubbed function keeps its place but does nothing except jump to the shared revert, so
      // a call to it fails instead of running partial code.
      EXPECT_EQ(g.body(), Bytecode().push_offset(g.revert()).op(JUMP).bytes());
    }
  }
}

TEST(Codegen, EventAndFieldChecks) {
  ModuleFixture m;
  // An EVM log has at most four topics and the event's signature hash takes one, so three
  // arguments can be indexed and this event asks for four.
  m.module.events.push_back(
      {"Wide", std::vector<ir::IrEventArg>(4, ir::IrEventArg{"a", Ty::amount(), true}), span_at(5)});
  // A map of maps is laid out like Solidity's, so it is no longer reported.
  m.field("nested", Ty::map(Ty::address(), Ty::map(Ty::address(), Ty::amount())));
  Generated g = generate(m.module);
  EXPECT_EQ(g.codes(), (std::vector<std::uint32_t>{512}));
  EXPECT_EQ(g.diagnostics[0].span, span_at(5));
}

TEST(Codegen, RuntimeSizeLimits) {
  struct Case {
    std::uint32_t size;
    std::vector<std::uint32_t> codes;
  };
  // Both bounds are inclusive: 20480 bytes give no diagnostic and 24576, the limit passed in,
  // still gives just 504. One byte more adds 507, which comes before 504.
  const Case cases[] = {{20480, {}}, {20481, {504}}, {24576, {504}}, {24577, {507, 504}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    std::vector<std::uint32_t> codes;
    for (const diag::Diagnostic& d : check_runtime_size(c.size, 24576, {})) codes.push_back(d.code.value);
    EXPECT_EQ(codes, c.codes);
  }
}

TEST(Codegen, JumpDestinationsPastThe16BitRangeAreReportedOnce) {
  // A chain of blocks, each a JUMPDEST and a jump to the next (five bytes), runs well past
  // offset 65535; every block label from there on is out of reach.
  ModuleFixture m;
  auto f = m.function("f");
  // 14000 blocks of five bytes make about 70000 bytes, comfortably past 65535.
  constexpr std::uint32_t kBlocks = 14000;
  for (std::uint32_t i = 1; i < kBlocks; ++i) {
    ir::BlockId next = f.create_block(span_at(2));
    f.set_terminator(ir::Terminator::Jump{next, {}});
    f.switch_to(next);
  }
  m.add(std::move(f));
  EvmArtifact artifact = codegen_evm(m.module, EvmConfig{});
  // The pointers refer into `artifact.diagnostics`, so the artifact must outlive them and stay
  // unchanged.
  std::vector<const diag::Diagnostic*> far;
  for (const diag::Diagnostic& d : artifact.diagnostics) {
    if (d.code.value == 527) far.push_back(&d);
  }
  ASSERT_EQ(far.size(), 1u);
  EXPECT_TRUE(far[0]->is_error());
  std::size_t beyond = 0;
  std::string first;
  for (const auto& [name, offset] : artifact.runtime_labels) {
    // Offset 0xFFFF itself still fits a two-byte push, so counting starts one past it.
    if (offset <= 0xFFFF) continue;
    if (beyond++ == 0) first = name;
  }
  ASSERT_GT(beyond, 1u);
  // The message names the first unreachable label in the order of `runtime_labels` and counts the
  // others, hence `beyond - 1`.
  EXPECT_EQ(far[0]->message, "jump destination `" + first + "` and " + std::to_string(beyond - 1) +
                                 " more lie beyond offset 65535, which the 16-bit jump targets of this release "
                                 "cannot reach. Refusing to ship code whose jumps land elsewhere. Split the contract "
                                 "or lower `max_runtime_size` back to the EIP-170 limit.");
}

TEST(Codegen, SelectorCollisionsNameTheFirstHolder) {
  // A `std::map` is walked in name order, so `a` becomes the holder although `c` is written first.
  // `d` is then reported against `a`, not against `c`, and `b` shares its selector with no one.
  const std::map<std::string, Selector> selectors{
      {"c", {1, 2, 3, 4}}, {"a", {1, 2, 3, 4}}, {"b", {9, 9, 9, 9}}, {"d", {1, 2, 3, 4}}};
  std::vector<std::string> messages;
  for (const diag::Diagnostic& d : check_selector_collisions(selectors, {})) messages.push_back(d.message);
  EXPECT_EQ(messages, (std::vector<std::string>{"function selector collision between `a` and `c`",
                                                "function selector collision between `a` and `d`"}));
}

// Assembles the constructor alone, without the runtime behind it, so the code ends with the revert
// stub. The tests below compare just a beginning or a part of it and do not depend on the argument
// given here.
std::vector<std::uint8_t> constructor_of(const ir::IrModule& module, const EvmConfig& config = {}) {
  Codegen codegen(module, config);
  return assemble(codegen.emit_constructor(12)).bytes;
}

TEST(Codegen, ConstructorChecksThePrecompilesItNeedsInAscendingOrder) {
  ModuleFixture m;
  auto f = m.function("f");
  // The proof check is used before the addition, while the expected code names the addition's
  // precompile first: the order does not follow use in the function.
  value(f, ir::Opcode::ZkVerify, {integer(f, 1), integer(f, 2), integer(f, 3)});
  value(f, ir::Opcode::FheAdd, {integer(f, 1), integer(f, 2)});
  m.add(std::move(f));
  const PrecompileAddresses p = PrecompileAddresses::mock_chain();
  std::vector<std::uint8_t> code = constructor_of(m.module);
  Bytecode expected = Bytecode().push(1).op(POP);
  // The stub's offset is the last four bytes of the constructor.
  const std::uint32_t revert = static_cast<std::uint32_t>(code.size()) - 4;
  for (const Address& a : {*p.of(ir::Opcode::FheAdd), *p.of(ir::Opcode::ZkVerify)}) {
    expected.push_bytes(bytes_of(a)).op(EXTCODESIZE).op(ISZERO).op(ISZERO).push_offset(revert).op(JUMPI);
  }
  expected.op(CALLER).push(0xFFFFFFFE).op(SSTORE);
  EXPECT_EQ(std::vector<std::uint8_t>(code.begin(), code.begin() + expected.size()), expected.bytes())
      << disassemble(code);
}

TEST(Codegen, ConstructorStoresInitialValuesEncryptingCiphertextFields) {
  ModuleFixture m;
  // Fields take storage slots in the order declared: `limit` 0, `secret` 1 and `lock` 2.
  m.field("limit", Ty::amount(), ir::IrConstant::integer(1000));
  m.field("secret", Ty::ciphertext(Ty::amount()), ir::IrConstant::integer(5));
  m.field("lock", Ty::duration(), ir::IrConstant::Duration{2, DurationUnit::Hours});
  std::vector<std::uint8_t> code = constructor_of(m.module);
  const std::uint32_t revert = static_cast<std::uint32_t>(code.size()) - 4;
  const Address trivial = *PrecompileAddresses::mock_chain().of(ir::Opcode::FheEncryptTrivial);
  Bytecode expected = Bytecode().push(1).op(POP);
  // The constructor encrypts, so it checks the encryption precompile in any privacy mode.
  expected.push_bytes(bytes_of(trivial)).op(EXTCODESIZE).op(ISZERO).op(ISZERO).push_offset(revert).op(JUMPI);
  expected.op(CALLER).push(0xFFFFFFFE).op(SSTORE);
  expected.push(1000).push(0).op(SSTORE);
  // MSTORE puts the four selector bytes at the end of the word at 0x40, that is at 0x5C to 0x5F,
  // directly in front of the argument at 0x60. The call data therefore starts at 0x5C and is 0x24
  // (36) bytes long.
  expected.push_bytes(bytes_of(precompile_selector("FheEncryptTrivial"))).push(0x40).op(MSTORE);
  expected.push(5).push(0x60).op(MSTORE).push(0x20).push(0x80).push(0x24).push(0x5C).push_bytes(bytes_of(trivial));
  expected.push(0xFFFFFFFF).op(STATICCALL).op(ISZERO).push_offset(revert).op(JUMPI);
  // The result must be exactly one word. A call to an address without code succeeds and returns
  // nothing, and without this test the word read from 0x80 would not be a ciphertext the call
  // produced.
  expected.op(RETURNDATASIZE).push(0x20).op(EQ).op(ISZERO).push_offset(revert).op(JUMPI).push(0x80).op(MLOAD);
  expected.push(1).op(SSTORE);
  // Durations are stored in seconds: 2 hours are 7200.
  expected.push(7200).push(2).op(SSTORE);
  EXPECT_EQ(std::vector<std::uint8_t>(code.begin(), code.begin() + expected.size()), expected.bytes())
      << disassemble(code);
}

TEST(Codegen, ConstructorGivesTheSupplyToTheDeployer) {
  for (bool confidential : {false, true}) {
    SCOPED_TRACE(confidential);
    ModuleFixture m;
    // `total` takes slot 0, which makes 1 the slot of `balances` used in the hash below.
    m.field("total", Ty::amount());
    m.field("balances", Ty::map(Ty::address(), Ty::amount()));
    if (confidential) m.module.privacy_mode = Visibility::Confidential;
    m.module.metadata.insert_or_assign(
        "supply", ir::IrMetadataValue::Allocation{1000, ir::IrPrincipal{ir::IrPrincipal::Builtin{"deployer"}, {}}});
    std::vector<std::uint8_t> code = constructor_of(m.module);
    // The deployer is read back from the slot the constructor wrote earlier, so that store has to
    // come first. The balance's slot is the hash of the 64 bytes holding key and map slot, the
    // layout Solidity uses.
    Bytecode entry = Bytecode().push(0xFFFFFFFE).op(SLOAD).push0().op(MSTORE).push(1).push(0x20).op(MSTORE);
    entry.push(0x40).push0().op(KECCAK256);
    if (confidential) {
      // The computed slot stays on the stack while the amount is encrypted. The comparison stops
      // at the amount, as the call sequence itself is covered by the previous test.
      entry.push_bytes(bytes_of(precompile_selector("FheEncryptTrivial"))).push(0x40).op(MSTORE).push(1000);
    } else {
      // SWAP1 brings the slot back above the amount, the order SSTORE expects.
      entry.push(1000).op(SWAP1).op(SSTORE);
    }
    EXPECT_TRUE(contains(code, entry.bytes())) << disassemble(code);
  }
}

TEST(Codegen, TheRuntimeStartReferenceIsPatchedToTheConstructorLength) {
  ModuleFixture m;
  // 0x61 0x00 0x00 inside an initial value must stay as it is.
  m.field("x", Ty::amount(), ir::IrConstant::integer(0x610000));
  EvmArtifact artifact = codegen_evm(m.module, EvmConfig{});
  const std::size_t constructor = artifact.bytecode.size() - artifact.runtime.size();
  EXPECT_TRUE(contains(artifact.bytecode, Bytecode().push(0x610000).push(0).op(SSTORE).bytes()));
  EXPECT_TRUE(contains(artifact.bytecode, Bytecode()
                                              .push(static_cast<std::uint32_t>(artifact.runtime.size()))
                                              .push_offset(static_cast<std::uint32_t>(constructor))
                                              .push0()
                                              .op(CODECOPY)
                                              .bytes()));
  // PUSH1 0x01, POP: the start of the constructor is untouched by the patching.
  EXPECT_EQ(std::vector<std::uint8_t>(artifact.bytecode.begin(), artifact.bytecode.begin() + 3),
            (std::vector<std::uint8_t>{0x60, 0x01, 0x50}));
  EXPECT_TRUE(artifact.diagnostics.empty());
  EXPECT_FALSE(artifact.runtime_labels.empty());
}

}  // namespace
}  // namespace zerlinth::evm
