/*
 * Runs small source texts through the privacy analysis and compares the diagnostics it adds with
 * the expected ones. Most tests hand a table of marked sources to one runner, which strips the
 * marks, runs the stages, checks the codes of the earlier ones and then compares the analysis' own
 * findings, spans included. Source builders wrap a few statements or declarations in a module or
 * ceremony, so a case shows only what matters to it. Some tests skip the runner: one edits the
 * recorded types before the analysis, and another builds its syntax tree by hand.
 */
#include "privacy/analyzer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "privacy/analyze_source.h"
#include "support/annotated.h"

namespace zerlinth::privacy {
namespace {

using testing::analyze_source;
using testing::Analyzed;
using testing::codes_of;
using testing::describe;
using zerlinth::diag::DiagCode;
using zerlinth::diag::Diagnostic;
using zerlinth::diag::Severity;
using zerlinth::testing::Annotated;

// One expected finding of the analysis; its span is the next `[[ ]]` range of the source.
struct Expect {
  // The number alone does not identify a finding: 301 is an error for an assignment but a warning
  // for a reveal. Severity and message therefore go into the expected diagnostic as well.
  std::uint32_t code;
  Severity severity;
  std::string message;
  // An entry that leaves this out expects a diagnostic without help, because the empty optional is
  // copied into the expected `Diagnostic`.
  std::optional<std::string> help = std::nullopt;
};

const Expect kAssignLeak{301, Severity::Error,
                         "cannot assign an encrypted value to a plaintext target without a `reveal`",
                         "use `reveal` to authorize decryption, or change the target to `encrypted`"};
const Expect kPlainReveal{301, Severity::Warning,
                          "revealing a plaintext field has no effect; consider using `view` instead"};
const Expect kEncryptedView{302, Severity::Error, "view bodies must return plaintext; found encrypted value",
                            "use `reveal` instead of `view` when the value must be decrypted at read time"};
const Expect kRevertParams{
    302, Severity::Warning,
    "`revert_with` inside an encrypted branch should be parameter-free to minimize information leakage"};
const Expect kRevealNoRecipient{303, Severity::Error,
                                "reveal block form crossing the encrypted boundary must declare `to <principal>`",
                                "add `to owner`, `to caller`, `to parties`, or `to <address_expr>`"};
const Expect kEmitInBranch{303, Severity::Warning,
                           "emitting an event inside an encrypted branch signals branch traversal to observers"};
const Expect kProofPayload{304, Severity::Error,
                           "`proof_payload` is only available inside an action qualified with `verified_by(...)`"};
const Expect kTransferInBranch{
    304, Severity::Warning,
    "`transfer` inside an encrypted branch reveals the branch outcome via observable state change"};
const Expect kDestroyOutside{305, Severity::Error, "`destroy` may only be called inside an `on_destroy` block"};
const Expect kFreezeOutside{305, Severity::Error, "`freeze` may only be called inside an `on_destroy` block"};
// The number is part of the expected text, so each case using this holds exactly four
// `encrypted_when` statements, nested ones included.
const Expect kFourBranches{305, Severity::Warning,
                           "this action performs 4 encrypted comparisons; each leaks one bit of information"};
// Takes the place of `kRevertParams` when the parameter is encrypted: a case expects one or the
// other for a `revert_with`, not both.
const Expect kEncryptedRevert{
    306, Severity::Error, "encrypted value used as a `revert_with` parameter would leak plaintext after decryption",
    "use a parameter-free error variant, or compute the revert condition outside the encrypted branch"};
const Expect kPlainCondition{306, Severity::Warning,
                             "`encrypted_when` condition is already plaintext; use `if` instead"};
// Takes the place of `kEmitInBranch` when an argument is encrypted, so such an emit yields one
// error and no extra warning.
const Expect kEncryptedEmit{307, Severity::Error,
                            "emitting an encrypted value inside an `encrypted_when` branch would leak plaintext"};
const Expect kDisclosureNotBool{308, Severity::Error, "selective_disclosure body must evaluate to `bool`"};
// This is for a handler that exists but does not count as destroying. A ceremony with no handler
// gets an error with the same number, built in the ceremony test because its message contains the
// construct's name.
const Expect kResurrectable{
    309, Severity::Warning,
    "ceremony `on_destroy` does not call `destroy()` or `freeze()`; the ceremony may be resurrectable"};

// Declarations every module case can use; `{}` is replaced by the case's declarations.
constexpr std::string_view kModule = R"(module Probe {
  field a: amount
  field flag: bool
  field who: address
  field raw: bytes
  encrypted secret: amount
  encrypted eflag: bool
  field xs: [amount]
  field sealed_xs: [ciphertext<amount>]
  field book: map<address, ciphertext<amount>>
  field bids: priority_queue<amount, ciphertext<amount>, max>
  struct Order { qty: amount, sealed_qty: ciphertext<amount> }
  field order: Order
  event Paid(payer: address, value: amount)
  event Sealed(value: ciphertext<amount>)
  error Short(need: amount)
  error SealedShort(need: ciphertext<amount>)
  error Gone()
{}
}
)";

