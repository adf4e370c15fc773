/*
 * Builds the diagnostics for programs that cannot be lowered, one function per kind of problem.
 * Each function takes the source span and the program's own names, picks or fills a message, and
 * returns a Diagnostic by value, usually with a help text that says what to write instead. Nothing
 * is reported or stored here: no state is shared, the functions can be called in any order, and
 * the caller has to pass the result on. Two of them, for unreachable code and for unknown
 * annotations, give warnings; the others give errors. Several kinds share one code, so the code
 * alone does not identify the wording.
 */
#include "lower/diag.h"

#include "support/fill.h"

namespace zerlinth::lower::diag {

using zerlinth::diag::DiagCode;

// All four outcomes carry code 403 and differ only in the reason and the help. Action, Reveal and
// SelectiveDisclosure return from inside the switch; Other breaks out to the general message at
// the end, as would a form added to the enum without a case here.
Diagnostic user_call_unsupported(Span at, UncallableForm form, std::string_view name) {
  // The callee is worded once for all branches: `pay` becomes the name in backticks, while an
  // empty name, used when the callee is no plain name, becomes "this expression". The messages
  // therefore insert it without backticks of their own.
  const std::string callee = name.empty() ? std::string("this expression") : fill("`{}`", {name});
  // Shared by the two forms that answer callers outside the contract. An action gets different
  // advice, because its statements may do more than compute a value.
  constexpr std::string_view kUseView = "compute the value in a view and call the view here";
  switch (form) {
    case UncallableForm::Action:
      return Diagnostic::error(DiagCode{403},
                               fill("{} is an action, which only a transaction can start: an action cannot be called "
                                    "from an action or a view",
                                    {callee}),
                               at)
          .with_help("move what the actions share into a view and call the view from each of them, or repeat the "
                     "statements here");
    case UncallableForm::Reveal:
      return Diagnostic::error(DiagCode{403},
                               fill("{} is a reveal, which decrypts a value for a caller outside the contract: it "
                                    "cannot be called from inside the contract",
                                    {callee}),
                               at)
          .with_help(std::string(kUseView));
    case UncallableForm::SelectiveDisclosure:
      return Diagnostic::error(DiagCode{403},
                               fill("{} is a selective disclosure, which answers a caller outside the contract: it "
                                    "cannot be called from inside the contract",
                                    {callee}),
                               at)
          .with_help(std::string(kUseView));
    // Leaves the switch for the general message below, which lists what can be called instead of
    // explaining one form.
    case UncallableForm::Other: break;
  }
  return Diagnostic::error(DiagCode{403},
                           fill("{} cannot be called: only views, built-in functions, standard-library methods and "
                                "functions of external contracts (`C.at(address).f(...)`) can",
                                {callee}),
                           at)
      .with_help("call a view that computes the value, or write the computation here");
}

Diagnostic lambda_unsupported(Span at) {
  return Diagnostic::error(DiagCode{404}, "lambda in unsupported context", at);
}

// This concerns the lowering of a selective disclosure itself, under code 416. A call to one from
// inside the contract is a 403 from user_call_unsupported.
Diagnostic selective_disclosure_deferred(Span at) {
  return Diagnostic::error(DiagCode{416}, "selective_disclosure lowering is deferred to V0.2", at);
}

// `what` opens the sentence and is inserted bare, so the caller passes a noun phrase that already
// has its backticks, such as "`only owner` (no `field owner` declared)". `instead` becomes the
// whole help text unchanged.
Diagnostic fail_closed_guard(Span at, std::string_view what, std::string_view instead) {
  // An action that reverts on every call is never what the program means: refused.
  return Diagnostic::error(
             DiagCode{421},
             fill("{} cannot be enforced at runtime; the action would revert on every call (QPX-ZLN-011 fail-closed)",
                  {what}),
             at)
      .with_help(std::string(instead));
}

// `reason` ends the sentence after a colon, so it should be a phrase that reads on from there.
Diagnostic invalid_slot(Span at, std::string_view reason) {
  return Diagnostic::error(DiagCode{422}, fill("`@slot(...)` annotation is invalid: {}", {reason}), at);
}

// The advice is part of the message rather than a separate help, and it describes a square root
// whatever `name` is. Another function sent through here would get the same square root advice;
// stdlib_call_unimplemented takes the advice as an argument and suits other calls.
Diagnostic stdlib_math_unimplemented(Span at, std::string_view name) {
  return Diagnostic::error(
      DiagCode{424},
      fill("`{}` has no lowering yet and cannot be compiled. It previously compiled to an addition, which silently "
           "produced wrong results. Compute it explicitly for now (a square root by Newton's iteration over "
           "`(y + x / y) / 2`), or pass in a value computed off-chain and check it (`y * y <= x`).",
           {name}),
      at);
}

// Shares code 424 with stdlib_math_unimplemented, but the replacement depends on the call, so the
// caller supplies it in `instead`. `call` is passed without backticks, since the template adds
// them.
Diagnostic stdlib_call_unimplemented(Span at, std::string_view call, std::string_view instead) {
  return Diagnostic::error(DiagCode{424},
                           fill("`{}` has no lowering yet and cannot be compiled: the generated code could only "
                                "compute something else than it says",
                                {call}),
                           at)
      .with_help(std::string(instead));
}

Diagnostic test_only_call(Span at, std::string_view call) {
  return Diagnostic::error(DiagCode{443}, fill("`{}` is available in test constructs only", {call}), at)
      .with_help("call it from a `test` construct, or remove it from the contract");
}

// The two names are joined with a dot inside one pair of backticks: map "balances" and name "len"
// read as `balances.len`. The help answers both uses, a counter field for the size and a list
// field for the keys, because the map itself holds neither.
Diagnostic map_introspection_unimplemented(Span at, std::string_view map, std::string_view name) {
  return Diagnostic::error(DiagCode{425},
                           fill("`{}.{}` cannot be compiled: a map does not record how many entries it has or "
                                "which keys it holds",
                                {map, name}),
                           at)
      .with_help("keep a count in a field of its own, updated with each write (e.g. `count: amount`), and the keys "
                 "in a list if you need to walk them (e.g. `keys: [address]`)");
}

Diagnostic membership_unimplemented(Span at) {
  return Diagnostic::error(DiagCode{426},
                           "`in` cannot be compiled here: only a list of words or texts can be searched for an equal "
                           "element",
                           at)
      .with_help("compare the members you look for one by one (`x.id == a.id || ...`), or keep the members in a map "
                 "(`members: map<address, bool>`) and test `members[x]`");
}

// The help goes through fill as well, because it repeats the operation: for `scores.argmax` it
// ends by saying that `.argmax` works on lists, so the reader learns that the map is the obstacle
// and not the operation.
Diagnostic map_arg_reduction_unimplemented(Span at, std::string_view map, std::string_view name) {
  return Diagnostic::error(
             DiagCode{427},
             fill("`{}.{}` cannot be compiled: a map does not record its keys, so it cannot be searched", {map, name}),
             at)
      .with_help(fill("keep the leading key in a field of its own, updated with each write (e.g. `leader: "
                      "address`); `.{}` works on lists",
                      {name}));
}

// The switch picks two texts together: `what` completes "assignment to ... is not supported", and
// `instead` becomes the help. The message and code 430 are then built in one place, so each case
// must set both strings.
Diagnostic unsupported_assign_target(Span at, UnsupportedTarget kind, std::string_view root) {
  std::string what;
  std::string instead;
  // There is no default case. A new UnsupportedTarget without a case here would leave both strings
  // empty and give a message that names no target and a blank help.
  switch (kind) {
    case UnsupportedTarget::StructFieldMember:
      what = fill("a member of the struct field `{}`", {root});
      instead = "name a member the field's struct declares, or declare the field with a struct type";
      break;
    case UnsupportedTarget::MapElementMember:
      what = fill("a member of an element of the map `{}`", {root});
      instead = "name a member the map's struct values declare, or declare the map's values with a struct type";
      break;
    // This case and LocalStructMember are worded around a type the compiler does not know: the
    // target is a local whose list or struct type is missing, so the help asks for a type or for a
    // field.
    case UnsupportedTarget::LocalElement:
      what = fill("an element of the local `{}`", {root});
      instead = "the local is no list the compiler knows the type of (a `decode` result, say); give it a list "
                "type, or keep the values in a field";
      break;
    case UnsupportedTarget::LocalStructMember:
      what = fill("a member of the local `{}`", {root});
      instead = "the local is no struct the compiler knows the type of (a `decode` result, say); give it a "
                "struct type, or keep the value in a field";
      break;
    // For `m[a][i] = v` the root is `m`, and the message speaks of an element of an element of it.
    // The suggested map keyed by both keys needs only one index, which can be assigned.
    case UnsupportedTarget::NestedIndex:
      what = fill("an element of an element of `{}`", {root});
      instead = "assign through one index only; keep the inner values in a map keyed by both keys";
      break;
    case UnsupportedTarget::Other:
      what = fill("this member or element of `{}`", {root});
      instead = "assign a storage field, an element of a storage map or list, or a member of a storage list's "
                "struct element";
      break;
  }
  return Diagnostic::error(
             DiagCode{430},
             fill("assignment to {} is not supported; the write would be dropped from the compiled contract", {what}),
             at)
      .with_help(std::move(instead));
}

// Unlike unsupported_assign_target, no text here includes a name from the program. Views of string
// literals are therefore enough, and they are turned into strings only when the diagnostic is
// built.
Diagnostic unsupported_form(Span at, UnsupportedForm kind) {
  std::string_view what;
  std::string_view instead;
  // As there is no default case, a new UnsupportedForm needs its own case that sets both views, or
  // the message and the help would be empty.
  switch (kind) {
    case UnsupportedForm::Delete:
      what = "a `delete` of a whole map is not supported; a map does not record its keys, so its entries would stay "
             "stored";
      instead = "delete its entries one by one (e.g. `delete balances[who]`)";
      break;
    case UnsupportedForm::DeleteTooLarge:
      what = "a `delete` of a struct with more than a thousand members, counting nested ones, is not supported; its "
             "zero value would be too large to build";
      instead = "delete its members one by one (e.g. `delete config.limits`)";
      break;
    case UnsupportedForm::Discard:
      what = "`discard` has no meaning in this release: nothing says what it would do to the value, so it is not "
             "compiled";
      instead = "to clear the value, assign zero to it (e.g. `pending[who] = 0`); to keep it, remove the statement";
      break;
  }
  return Diagnostic::error(DiagCode{432}, std::string(what), at).with_help(std::string(instead));
}

Diagnostic unreachable_code(Span at) {
  return Diagnostic::warning(DiagCode{433}, "unreachable code", at)
      .with_help("nothing after `return` or `revert_with` runs; remove it or move it before them");
}

// The help is chosen in a fixed order: `owner` first, then `msg` and `block`, then the caller's
// `declare`, then general advice. For the first three names `declare` is ignored even when it is
// given.
Diagnostic builtin_without_value(Span at, std::string_view name, std::optional<std::string_view> declare) {
  // The declaration to write is already in this message, so it returns without a separate help.
  if (name == "owner") {
    return Diagnostic::error(DiagCode{434}, "`owner` has no value here: declare `owner: address = deployer`", at);
  }
  Diagnostic d = Diagnostic::error(DiagCode{434}, fill("`{}` has no value here", {name}), at);
  // These two are groups of fields and not values, so the help lists the fields to read. The test
  // comes before `declare`, because no declaration would be the right advice here.
  if (name == "msg" || name == "block") {
    return std::move(d).with_help("read one of its fields: `msg.sender`, `msg.value`, `block.number`, `block.timestamp`");
  }
  // `declare` is put in backticks as it stands, so it has to be the full declaration text. Without
  // one, the last return suggests a field of the program's own.
  if (declare) return std::move(d).with_help(fill("declare `{}` to give it one", {*declare}));
  return std::move(d).with_help("keep the value in a field of your own and read the field");
}

// The name is used twice to build a sample field. For `opens_at` the help shows `opens_at_time:
// time = now + 7 days` and then `when now < opens_at_time`, so the sample does not reuse the word
// that has no value.
Diagnostic schedule_word_without_value(Span at, std::string_view name) {
  return Diagnostic::error(DiagCode{435}, fill("`{}` has no value yet: nothing in the program sets it", {name}), at)
      .with_help(fill("declare a field of your own and compare with it (e.g. `{}_time: time = now + 7 days`, then "
                      "`when now < {}_time`)",
                      {name, name}));
}

// `reason` follows the colon at the end of the message and should read as its continuation. The
// help lists what an initialiser may use; anything else has to be set in an action.
Diagnostic initialiser_not_evaluable(Span at, std::string_view field, std::string_view reason) {
  return Diagnostic::error(DiagCode{436}, fill("the initial value of `{}` cannot be set at deployment: {}", {field, reason}),
                           at)
      .with_help("initialise it with constants, `deployer`, `now` and earlier fields, or set it in an action");
}

Diagnostic catch_binding_without_value(Span at, std::string_view name) {
  return Diagnostic::error(DiagCode{437},
                           fill("the `catch` binding `{}` has no value yet: why the body failed is not kept", {name}),
                           at)
      .with_help("write `catch _`, and keep what the handler needs in a local set before the `try_action`");
}

// Covers the way into the body: it runs in a separate call of the contract to itself, so a local
// it reads has to travel with that call. try_local_not_returned covers the way back, under the
// same code 437.
Diagnostic try_local_not_passed(Span at, std::string_view name) {
  return Diagnostic::error(DiagCode{437},
                           fill("`try_action` cannot pass `{}` into its body: the body runs in a call of the "
                                "contract to itself, which cannot carry it",
                                {name}),
                           at)
      .with_help("compute the value inside the body, or keep it in a field the body reads");
}

// The limit on the way back is narrower than "can be encoded": only word-sized locals return. A
// text or a list assigned in the body therefore lands here, and the help moves the assignment
// after the `try_action` or into a field.
Diagnostic try_local_not_returned(Span at, std::string_view name) {
  return Diagnostic::error(DiagCode{437},
                           fill("`try_action` cannot give `{}` back from its body yet: only word-sized locals "
                                "(amounts, times, addresses, bools, hashes, choices) come back",
                                {name}),
                           at)
      .with_help("assign the text, byte string, struct or list after the `try_action`, or keep it in a field the "
                 "body writes");
}

Diagnostic negative_constant(Span at) {
  return Diagnostic::error(DiagCode{438}, "negative constant: amounts, times and durations have no negative values", at)
      .with_help("write the subtraction where the value is used (e.g. `a - 5` instead of `a + -5`)");
}

// One wording serves both directions, "to or from", so the caller need not say whether `type`
// belongs to a parameter or to the result. The types listed in the help must match what the call
// encoding accepts.
Diagnostic external_type_unencodable(Span at, std::string_view function, std::string_view type) {
  return Diagnostic::error(DiagCode{530},
                           fill("`{}` cannot be called: its `{}` cannot be passed to or from another contract yet",
                                {function, type}),
                           at)
      .with_help("a call to another contract carries word types (amount, time, duration, hash, address, bool), texts, "
                 "byte strings, and structs and lists of them; maps, encrypted values, choices, priority queues and "
                 "shares cannot be passed: declare the external function without them");
}

// `what` is compared with "version" only; any other text gets the `migrate` wording. A further
// keyword would need its own branch here, in both the message and the help.
Diagnostic upgrade_unsupported(Span at, std::string_view what) {
  const bool version = what == "version";
  return Diagnostic::error(
             DiagCode{439},
             version ? std::string("a `version` block with declarations is not supported yet; its actions and views "
                                   "would be missing from the contract's code and ABI")
                     : std::string("a `migrate` block is not supported yet; it would never run"),
             at)
      .with_help(version ? "declare the actions and views of the current version in the construct's body, without "
                           "a `version` block, and deploy a new contract for a new version"
                         : "deploy the new version as a new contract and move the state with an action of your own "
                           "that the old contract's deployer calls");
}

// A warning, so that an unknown name is pointed out without being treated as an error. The message
// explains why it matters: a misspelled protective annotation has no effect.
Diagnostic unknown_annotation(Span at, std::string_view name, const std::optional<std::string>& suggestion) {
  Diagnostic d = Diagnostic::warning(
      DiagCode{850},
      fill("unknown annotation `@{}`; security-relevant annotations like `@non_reentrant` are silently ignored when "
           "misspelled",
           {name}),
      at);
  // The help is added only when there is a suggestion; otherwise the diagnostic goes out without
  // one.
  if (suggestion) d = std::move(d).with_help(fill("did you mean `@{}`?", {*suggestion}));
  return d;
}

// `through` holds the views between the first call and the return to `view`, in calling order,
// without `view` itself. When it is empty, `path` stays empty and the message reads "calls
// itself;" for a direct call.
Diagnostic view_calls_itself(Span at, std::string_view view, const std::vector<std::string>& through) {
  std::string path;
  for (std::size_t i = 0; i < through.size(); ++i) {
    // The first test must stay first, because a single name is both first and last and needs "
    // through ". One name gives " through `a`", two give " through `a` and `b`", and three give "
    // through `a`, `b` and `c`".
    path += i == 0 ? " through " : i + 1 == through.size() ? " and " : ", ";
    path += fill("`{}`", {through[i]});
  }
  return Diagnostic::error(DiagCode{441},
                           fill("view `{}` calls itself{}; a view is compiled into each place that calls it, so a "
                                "view that reaches itself would never end",
                                {view, path}),
                           at)
      .with_help("a view cannot repeat itself: write the repetition as a `for each` loop in an action and keep the "
                 "result in a field that the view reads");
}

// Shares code 441 with view_calls_itself, but here the calls do end; they are only too deep or too
// many to compile into one caller. `view` is the called view, not the caller.
Diagnostic view_calls_too_large(Span at, std::string_view view) {
  return Diagnostic::error(DiagCode{441},
                           fill("the call of view `{}` cannot be compiled into its caller: the views it calls, one "
                                "inside another, nest too deeply or are called too many times",
                                {view}),
                           at)
      .with_help("keep intermediate results in `let` locals, or call fewer views inside one another");
}

// `what` opens each message and is inserted bare, so it brings its own backticks, as in "`+` on
// plaintext values". The three refusals share code 442 and the same cause, that both arms always
// run, but each needs a different remedy.
Diagnostic encrypted_arm_refused(Span at, EncryptedArmRefusal kind, std::string_view what) {
  switch (kind) {
    case EncryptedArmRefusal::Effect:
      return Diagnostic::error(DiagCode{442},
                               fill("{} cannot depend on the condition of `encrypted_when`: both arms always run, "
                                    "so it would happen whether the condition holds or not",
                                    {what}),
                               at)
          .with_help("move it before or after the `encrypted_when`; inside the arms, only assignments of encrypted "
                     "values to encrypted fields, map entries and locals follow the condition");
    // Separate from Effect because the assignment can be kept in the arm if the target is declared
    // `encrypted`, so the help offers that first.
    case EncryptedArmRefusal::PlaintextTarget:
      return Diagnostic::error(DiagCode{442},
                               fill("{} cannot depend on the condition of `encrypted_when`: both arms always run, "
                                    "and only an encrypted value can be chosen by an encrypted condition",
                                    {what}),
                               at)
          .with_help("declare the place `encrypted`, or assign it before or after the `encrypted_when`");
    // Leaves the switch for the last return, which explains that a revert in the arm not chosen
    // would undo the whole call.
    case EncryptedArmRefusal::Reverts: break;
  }
  return Diagnostic::error(DiagCode{442},
                           fill("{} can revert, and inside `encrypted_when` it runs even in the arm the condition "
                                "does not choose, which would revert the whole call",
                                {what}),
                           at)
      .with_help("compute it before the `encrypted_when`, or on encrypted values (`+`, `-` and `*` of encrypted "
                 "amounts never revert)");
}

namespace {

// Variant names as written in a program: in double quotes, separated by commas.
std::string quoted_list(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) {
    // The separator goes before every name but the first. Even an empty name adds its two quotes,
    // so `out` is empty only before the first one. The names Open and Closed give "Open",
    // "Closed", with the quotes included.
    if (!out.empty()) out += ", ";
    out += "\"" + name + "\"";
  }
  return out;
}

}  // namespace

