// The messages a newcomer meets first, through the whole compile: what each says and what its
// help tells the user to do, and that one mistake gives one message.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "driver/driver.h"

namespace zerlinth::driver {
namespace {

struct Message {
  std::uint32_t code;
  std::string text;
  std::optional<std::string> help;
  friend bool operator==(const Message&, const Message&) = default;
};

std::ostream& operator<<(std::ostream& out, const Message& m) {
  return out << "E" << m.code << " " << m.text << " / help: " << (m.help ? *m.help : "(none)");
}

// Every error of the compile, in stage order; warnings (the synthesis stage's word on a
// construct, for one) are left out.
std::vector<Message> errors_of(std::string_view source) {
  std::vector<Message> out;
  for (const diag::Diagnostic& d : check_deep(source, diag::SourceId{0})) {
    if (d.is_error()) out.push_back(Message{d.code.value, d.message, d.help});
  }
  return out;
}

// `body` inside a counter construct.
std::string in_counter(std::string_view body) { return "counter C {\n" + std::string(body) + "}\n"; }

const std::string kReserved = "is a reserved word; choose another name";

TEST(Messages, SayWhatToDo) {
  struct Case {
    std::string_view name;
    std::string source;
    std::vector<Message> errors;
  };
  const std::string conversion_help = "an `amount` is a whole number such as `100`, or is computed from other amounts";
  const std::string time_help =
      "a `time` is `now`, or a time plus a duration such as `now + 30 days`; a `time` field can also be set in an "
      "action (`deadline = now + 30 days`)";
  const std::string action_body_help = "`msg` is available only inside actions, views, reveals, `migrate` and `on_destroy`";
  const Case cases[] = {
      // Reserved words where a name belongs: named as written, one message, the rest read.
      {"event argument", in_counter("  event Moved(sender: address, to: address)\n"),
       {{20, "expected event arg name, got `to`", "`to` " + kReserved}}},
      {"field after the keyword", in_counter("  field shares: amount\n"),
       {{20, "expected field name, got `shares`", "`shares` " + kReserved}}},
      {"field without the keyword", in_counter("  to: address\n"),
       {{20, "expected field name, got `to`", "`to` " + kReserved}}},
      {"action name, body still read",
       in_counter("  count: amount\n  action transfer(n: amount) {\n    count = n\n  }\n"),
       {{20, "expected action name, got `transfer`", "`transfer` " + kReserved}}},
      {"parameter", in_counter("  action send(from: address) {\n  }\n"),
       {{20, "expected argument name, got `from`", "`from` " + kReserved}}},
      {"local", in_counter("  action a() {\n    let token = 1\n  }\n"),
       {{20, "expected identifier after `let`, got `token`", "`token` " + kReserved}}},
      {"keywords elsewhere are written as keywords", in_counter("  let x = 1\n"),
       {{20, "unexpected token: `let`", std::nullopt}}},
      // Actions do not return values.
      {"action with returns", in_counter("  count: amount\n  action a() returns amount {\n    count = 1\n  }\n"),
       {{20, "expected `{`, got `returns`",
         "actions do not return values (views do): store the result in a field and read it with a `view`, or "
         "`emit` it in an event"}}},
      // Suggestions only when likely.
      {"typo", in_counter("  balance: amount\n  view v returns amount { balanse }\n"),
       {{102, "unresolved identifier `balanse`", "did you mean `balance`?"}}},
      {"type name called", in_counter("  count: amount\n  action a(seed: hash) {\n    count = amount(seed)\n  }\n"),
       {{102, "no conversion function `amount` exists: `amount` is a type", conversion_help}}},
      {"type name as a value", in_counter("  count: amount\n  action a() {\n    count = amount\n  }\n"),
       {{102, "`amount` is a type, not a value", conversion_help}}},
      {"msg in an initialiser", in_counter("  who: address = msg.sender\n"),
       {{102, "unresolved identifier `msg`", action_body_help}}},
      {"built-in of another construct", in_counter("  view v returns time { closes_at }\n"),
       {{102, "unresolved identifier `closes_at`",
         "`closes_at` is available only in a `ballot`, `market`, `vault` or `ceremony`"}}},
      {"now in a disclosure", in_counter("  selective_disclosure d(x: amount) using c { now > x }\n"),
       {{102, "unresolved identifier `now`",
         "`now` is available only inside actions, views, reveals, `migrate` and `on_destroy`, and in the "
         "initialisers of the construct's fields (where it is the time of deployment)"}}},
      // The deployment's time and the deployer in initialisers.
      {"now and caller in initialisers", in_counter("  deadline: time = now + 30 days\n  boss: address = caller\n"), {}},
      // How a time or a duration is written.
      {"number for a time", in_counter("  deadline: time = 30\n"),
       {{201, "type mismatch: expected `time`, found `amount`", time_help}}},
      {"duration for a time", in_counter("  deadline: time = 30 days\n"),
       {{201, "type mismatch: expected `time`, found `duration`",
         "a duration is not a point in time: add it to one, as in `now + 30 days`"}}},
      {"number for a duration", in_counter("  grace: duration = 3\n"),
       {{201, "type mismatch: expected `duration`, found `amount`",
         "a `duration` is a number with a unit, such as `30 days`, `2 hours` or `90 seconds`"}}},
      {"number added to a time", in_counter("  deadline: time\n  action a() {\n    deadline = now + 30\n  }\n"),
       {{202, "operator `+` is not applicable to `time` and `amount`",
         "a number is not a duration: write it with a unit, such as `30 days` or `2 hours`"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(errors_of(c.source), c.errors) << c.source;
  }
}

TEST(Messages, AReservedNameDoesNotHideLaterMistakes) {
  // The action named by a reserved word is read to its end, so its body's lines are not
  // taken for declarations, and the unclosed event after it is still found (inside its
  // parentheses the line break is passed over, so the view's keyword stands where `)` belongs).
  const std::string source = in_counter(
      "  count: amount\n"
      "  action transfer(n: amount) {\n"
      "    count = n\n"
      "  }\n"
      "  event Moved(n: amount\n"
      "  view total returns amount { count }\n");
  const std::vector<Message> expected = {
      {20, "expected action name, got `transfer`", "`transfer` " + kReserved},
      {20, "expected `)`, got `view`", std::nullopt},
  };
  EXPECT_EQ(errors_of(source), expected);
}

}  // namespace
}  // namespace zerlinth::driver