// Replaces the first `{}` of the template, so no declaration added to the template above the
// placeholder may contain an empty brace pair. An empty pair inside `decls` is harmless, since
// only one replacement is made.
std::string in_module(std::string_view decls) {
  std::string text(kModule);
  text.replace(text.find("{}"), 2, decls);
  return text;
}

// Statements end up in an unqualified action outside `on_destroy`, which is what the cases for
// `proof_payload`, `destroy` and `freeze` depend on. Several statements are separated by a newline
// within the argument.
std::string in_action(std::string_view statements) {
  return in_module("  action probe(p: amount) {\n    " + std::string(statements) + "\n  }");
}

// One row of a test table. A source without marks must have an empty `expected`, and the order of
// `expected` must follow both the marks in the text and the order in which the analysis reports.
// Two upstream codes are written as `E102; E201`.
struct Case {
  std::string_view name;
  std::string source;  // marked: one `[[ ]]` range per expected finding, in order
  std::vector<Expect> expected;
  std::string_view upstream = "";  // codes the earlier stages report for the same source
};

// Checks each row in turn. The `ASSERT_` macros return from this function, so a row with a wrong
// mark count or no checked result also ends the rows after it, while an `EXPECT_` failure lets
// them run.
void run_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Annotated src(c.source);
    // Must come before the loop below, which uses the same index for `expected` and for the marked
    // ranges.
    ASSERT_EQ(src.range_count(), c.expected.size()) << "one marked range per expected finding";
    Analyzed analyzed = analyze_source(src.text());
    // Without a checked file there are no findings to compare, so the earlier stages' diagnostics
    // are printed to show what stopped the run.
    ASSERT_TRUE(analyzed.checked) << describe(analyzed.upstream);
    // Earlier codes are compared too, so a typing mistake in a case's source cannot pass unnoticed
    // as "no findings".
    EXPECT_EQ(codes_of(analyzed.upstream), c.upstream) << describe(analyzed.upstream);
    std::vector<Diagnostic> expected;
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      const Expect& e = c.expected[i];
      // The i-th marked range becomes the span of the i-th expected finding; `range` gives
      // positions in the text with the marks removed, the same text that was analyzed.
      expected.push_back(Diagnostic{e.severity, DiagCode{e.code}, e.message, src.range(i), e.help});
    }
    // Comparing whole vectors makes an extra, missing or reordered finding fail, not just a wrong
    // one.
    EXPECT_EQ(analyzed.own(), expected) << describe(analyzed.own());
  }
}

