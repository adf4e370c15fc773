/*
 * Checks the ABI side of code generation against fixed expectations: function selectors, event and
 * error signatures, the mapping of IR types to ABI type names, and the JSON interface text. The
 * tests build small IR modules by hand and pass them to functions such as `compute_selectors` and
 * `emit_abi`; no bytecode is generated. The token and the vault module feed both the golden-file
 * comparisons and some direct checks, so a change to either shifts the golden text and, for the
 * token, the entry indexes a test names. Golden files are read from the test data directory, or
 * rewritten when an environment variable is set.
 */
#include "evm/abi.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "module_fixture.h"
#include "support/keccak.h"

namespace zerlinth::evm {
namespace {

namespace fs = std::filesystem;
using ir::FunctionKind;
using testing::function;
using testing::hex;
using types::Ty;

// Key order is part of the format, so documents are compared as ordered JSON.
using Json = nlohmann::ordered_json;

// The last member, the source location, stays empty because nothing here reads a diagnostic.
ir::IrEvent event(std::string name, std::vector<ir::IrEventArg> args) {
  return ir::IrEvent{std::move(name), std::move(args), {}};
}

// An ERC-20-like token: five entry points, an on-destroy handler and a test action (neither
// callable), and the two standard events.
ir::IrModule token_module() {
  ir::IrModule module;
  module.name = "Coin";
  // The order matters to later tests: the five callable functions come first and `mints` last, so
  // with test actions included `mints` is entry 5 and the first event entry 6.
  module.functions = {
      function("transfer", FunctionKind::Action, {{"to", Ty::address()}, {"amount", Ty::amount()}}),
      function("approve", FunctionKind::Action, {{"spender", Ty::address()}, {"amount", Ty::amount()}}),
      function("transferFrom", FunctionKind::Action,
               {{"from", Ty::address()}, {"to", Ty::address()}, {"amount", Ty::amount()}}),
      function("balanceOf", FunctionKind::View, {{"owner", Ty::address()}}, Ty::amount()),
      function("totalSupply", FunctionKind::View, {}, Ty::amount()),
      function("on_destroy", FunctionKind::OnDestroy),
      function("mints", FunctionKind::TestAction),
  };
  module.events = {
      event("Transfer", {{"from", Ty::address(), true}, {"to", Ty::address(), true}, {"value", Ty::amount(), false}}),
      event("Approval",
            {{"owner", Ty::address(), true}, {"spender", Ty::address(), true}, {"value", Ty::amount(), false}}),
  };
  return module;
}

// A vault with a custom error with arguments, an event with indexed arguments and a reveal
// whose result type comes from the block that returns a value.
ir::IrModule vault_module() {
  ir::IrModule module;
  module.name = "Vault";
  ir::IrFunction reveal = function("reveal_balance", FunctionKind::Reveal, {{"who", Ty::address()}});
  // The entry block ends in a branch, so it offers no returned value and the output type has to be
  // found in one of the blocks added below.
  reveal.blocks[0].terminator = ir::Terminator::Branch{};
  // Neither a value without a recorded type nor a unit value gives the output.
  testing::add_block(reveal, ir::Terminator::Return{ir::Value{99}});
  testing::add_block(reveal, ir::Terminator::Return{testing::typed_value(reveal, Ty::unit())});
  // This third return is the first whose value has a recorded type other than unit, so it is the
  // one that decides the output.
  testing::add_block(reveal, ir::Terminator::Return{testing::typed_value(reveal, Ty::amount())});
  // `touch` states a unit result while `deposit` states none, so the golden text covers both ways
  // of returning nothing. `history` covers a list result and `deposit` an encrypted parameter.
  module.functions = {
      function("deposit", FunctionKind::Action, {{"amount", Ty::ciphertext(Ty::amount())}}),
      function("is_open", FunctionKind::View, {}, Ty::boolean()),
      std::move(reveal),
      function("history", FunctionKind::View, {{"of", Ty::address()}}, Ty::list(Ty::time())),
      function("touch", FunctionKind::Action, {}, Ty::unit()),
  };
  module.events = {
      event("Deposited", {{"who", Ty::address(), true}, {"amount", Ty::amount(), false}, {"at", Ty::time(), true}}),
  };
  // Error fields are bare types without names, unlike event arguments. `Closed` covers an error
  // with no arguments.
  module.errors = {
      ir::IrError{"InsufficientBalance", {Ty::amount(), Ty::address()}, {}},
      ir::IrError{"Closed", {}, {}},
  };
  return module;
}

// Compares `text` with testdata/NAME.abi.json; ZERLINTH_UPDATE_GOLDEN=1 rewrites the file.
void expect_golden(const std::string& text, const std::string& name) {
  const fs::path path = fs::path(ZERLINTH_TESTDATA_DIR) / "evm" / "testdata" / (name + ".abi.json");
  // Parsing comes first, so malformed text throws here, before update mode could write it to the
  // golden file.
  const Json actual = Json::parse(text);
  // Being set is enough: the value is not looked at, so `0` rewrites the file too. Nothing is
  // compared in this mode, and the test passes whatever the text says.
  if (std::getenv("ZERLINTH_UPDATE_GOLDEN") != nullptr) {
    std::ofstream(path) << actual.dump(2) << "\n";
    return;
  }
  std::ifstream in(path);
  // A fatal assertion leaves just this helper, which is why the helper returns void; it is the
  // last step of each test that calls it.
  ASSERT_TRUE(in) << "missing " << path << "; run with ZERLINTH_UPDATE_GOLDEN=1";
  std::stringstream expected;
  expected << in.rdbuf();
  // Both sides are parsed, so the indentation of the golden file does not count, while a changed
  // key order does.
  EXPECT_EQ(actual, Json::parse(expected.str())) << text;
}

// The expected values are the published ones, so the signature text and the hash are checked
// against something outside this program. A selector is the first four bytes of the Keccak-256
// hash of the signature.
TEST(Selectors, PublishedErcSelectorsAndTopics) {
  struct Case {
    const char* signature;
    const char* selector;
  };
  const Case cases[] = {
      // ERC-20
      {"transfer(address,uint256)", "a9059cbb"},
      {"approve(address,uint256)", "095ea7b3"},
      {"transferFrom(address,address,uint256)", "23b872dd"},
      {"balanceOf(address)", "70a08231"},
      {"totalSupply()", "18160ddd"},
      {"allowance(address,address)", "dd62ed3e"},
      // ERC-721
      {"ownerOf(uint256)", "6352211e"},
      {"safeTransferFrom(address,address,uint256)", "42842e0e"},
      {"safeTransferFrom(address,address,uint256,bytes)", "b88d4fde"},
      {"getApproved(uint256)", "081812fc"},
      {"setApprovalForAll(address,bool)", "a22cb465"},
      {"isApprovedForAll(address,address)", "e985e9c5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signature);
    EXPECT_EQ(hex(selector_of(c.signature)), c.selector);
  }
  // The same arguments serve both events although `Approval` names its own differently: names and
  // `indexed` flags stay out of the canonical signature, which for the first event is
  // `Transfer(address,address,uint256)`.
  const std::vector<ir::IrEventArg> args = {
      {"from", Ty::address(), true}, {"to", Ty::address(), true}, {"value", Ty::amount(), false}};
  // An event topic is the whole 32-byte hash, not its first four bytes.
  EXPECT_EQ(hex(keccak256(event_canonical_signature("Transfer", args))),
            "ddf252ad1be2c89b69c2b068fc378daa952ba7f163c4a11628f55a4df523b3ef");
  EXPECT_EQ(hex(keccak256(event_canonical_signature("Approval", args))),
            "8c5be1e5ebec7d5bd14f71427d1e84f3dd0314c0f7b2291e5b200ac8c7c3b925");
}

// Each row joins name, signature and selector, so one comparison covers content, order and the
// absence of `on_destroy` and `mints`.
TEST(Selectors, CallableKindsInModuleOrder) {
  const ir::IrModule module = token_module();
  const std::vector<FunctionSelector> selectors = compute_selectors(module, false);
  std::vector<std::string> rows;
  for (const FunctionSelector& s : selectors) rows.push_back(s.name + " " + s.signature + " " + hex(s.selector));
  EXPECT_EQ(rows, (std::vector<std::string>{
                      "transfer transfer(address,uint256) a9059cbb",
                      "approve approve(address,uint256) 095ea7b3",
                      "transferFrom transferFrom(address,address,uint256) 23b872dd",
                      "balanceOf balanceOf(address) 70a08231",
                      "totalSupply totalSupply() 18160ddd",
                  }));

  // Five callable functions plus `mints` give six; `on_destroy` stays out even now.
  const std::vector<FunctionSelector> with_tests = compute_selectors(module, true);
  ASSERT_EQ(with_tests.size(), 6u);
  EXPECT_EQ(with_tests.back().signature, "mints()");
}

TEST(Selectors, KindsWithAndWithoutSelector) {
  // Kinds are named by number, so the test also pins the numbering of the enum: inserting a kind
  // in the middle would move the others and fail here.
  const auto kind = [](std::uint8_t n) { return static_cast<FunctionKind>(n); };
  for (std::uint8_t n : {0, 1, 2, 5}) {
    EXPECT_TRUE(has_selector(kind(n), false)) << int(n);
  }
  for (std::uint8_t n : {3, 4, 6, 7}) {
    EXPECT_FALSE(has_selector(kind(n), false)) << int(n);
  }
  // The second argument lets test actions in, but does not open the door to `OnDestroy`.
  EXPECT_TRUE(has_selector(FunctionKind::TestAction, true));
  EXPECT_FALSE(has_selector(FunctionKind::OnDestroy, true));
}

TEST(AbiTypes, TypeMapping) {
  struct Case {
    Ty ty;
    const char* abi;
  };
  // Lists append `[]` to the element's text, once per level, so a list of lists of addresses gives
  // `address[][]`. A ciphertext is a 32-byte handle type whatever it encrypts, unit gives an empty
  // text, and types without an ABI form of their own, such as maps, fall back to `bytes`.
  const Case cases[] = {
      {Ty::amount(), "uint256"},
      {Ty::time(), "uint256"},
      {Ty::duration(), "uint256"},
      {Ty::hash(), "bytes32"},
      {Ty::ciphertext(Ty::boolean()), "bytes32"},
      {Ty::text(), "string"},
      {Ty::address(), "address"},
      {Ty::boolean(), "bool"},
      {Ty::Choice{types::ChoiceTypeId{2}}, "uint8"},
      {Ty::list(Ty::list(Ty::address())), "address[][]"},
      {Ty::unit(), ""},
      {Ty::pq_key(), "bytes"},
      {Ty::map(Ty::address(), Ty::amount()), "bytes"},
      {Ty::unknown(), "bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.abi);
    EXPECT_EQ(abi_type_of(c.ty), c.abi);
  }
  EXPECT_EQ(error_canonical_signature("InsufficientBalance", {Ty::amount(), Ty::address()}),
            "InsufficientBalance(uint256,address)");
  // No parameters still leave the parentheses, which are part of the hashed text.
  EXPECT_EQ(canonical_signature("f", {}), "f()");
}

// `render_ty` is a different rendering from `abi_type_of` and the two must not be swapped: a time
// is `_` here but `uint256` there, and a list puts brackets around its element instead of after
// it.
TEST(AbiTypes, NestedLayoutTexts) {
  struct Case {
    Ty ty;
    const char* text;
  };
  const Case cases[] = {
      {Ty::amount(), "uint256"},
      {Ty::time(), "_"},
      {Ty::duration(), "_"},
      {Ty::Choice{types::ChoiceTypeId{0}}, "_"},
      {Ty::Struct{types::StructId{1}}, "struct"},
      {Ty::ciphertext(Ty::boolean()), "ciphertext<bool>"},
      {Ty::list(Ty::pq_key()), "[pq_key]"},
      {Ty::map(Ty::text(), Ty::bytes()), "map<string, bytes>"},
      {Ty::unit(), "()"},
      {Ty::unknown(), "_"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(render_ty(c.ty), c.text);
  }
}

TEST(AbiJson, TokenGolden) { expect_golden(emit_abi(token_module(), false), "token"); }

TEST(AbiJson, ErrorsEventsAndRevealGolden) { expect_golden(emit_abi(vault_module(), false), "vault"); }

// One line without whitespace, keys in the stated order: the compact dump of the parsed
// document gives back the same text.
TEST(AbiJson, CompactTextInStatedKeyOrder) {
  for (const ir::IrModule& module : {token_module(), vault_module()}) {
    const std::string text = emit_abi(module, false);
    EXPECT_EQ(Json::parse(text).dump(), text);
  }
  // A module with nothing in it still gives a valid JSON document, an empty array.
  EXPECT_EQ(emit_abi(ir::IrModule{}, false), "[]");
}

TEST(AbiJson, TestActionsOnlyWithIncludeTests) {
  const Json without = Json::parse(emit_abi(token_module(), false));
  const Json with = Json::parse(emit_abi(token_module(), true));
  // The size is asserted before the entries are read, because indexing a const JSON array past its
  // end is undefined.
  ASSERT_EQ(with.size(), without.size() + 1);
  // Functions are written before events, so the extra entry takes index 5 and pushes `Transfer` to
  // 6.
  EXPECT_EQ(with[5]["name"], "mints");
  EXPECT_EQ(with[5]["stateMutability"], "nonpayable");
  EXPECT_EQ(with[6]["type"], "event");
}

// What callers rely on beyond the IR types: payable only for an action marked so, views and
// reveals `view`, a decrypting reveal announced with its plaintext type, and the narrower
// types synthesis names (`bytes4`, `uint8`) in the entry and in the selector.
TEST(AbiJson, MutabilityAndStandardTypes) {
  ir::IrModule module;
  ir::IrFunction deposit = function("deposit", FunctionKind::Action, {});
  deposit.payable = true;
  // The declared result is encrypted, which `abi_type_of` alone would turn into `bytes32`; the
  // entry must show the `uint256` a caller gets after decryption.
  ir::IrFunction total = function("total", FunctionKind::Reveal, {}, Ty::ciphertext(Ty::amount()));
  ir::IrFunction supports = function("supportsInterface", FunctionKind::View, {{"interfaceId", Ty::hash()}}, Ty::boolean());
  // The IR type stays `hash`, which maps to `bytes32`; this override, one text per parameter,
  // replaces the ABI name.
  supports.abi_param_types = {"bytes4"};
  ir::IrFunction decimals = function("decimals", FunctionKind::View, {}, Ty::amount());
  decimals.abi_ret_type = "uint8";
  module.functions = {deposit, function("withdraw", FunctionKind::Action, {}), total, supports, decimals};
  const Json abi = Json::parse(emit_abi(module, false));
  ASSERT_EQ(abi.size(), 5u);
  EXPECT_EQ(abi[0]["stateMutability"], "payable");
  EXPECT_EQ(abi[1]["stateMutability"], "nonpayable");
  EXPECT_EQ(abi[2]["stateMutability"], "view");
  EXPECT_EQ(abi[2]["outputs"][0]["type"], "uint256");
  EXPECT_EQ(abi[3]["inputs"][0]["type"], "bytes4");
  EXPECT_EQ(abi[4]["outputs"][0]["type"], "uint8");
  const std::vector<FunctionSelector> selectors = compute_selectors(module, false);
  ASSERT_EQ(selectors.size(), 5u);
  EXPECT_EQ(selectors[3].signature, "supportsInterface(bytes4)");
  // This is the published ERC-165 selector. It comes out right only if the override reaches the
  // signature as well as the JSON entry, since `supportsInterface(bytes32)` hashes to something
  // else.
  EXPECT_EQ(hex(selectors[3].selector), "01ffc9a7");
}

// A struct argument of an event or a custom error is a tuple, a list of them a tuple array:
// in the canonical signature and in the entry, where `indexed` follows the components.
TEST(AbiJson, EventAndErrorArgumentsOfStructAndListType) {
  ir::IrModule module;
  // The two types are made before the structs because `Order` has a field of type `Point`, which
  // stands after it in the list. Each id equals the struct's position there.
  const Ty order = Ty::Struct{types::StructId{0}};
  const Ty point = Ty::Struct{types::StructId{1}};
  module.structs = {
      ir::IrStruct{"Order",
                   {{"maker", Ty::address(), {}, false}, {"price", Ty::amount(), {}, false}, {"at", point, {}, false}},
                   {}, ir::StructTypeId{0}, order},
      ir::IrStruct{"Point", {{"x", Ty::amount(), {}, false}, {"note", Ty::text(), {}, false}}, {}, ir::StructTypeId{1}, point},
  };
  // One argument each for a struct, a list of structs and a list of a plain type, as the three are
  // written differently.
  module.events = {event("Placed", {{"o", order, true}, {"all", Ty::list(order), false}, {"xs", Ty::list(Ty::amount()), false}})};
  module.errors = {ir::IrError{"Refused", {order, Ty::list(Ty::list(point))}, {}}};
  // `Point` expands to `(uint256,string)` and `Order`, which contains it, to
  // `(address,uint256,(uint256,string))`. A list adds `[]` after the closing parenthesis.
  EXPECT_EQ(event_canonical_signature("Placed", module.events[0].args, module.structs),
            "Placed((address,uint256,(uint256,string)),(address,uint256,(uint256,string))[],uint256[])");
  EXPECT_EQ(error_canonical_signature("Refused", module.errors[0].fields, module.structs),
            "Refused((address,uint256,(uint256,string)),(uint256,string)[][])");
  const std::string text = emit_abi(module, false);
  const Json abi = Json::parse(text);
  EXPECT_EQ(abi.dump(), text);
  ASSERT_EQ(abi.size(), 2u);
  const Json& placed = abi[0]["inputs"];
  EXPECT_EQ(placed[0]["type"], "tuple");
  EXPECT_EQ(placed[0]["indexed"], true);
  EXPECT_EQ(placed[0]["components"][2]["type"], "tuple");
  // Nested components carry a name and a type but no `indexed` key, which belongs to the event
  // argument itself.
  EXPECT_EQ(placed[0]["components"][2]["components"][1], Json::parse(R"({"name":"note","type":"string"})"));
  EXPECT_EQ(placed[1]["type"], "tuple[]");
  EXPECT_EQ(placed[1]["indexed"], false);
  // A list of a plain type keeps its plain name and gets no components.
  EXPECT_EQ(placed[2], Json::parse(R"({"name":"xs","type":"uint256[]","indexed":false})"));
  const Json& refused = abi[1]["inputs"];
  // Error arguments have no names in the IR, so the entry makes them from the position: `p0`, then
  // `p1`.
  EXPECT_EQ(refused[0]["name"], "p0");
  EXPECT_EQ(refused[0]["components"][0], Json::parse(R"({"name":"maker","type":"address"})"));
  EXPECT_EQ(refused[1]["type"], "tuple[][]");
  // The components are those of the innermost element, the fields `x` and `note` of `Point`,
  // however many list levels surround it.
  EXPECT_EQ(refused[1]["components"].size(), 2u);
}

TEST(AbiJson, NamesAreEscaped) {
  ir::IrModule module;
  // The names hold a quote, a backslash and a line break, each of which would break the JSON text
  // if written as it is.
  module.functions = {function("say\"hi\\", FunctionKind::View, {{"line\nbreak", Ty::text()}}, Ty::text())};
  const std::string text = emit_abi(module, false);
  // The raw text is searched as well as parsed, to pin the exact escapes: `\"` for the quote and
  // `\\` for the backslash.
  EXPECT_NE(text.find(R"("name":"say\"hi\\")"), std::string::npos) << text;
  const Json parsed = Json::parse(text);
  EXPECT_EQ(parsed[0]["name"], "say\"hi\\");
  EXPECT_EQ(parsed[0]["inputs"][0]["name"], "line\nbreak");
}

}  // namespace
}  // namespace zerlinth::evm