// The sample in the help contains literal braces. It is passed straight to with_help and not
// through fill, which uses braces as placeholders.
Diagnostic match_not_on_choice(Span at, std::string_view ty) {
  return Diagnostic::error(DiagCode{440}, fill("`match` on a value of type `{}` is not built in this release: only a "
                                               "choice can be matched",
                                               {ty}),
                           at)
      .with_help("compare the value in an `if`/`else if`/`else` chain instead (e.g. `if x == 1 { ... } else if x == 2 "
                 "{ ... } else { ... }`)");
}

// An empty `missing` is a case of its own: a choice without values, where no variant can be named.
// Otherwise the wording follows the number of names, so one missing variant is asked for "its arm"
// and several for "an arm for each".
Diagnostic match_missing_variants(Span at, const std::vector<std::string>& missing) {
  // Has to come before the rest, because `missing.front()` below needs at least one element.
  if (missing.empty()) {
    return Diagnostic::error(DiagCode{440}, "this `match` has no arms, so it has no value", at)
        .with_help("a `choice` parameter written without the field's name has no values to match: give it the type "
                   "of the field that lists them (e.g. `s: state`)");
  }
  const std::string listed = quoted_list(missing);
  const bool one = missing.size() == 1;
  return Diagnostic::error(DiagCode{440},
                           fill("this `match` has no arm for {} {}", {one ? "the value" : "the values", listed}), at)
      .with_help(fill("a `match` names every value of the choice once: add {} (e.g. `\"{}\" => {}`); an arm of a "
                      "statement may do nothing (`=> {}`)",
                      {one ? "its arm" : "an arm for each", missing.front(), "...", "{}"}));
}

// No text from the program is inserted: the pattern may be no text at all, and "Funded" in the
// help is a fixed sample, not a value of the choice being matched.
Diagnostic match_arm_not_variant(Span at) {
  return Diagnostic::error(DiagCode{440}, "an arm of a `match` on a choice names one of its values as text", at)
      .with_help("write the value's text, such as `\"Funded\" =>`; to compare with a value computed while the program "
                 "runs, use `if`/`else if`");
}

// `variant` is the bare name, since the template adds both the double quotes and the backticks.
// The wording says "this one", so `at` should point at the later arm, not at the one that already
// covers the value.
Diagnostic match_variant_repeated(Span at, std::string_view variant) {
  return Diagnostic::error(DiagCode{440},
                           fill("`\"{}\"` already has an arm in this `match`, so this one would never run", {variant}),
                           at)
      .with_help("keep one arm for each value: merge the two arms' bodies, or remove one");
}

}  // namespace zerlinth::lower::diag