// A plain `=` of a mismatched value is the checker's E201, which leaves the value `Unknown`;
// a compound assignment keeps the value's type, so it shows the target's domain.
TEST(PrivacyAnalysis, Assignments) {
  // The finding covers the whole assignment, and the target's domain decides. For `a = secret` the
  // checker reports E201 and the value becomes `Unknown`, so nothing is added; for `a += secret`
  // the value keeps its type and E301 joins the E201. A local of unknown type is not reported as a
  // target, but a field or element reached through it is.
  run_cases({
      {"mismatch already reported", in_action("a = secret"), {}, "E201"},
      {"encrypted into a plaintext field", in_action("[[a += secret]]"), {kAssignLeak}, "E201"},
      {"encrypted into an encrypted field", in_action("secret = secret + 1"), {}},
      {"plaintext into an encrypted field", in_action("secret = a"), {}},
      {"encrypted into a plaintext local", in_action("let x = 1\n    [[x -= secret]]"), {kAssignLeak}, "E201"},
      {"local of unknown type", in_action("let u = decode(raw)\n    u = secret"), {}},
      // A place the analysis cannot type is a plaintext place.
      {"field of a local of unknown type", in_action("let u = decode(raw)\n    [[u.inner = secret]]"), {kAssignLeak}},
      {"element of a local of unknown type", in_action("let u = decode(raw)\n    [[u[0] = secret]]"), {kAssignLeak}},
      {"field of a decoded literal", in_action("let d = decode(0x00)\n    [[d.f = secret]]"), {kAssignLeak}},
      {"plaintext struct field", in_action("[[order.qty += secret]]"), {kAssignLeak}, "E201"},
      {"encrypted struct field", in_action("order.sealed_qty += a"), {}},
      {"missing field of a plaintext value", in_action("[[who.inner = secret]]"), {kAssignLeak}, "E207"},
      {"plaintext list element", in_action("[[xs[0] *= secret]]"), {kAssignLeak}, "E201"},
      {"encrypted list element", in_action("sealed_xs[0] = secret"), {}},
      {"encrypted map value", in_action("book[who] += secret"), {}},
      {"encrypted priority queue value", in_action("bids[1] += secret"), {}},
      {"index of a non-collection is plaintext", in_action("[[raw[0] += secret]]"), {kAssignLeak}, "E202"},
  });
}

// An encrypted view body is marked at the body expression, while reveal findings cover the whole
// declaration. The recipient rule looks at the block's return type: `ciphertext<amount>` without
// `to` is an error, plain `amount` without `to` is accepted. A disclosure body of unknown type
// passes, so a mismatch that the checker reported as E201 is not reported twice.
TEST(PrivacyAnalysis, ViewsRevealsAndDisclosures) {
  run_cases({
      {"view returning a ciphertext field", in_module("  view peek returns ciphertext<amount> { [[secret]] }"),
       {kEncryptedView}},
      {"view returning plaintext", in_module("  view peek returns amount { a + 1 }"), {}},
      {"reveal of a plaintext field", in_module("  [[reveal a to owner]]"), {kPlainReveal}, "E304"},
      {"reveal of an encrypted field", in_module("  reveal secret to owner"), {}},
      {"encrypted reveal block without recipient", in_module("  [[reveal r returns ciphertext<amount> { secret }]]"),
       {kRevealNoRecipient}},
      {"encrypted reveal block with recipient", in_module("  reveal r returns ciphertext<amount> to caller { secret }"),
       {}},
      {"plaintext reveal block without recipient", in_module("  reveal r returns amount { a }"), {}},
      {"mismatched disclosure body already reported", in_module("  selective_disclosure sd(x: amount) using c { x }"),
       {}, "E201"},
      {"disclosure of a bool", in_module("  selective_disclosure sd(x: amount) using c { x > 18 }"), {}},
      {"disclosure of an unknown value", in_module("  selective_disclosure sd(x: bytes) using c { decode(x) }"), {}},
  });
}

// Pins the threshold between three and four branches and shows what is counted: statements in the
// body, in nested bodies and in `otherwise` blocks. The finding covers the whole action.
TEST(PrivacyAnalysis, EncryptedBranchCount) {
  // The trailing newline and indent let copies be joined directly into a sequence of statements.
  const std::string branch = "encrypted_when eflag { }\n    ";
  std::string three;
  // Three copies stay just under the threshold. Adding `branch` once more gives 3 + 1 = 4, and
  // splitting the same four over two actions gives no finding, since each action has its own
  // count.
  for (int i = 0; i < 3; ++i) three += branch;
  run_cases({
      {"three branches", in_action(three), {}},
      {"four branches", in_module("  [[action probe() {\n    " + three + branch + "\n  }]]"), {kFourBranches}},
      {"nested branches count",
       in_module("  [[action probe() {\n    encrypted_when eflag { encrypted_when eflag { } otherwise {\n"
                 "      encrypted_when eflag { encrypted_when eflag { } } } }\n  }]]"),
       {kFourBranches}},
      {"the count starts again in each action",
       in_module("  action one() {\n    " + three + "\n  }\n  action two() {\n    " + branch + "\n  }"), {}},
      {"plaintext condition", in_action("encrypted_when [[flag]] { }"), {kPlainCondition}},
      {"encrypted comparison", in_action("encrypted_when secret > 5 { }"), {}},
  });
}

// What is reported depends on being inside an encrypted branch and on the argument's domain. An
// emit gives a warning for `Paid(who, 5)` and only an error for `Sealed(secret)`; a revert gives
// nothing, a warning or an error for no, a plaintext or an encrypted parameter. A plain `if`
// within the branch does not end the encrypted context, `otherwise` belongs to it, and outside a
// branch the same statements pass.
TEST(PrivacyAnalysis, EffectsInsideEncryptedBranches) {
  run_cases({
      {"plaintext emit", in_action("encrypted_when eflag { [[emit Paid(who, 5)]] }"), {kEmitInBranch}},
      {"encrypted emit is only the error", in_action("encrypted_when eflag { [[emit Sealed(secret)]] }"),
       {kEncryptedEmit}},
      {"emit outside a branch", in_action("emit Sealed(secret)"), {}},
      {"emit under an if inside a branch", in_action("encrypted_when eflag { if flag { [[emit Paid(who, 1)]] } }"),
       {kEmitInBranch}},
      {"transfer in the body", in_action("encrypted_when eflag { [[transfer 5 to who]] }"), {kTransferInBranch}},
      {"transfer in otherwise", in_action("encrypted_when eflag { } otherwise { [[transfer 5 to who]] }"),
       {kTransferInBranch}},
      {"transfer outside a branch", in_action("transfer 5 to who"), {}},
      {"parameter-free revert", in_action("encrypted_when eflag { revert_with Gone() }"), {}},
      {"plaintext revert parameter", in_action("encrypted_when eflag { [[revert_with Short(5)]] }"),
       {kRevertParams}},
      {"encrypted revert parameter",
       in_action("encrypted_when eflag { } otherwise { [[revert_with SealedShort(secret)]] }"), {kEncryptedRevert}},
      {"revert outside a branch", in_action("revert_with SealedShort(secret)"), {}},
      {"branch inside the destruction handler",
       in_module("  on_destroy { encrypted_when eflag { [[emit Paid(who, 1)]] } }"), {kEmitInBranch}},
  });
}

// `verified_by` covers the whole action, so the name is accepted even in a `when` guard written
// before the qualifier. Another qualifier such as `pq_signed` does not grant it. Where it is
// refused, an earlier stage reports E102 and the analysis still adds its own error at the name.
TEST(PrivacyAnalysis, ProofPayload) {
  run_cases({
      {"in a verified action", in_module("  action go() verified_by(proof_payload) { let x = proof_payload }"), {}},
      {"in a verified action's guard",
       in_module("  action go() when proof_payload == 0xab verified_by(proof_payload) { }"), {}},
      {"in a view", in_module("  view v returns bytes { [[proof_payload]] }"), {kProofPayload}, "E102"},
      {"in an action without verified_by", in_action("let x = [[proof_payload]]"), {kProofPayload}, "E102"},
      {"in the destruction handler", in_module("  on_destroy { let x = [[proof_payload]] }"), {kProofPayload}, "E102"},
      {"in another qualifier", in_module("  action go() pq_signed([[proof_payload]], raw, raw) { }"), {kProofPayload},
       "E102; E201"},
  });
}

// The finding is placed on the callee name, not on the call, and is found through parentheses and
// inside arguments. Being in `on_destroy` carries over into nested `if` and `encrypted_when`
// blocks. What the name is bound to decides, not its spelling: a local called `destroy` gives no
// finding here, only the checker's codes.
TEST(PrivacyAnalysis, DestructionCalls) {
  run_cases({
      {"destroy in an action", in_action("[[destroy]](who)"), {kDestroyOutside}},
      {"parenthesised callee", in_action("([[destroy]])(who)"), {kDestroyOutside}},
      {"freeze nested in an expression", in_action("let x = keccak(1, [[freeze]](who))"), {kFreezeOutside}},
      {"destroy in an if inside on_destroy", in_module("  on_destroy { if flag { destroy(who) } }"), {}},
      {"destroy in a branch inside on_destroy", in_module("  on_destroy { encrypted_when eflag { freeze(who) } }"), {}},
      {"a local named destroy is no built-in", in_action("let destroy = 1\n    destroy(who)"), {}, "E201; E202"},
  });
}

// Separates the parts of a file the analysis visits from those it skips. The skipped cases use
// `proof_payload`, which would give a finding in a visited place, so an empty result shows that
// the walk did not go there; the earlier stages still report their own codes.
TEST(PrivacyAnalysis, WhichDeclarationsAreWalked) {
  run_cases({
      {"versions are walked", in_module("  version 2 {\n    action v2() { [[destroy]](who) }\n  }"),
       {kDestroyOutside}},
      {"migrations are walked", in_module("  migrate from 1 to 2 { encrypted_when eflag { [[transfer 1 to who]] } }"),
       {kTransferInBranch}},
      {"field initialisers are not", in_module("  field z: bytes = proof_payload"), {}, "E102"},
      {"only guards are not", in_module("  action go() only proof_payload { }"), {}, "E106"},
      {"reveal targets are not", in_module("  reveal r returns amount to proof_payload { a }"), {}, "E102"},
  });
}

// The checker leaves a mismatched body `Unknown`; the rule reads whatever type it recorded.
TEST(PrivacyAnalysis, DisclosureBodyTypeComesFromTheTable) {
  // Hides the file-level `Case` within this test. An empty `recorded` means that the table has no
  // entry for the body, which differs from an entry of type `Unknown`.
  struct Case {
    std::string_view name;
    std::optional<types::Ty> recorded;
    bool reported;
  };
  // Only a known type other than plain `bool` is reported. `ciphertext<bool>` is such a type, so
  // an encrypted bool fails although the value inside is a bool.
  const Case cases[] = {
      {"amount", types::Ty::amount(), true},
      {"encrypted bool", types::Ty::ciphertext(types::Ty::boolean()), true},
      {"bool", types::Ty::boolean(), false},
      {"unknown", types::Ty::unknown(), false},
      {"nothing recorded", std::nullopt, false},
  };
  // The single mark is the disclosure body, and its range serves both as the key into the type
  // table and as the expected span.
  Annotated src(in_module("  selective_disclosure sd(x: amount) using c { [[x]] }"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Typechecked again for each row, because the analysis takes the typed file by move and the
    // row alters its table.
    testing::Typed typed = testing::typecheck_source(src.text());
    ASSERT_TRUE(typed.typed);
    // Refers into `typed.typed`, so it must not be used after the move into `analyze_privacy`
    // below.
    types::TypeTable& table = typed.typed->types;
    // Drops the checker's own entry first; otherwise the "nothing recorded" row would still see
    // the type the checker stored for `x`.
    table.exprs.erase(src.range());
    if (c.recorded) table.set_expr(src.range(), *c.recorded);
    PrivacyCheckedFile checked = analyze_privacy(std::move(*typed.typed));
    std::vector<Diagnostic> expected;
    if (c.reported) {
      // Built by hand because this test does not go through `run_cases`.
      expected.push_back(Diagnostic{kDisclosureNotBool.severity, DiagCode{308}, kDisclosureNotBool.message,
                                    src.range(), std::nullopt});
    }
    // Only the analysis' own findings are compared, so the checker's report on the mismatched body
    // does not matter here.
    EXPECT_EQ(checked.own_diagnostics(), expected);
  }
}

// A ceremony with the fields its handlers use; `{}` is replaced by its declarations.
std::string ceremony(std::string_view decls) {
  // The name is marked and comes first in the text, so it is range 0 for a missing handler; cases
  // about the handler itself remove that mark and keep their own.
  return "ceremony [[Vault]] {\n  field keys: [address]\n  field flag: bool\n  encrypted eflag: bool\n" +
         std::string(decls) + "\n}\n";
}

TEST(PrivacyAnalysis, CeremonyHandlers) {
  // Declared here rather than with the other expectations because the message contains the name
  // `Vault` from the builder above.
  const Expect missing{309, Severity::Error, "ceremony `Vault` must declare an `on_destroy { ... }` block"};
  // Only the first marked range (the name) is expected when the handler is missing.
  auto unmarked = [](std::string text) {
    // Removes the first `[[` and then the first `]]`. Both belong to the name, since it precedes
    // the declarations, so marks further down stay in place.
    text.replace(text.find("[["), 2, "");
    text.replace(text.find("]]"), 2, "");
    return text;
  };
  // Shows which calls count as destroying: a statement of its own, the value of a `let`, or either
  // of these under `if` and `else if`. A call in a loop, in an encrypted branch or as an argument
  // of another call does not count. One counting call in any handler is enough, and if there is
  // none the warning covers the first handler.
  run_cases({
      {"no handler", ceremony("  view v returns bool { flag }"), {missing}},
      {"direct destroy", unmarked(ceremony("  on_destroy { destroy(keys) }")), {}},
      {"freeze bound by let", unmarked(ceremony("  on_destroy { let done = freeze(keys) }")), {}},
      {"destroy inside an else-if", unmarked(ceremony("  on_destroy { if flag { } else if !flag { destroy(keys) } }")),
       {}},
      {"only call inside a loop",
       unmarked(ceremony("  [[on_destroy { for each k in keys { destroy(k) } }]]")), {kResurrectable}},
      {"only call inside an encrypted branch",
       unmarked(ceremony("  [[on_destroy { encrypted_when eflag { destroy(keys) } }]]")), {kResurrectable}},
      {"only call is not a statement of its own",
       unmarked(ceremony("  [[on_destroy { let x = keccak(destroy(keys)) }]]")), {kResurrectable}},
      {"warning at the first of two empty handlers",
       unmarked(ceremony("  [[on_destroy { }]]\n  on_destroy { }")), {kResurrectable}},
      {"a later handler that destroys is enough", unmarked(ceremony("  on_destroy { }\n  on_destroy { freeze(keys) }")),
       {}},
      {"other constructs need no handler", "module M {\n  field flag: bool\n}\n", {}},
  });
}

// Expression chains and targets far deeper than any recursion limit are walked to the end.
TEST(PrivacyAnalysis, DeepChainsAreWalkedIteratively) {
  // The sum groups from the left, so `proof_payload` is its deepest operand, under 100000
  // additions. Finding it proves that the walk reached the bottom.
  std::string chain = "proof_payload";
  for (int i = 0; i < 100000; ++i) chain += " + 1";
  // The assignment target is a second deep chain, made of field accesses, whose root `order` lies
  // 100000 steps down.
  std::string target = "order";
  for (int i = 0; i < 100000; ++i) target += ".qty";
  const std::string text = in_action("let x = " + chain + "\n    " + target + " = 1");
  Analyzed analyzed = analyze_source(text);
  ASSERT_TRUE(analyzed.checked);
  // The first occurrence is the one in the chain, since the template does not contain the word.
  // The cast matches the 32-bit offsets of a span.
  const auto start = static_cast<std::uint32_t>(text.find("proof_payload"));
  const std::vector<Diagnostic> own = analyzed.own();
  // The deep target adds no finding, because the assigned value `1` is plaintext.
  ASSERT_EQ(own.size(), 1u) << describe(own);
  EXPECT_EQ(own[0].code, DiagCode{304});
  // `proof_payload` has 13 characters, hence the end at `start + 13`.
  EXPECT_EQ(own[0].span, (zerlinth::diag::Span{{0}, start, start + 13}));
}

// Trees built by hand can nest statements deeper than the parser ever does (match arms of
// one statement, `if` chains); the walk stops at its limit instead of exhausting the stack.
TEST(PrivacyAnalysis, HandBuiltDeepStatementsAreCutOff) {
  using zerlinth::diag::Span;
  // Builds the statement `destroy()` with the callee's span starting at `at`; 7 is the length of
  // the name. The distinct starts 10, 30 and 50 tell the three calls apart in the result.
  auto destroy_call = [](std::uint32_t at) {
    parser::Expr callee(parser::Ident{"destroy", Span{{0}, at, at + 7}});
    return parser::Stmt{parser::ExprStmt{parser::Expr(parser::CallExpr{std::move(callee), {}, {}}), {}}};
  };
  // Filler for conditions, match subjects and patterns. A new one is made for each use because it
  // is moved into the tree.
  auto literal = [] { return parser::Expr(parser::LiteralExpr{parser::IntLiteral{1}, {}}); };
  // Must exceed the limit of the walk, or the calls at 10 and 30 would be reached and the expected
  // result would change.
  constexpr int kDepth = 2000;

  parser::Stmt arms = destroy_call(10);
  parser::Stmt ifs = destroy_call(30);
  // Each round wraps both trees once more: the old tree is moved into a new arm or `if` body, and
  // the variable then takes the new outer statement.
  for (int i = 0; i < kDepth; ++i) {
    std::vector<parser::MatchArm> arm;
    arm.push_back(parser::MatchArm{literal(), Box<parser::Stmt>(std::move(arms)), {}});
    arms = parser::Stmt{parser::MatchStmt{literal(), std::move(arm), {}}};
    parser::Block then_branch;
    then_branch.push_back(std::move(ifs));
    ifs = parser::Stmt{parser::IfStmt{literal(), std::move(then_branch), {}, std::nullopt, {}}};
  }
  parser::ActionDecl action;
  // This shallow call comes first and must be reported; the one under the match arms follows in
  // the same body.
  action.body.push_back(destroy_call(50));
  action.body.push_back(std::move(arms));
  parser::OnDestroyBlock handler;
  handler.body.push_back(std::move(ifs));
  // The ceremony warning is placed at the handler's span, which is where the 70 in the expected
  // result comes from.
  handler.span = Span{{0}, 70, 80};

  resolver::ResolvedFile resolved;
  // The rule about handlers that never destroy applies to ceremonies only, so the kind must be
  // set.
  resolved.file.top_level.kind = parser::ConstructKind::Ceremony;
  resolved.file.top_level.decls.push_back(parser::TopLevelDecl{std::move(action)});
  resolved.file.top_level.decls.push_back(parser::TopLevelDecl{std::move(handler)});
  for (std::uint32_t at : {10u, 30u, 50u}) {
    // Does by hand what the resolver does, as the analysis recognises `destroy` by its binding and
    // not by its name. The deep calls are bound too; otherwise their absence from the result would
    // prove nothing about the limit.
    resolved.table.record(Span{{0}, at, at + 7}, resolver::Binding::StdlibFn{resolver::StdlibFnKind::Destroy});
  }
  PrivacyCheckedFile checked = analyze_privacy(types::TypedFile{std::move(resolved), {}, {}});

  // Only the shallow call is seen: the deep one in the action and the one that would have
  // satisfied the ceremony both lie beyond the limit.
  std::vector<std::string> found;
  for (const Diagnostic& d : checked.own_diagnostics()) {
    found.push_back(to_string(d.code) + " @" + std::to_string(d.span.start));
  }
  // The ceremony's finding comes before the action's although its position is later, so the
  // findings are not sorted by position.
  EXPECT_EQ(found, (std::vector<std::string>{"E309 @70", "E305 @50"}));
}

}  // namespace
}  // namespace zerlinth::privacy
