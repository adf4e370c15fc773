/*
 * Checks the tables that decide which operand types an operator accepts, what type results and
 * which plain operand must be lifted to a ciphertext. The binary tests hand rows to one runner,
 * which calls dispatch_binary and flattens the answer to a short string, so a row reads as
 * operator, operands and expected text. Unary operators have no lifts and are compared as optional
 * types directly. The last test pins the operator symbols. No source is parsed here; the operand
 * types are built by hand.
 */
#include "types/operator.h"

#include <gtest/gtest.h>

#include <optional>

#include "types/table.h"

namespace zerlinth::types {
namespace {

using parser::BinaryOp;
using parser::UnaryOp;

const Ty kAmount = Ty::amount();
const Ty kTime = Ty::time();
const Ty kDuration = Ty::duration();
const Ty kBool = Ty::boolean();
const Ty kText = Ty::text();
const Ty kBytes = Ty::bytes();
const Ty kAddress = Ty::address();
const Ty kUnknown = Ty::unknown();
// Short so that the rows below stay readable. Loops that name their variable `c` hide it, which is
// harmless as the rows are built before the loop starts.
Ty c(Ty inner) { return Ty::ciphertext(std::move(inner)); }

// Folds result and lift flags into one string so a single comparison covers all three:
// `ciphertext<amount> L` means the left operand was plain and has to be lifted. An empty type
// table is enough because no expected result here is a struct, credential or choice, whose names
// would have to be looked up.
std::string describe(const std::optional<BinaryDispatch>& d) {
  if (!d) return "not applicable";
  std::string out = d->result.render(TypeTable{});
  if (d->lift_left) out += " L";
  if (d->lift_right) out += " R";
  return out;
}

struct BinaryCase {
  std::string_view name;
  BinaryOp op;
  Ty lhs;
  Ty rhs;
  std::string_view expected;  // rendered result with lift flags, or "not applicable"
};

// Rows are checked with EXPECT under a trace of their name, so one failing row is identified and
// the rest still run.
void run(const std::vector<BinaryCase>& cases) {
  for (const BinaryCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(describe(dispatch_binary(c.op, c.lhs, c.rhs)), c.expected);
  }
}

// Arithmetic is defined on two amounts and keeps the type. Text is not joined with `+`; that is
// the work of `++`, tested further down.
TEST(DispatchBinary, AmountArithmetic) {
  run({
      {"add", BinaryOp::Add, kAmount, kAmount, "amount"},
      {"sub", BinaryOp::Sub, kAmount, kAmount, "amount"},
      {"mul", BinaryOp::Mul, kAmount, kAmount, "amount"},
      {"div", BinaryOp::Div, kAmount, kAmount, "amount"},
      {"mod", BinaryOp::Mod, kAmount, kAmount, "amount"},
      {"text plus text", BinaryOp::Add, kText, kText, "not applicable"},
      {"amount plus bool", BinaryOp::Add, kAmount, kBool, "not applicable"},
  });
}

// The rules depend on the side an operand is on. A time less a duration is a time, but a duration
// less a time is refused; a duration divided by an amount is a duration, but the reverse is
// refused. Two durations divide to a plain amount: 6 days / 2 days is the number 3.
TEST(DispatchBinary, TimeAndDuration) {
  run({
      {"now - now", BinaryOp::Sub, kTime, kTime, "duration"},
      {"now + 1 days", BinaryOp::Add, kTime, kDuration, "time"},
      {"1 days + now", BinaryOp::Add, kDuration, kTime, "time"},
      {"now - 1 days", BinaryOp::Sub, kTime, kDuration, "time"},
      {"1 days - now", BinaryOp::Sub, kDuration, kTime, "not applicable"},
      {"now + now", BinaryOp::Add, kTime, kTime, "not applicable"},
      {"days + days", BinaryOp::Add, kDuration, kDuration, "duration"},
      {"days - days", BinaryOp::Sub, kDuration, kDuration, "duration"},
      {"2 * 3 days", BinaryOp::Mul, kAmount, kDuration, "duration"},
      {"3 days * 2", BinaryOp::Mul, kDuration, kAmount, "duration"},
      {"3 days / 2", BinaryOp::Div, kDuration, kAmount, "duration"},
      {"2 / 3 days", BinaryOp::Div, kAmount, kDuration, "not applicable"},
      {"3 days / 2 days", BinaryOp::Div, kDuration, kDuration, "amount"},
      {"3 days * 3 days", BinaryOp::Mul, kDuration, kDuration, "not applicable"},
      {"3 days % 2 days", BinaryOp::Mod, kDuration, kDuration, "not applicable"},
      {"time * amount", BinaryOp::Mul, kTime, kAmount, "not applicable"},
      {"time + amount", BinaryOp::Add, kTime, kAmount, "not applicable"},
  });
}

// A lift is expected only when one side is a ciphertext and the other is its plain inner type, and
// the flag names the plain side. Two ciphertexts need none. Division and remainder are refused in
// encrypted form, and the duration rules do not carry over, so an encrypted time plus a duration
// is refused.
TEST(DispatchBinary, CiphertextArithmeticLiftsThePlainSide) {
  run({
      {"both encrypted", BinaryOp::Add, c(kAmount), c(kAmount), "ciphertext<amount>"},
      {"plain left", BinaryOp::Add, kAmount, c(kAmount), "ciphertext<amount> L"},
      {"plain right", BinaryOp::Sub, c(kAmount), kAmount, "ciphertext<amount> R"},
      {"mul plain right", BinaryOp::Mul, c(kAmount), kAmount, "ciphertext<amount> R"},
      {"any X", BinaryOp::Add, c(kText), kText, "ciphertext<text> R"},
      {"division is not homomorphic", BinaryOp::Div, c(kAmount), kAmount, "not applicable"},
      {"division of two ciphertexts", BinaryOp::Div, c(kAmount), c(kAmount), "not applicable"},
      {"remainder", BinaryOp::Mod, c(kAmount), c(kAmount), "not applicable"},
      {"different X", BinaryOp::Add, c(kAmount), kDuration, "not applicable"},
      {"different ciphertexts", BinaryOp::Add, c(kAmount), c(kBool), "not applicable"},
      {"no time lifting", BinaryOp::Add, c(kTime), kDuration, "not applicable"},
  });
}

// Equality covers more types than ordering: addresses, structs, choices and credentials can be
// equal but an address has no order. Struct operands must carry the same id. Comparing ciphertexts
// gives an encrypted bool, and a type that cannot be compared in the plain stays refused when
// encrypted.
TEST(DispatchBinary, Comparisons) {
  run({
      {"address equality", BinaryOp::Eq, kAddress, kAddress, "bool"},
      {"address inequality", BinaryOp::Ne, kAddress, kAddress, "bool"},
      {"address ordering", BinaryOp::Lt, kAddress, kAddress, "not applicable"},
      {"time ordering", BinaryOp::Ge, kTime, kTime, "bool"},
      {"duration ordering", BinaryOp::Le, kDuration, kDuration, "bool"},
      {"amount ordering", BinaryOp::Gt, kAmount, kAmount, "bool"},
      {"mixed ordering", BinaryOp::Lt, kAmount, kTime, "not applicable"},
      {"mixed equality", BinaryOp::Eq, kAmount, kText, "not applicable"},
      {"same struct", BinaryOp::Eq, Ty::Struct{{1}}, Ty::Struct{{1}}, "bool"},
      {"different structs", BinaryOp::Eq, Ty::Struct{{1}}, Ty::Struct{{2}}, "not applicable"},
      {"same choice", BinaryOp::Ne, Ty::Choice{{0}}, Ty::Choice{{0}}, "bool"},
      {"credential", BinaryOp::Eq, Ty::Credential{{0}}, Ty::Credential{{0}}, "bool"},
      {"lists are not comparable", BinaryOp::Eq, Ty::list(kAmount), Ty::list(kAmount), "not applicable"},
      {"units are not comparable", BinaryOp::Eq, Ty::unit(), Ty::unit(), "not applicable"},
      {"encrypted equality", BinaryOp::Eq, c(kAmount), c(kAmount), "ciphertext<bool>"},
      {"encrypted ordering, plain right", BinaryOp::Ge, c(kAmount), kAmount, "ciphertext<bool> R"},
      {"encrypted ordering, plain left", BinaryOp::Lt, kTime, c(kTime), "ciphertext<bool> L"},
      {"encrypted address equality", BinaryOp::Eq, kAddress, c(kAddress), "ciphertext<bool> L"},
      {"encrypted address ordering", BinaryOp::Lt, c(kAddress), c(kAddress), "not applicable"},
      {"encrypted list equality", BinaryOp::Eq, c(Ty::list(kAmount)), c(Ty::list(kAmount)), "not applicable"},
  });
}

// The logical operators take bools and extend to encrypted ones with the same lifts as arithmetic.
// The bitwise operators take amounts or bytes, both sides alike, and have no encrypted form.
// Concatenation of lists needs equal element types.
TEST(DispatchBinary, LogicalBitwiseConcat) {
  run({
      {"and", BinaryOp::And, kBool, kBool, "bool"},
      {"or of ciphertexts", BinaryOp::Or, c(kBool), c(kBool), "ciphertext<bool>"},
      {"and plain right", BinaryOp::And, c(kBool), kBool, "ciphertext<bool> R"},
      {"or plain left", BinaryOp::Or, kBool, c(kBool), "ciphertext<bool> L"},
      {"and of amounts", BinaryOp::And, kAmount, kAmount, "not applicable"},
      {"and of encrypted amounts", BinaryOp::And, c(kAmount), c(kAmount), "not applicable"},
      {"bitand amounts", BinaryOp::BitAnd, kAmount, kAmount, "amount"},
      {"xor bytes", BinaryOp::BitXor, kBytes, kBytes, "bytes"},
      {"shift left", BinaryOp::Shl, kAmount, kAmount, "amount"},
      {"shift bytes", BinaryOp::Shr, kBytes, kBytes, "bytes"},
      {"bitor mixed", BinaryOp::BitOr, kAmount, kBytes, "not applicable"},
      {"bitand bools", BinaryOp::BitAnd, kBool, kBool, "not applicable"},
      {"bitand ciphertexts", BinaryOp::BitAnd, c(kAmount), c(kAmount), "not applicable"},
      {"concat text", BinaryOp::Concat, kText, kText, "text"},
      {"concat bytes", BinaryOp::Concat, kBytes, kBytes, "bytes"},
      {"concat lists", BinaryOp::Concat, Ty::list(kAmount), Ty::list(kAmount), "[amount]"},
      {"concat different lists", BinaryOp::Concat, Ty::list(kAmount), Ty::list(kText), "not applicable"},
      {"concat amounts", BinaryOp::Concat, kAmount, kAmount, "not applicable"},
      {"concat text and bytes", BinaryOp::Concat, kText, kBytes, "not applicable"},
  });
}

// The left type has to match the list's element type, with two looser rules: a list of unknown
// elements accepts a text, and choices match even when their ids differ, as 0 and 3 do here. Maps
// are refused, so `in` is not a test for a key.
TEST(DispatchBinary, Membership) {
  run({
      {"amount in amounts", BinaryOp::In, kAmount, Ty::list(kAmount), "bool"},
      {"text in amounts", BinaryOp::In, kText, Ty::list(kAmount), "not applicable"},
      {"anything in unknowns", BinaryOp::In, kText, Ty::list(kUnknown), "bool"},
      {"choices of different ids", BinaryOp::In, Ty::Choice{{0}}, Ty::list(Ty::Choice{{3}}), "bool"},
      {"choice in texts", BinaryOp::In, Ty::Choice{{0}}, Ty::list(kText), "not applicable"},
      {"in a map", BinaryOp::In, kAddress, Ty::map(kAddress, kAmount), "not applicable"},
      {"in a non-list", BinaryOp::In, kAmount, kAmount, "not applicable"},
  });
}

// Once one operand is unknown the result is unknown for every operator tried, including pairs that
// would be refused if both types were known. Keeping the answer unknown stops one earlier error
// from causing a second one here.
TEST(DispatchBinary, UnknownOperandGivesUnknownWithoutLifts) {
  for (BinaryOp op : {BinaryOp::Add, BinaryOp::Div, BinaryOp::Lt, BinaryOp::And, BinaryOp::Concat, BinaryOp::In}) {
    SCOPED_TRACE(binop_name(op));
    // An ordinary plain left side beside a ciphertext would be marked L. The missing flag shows
    // that no lift is asked for when the type is not known.
    EXPECT_EQ(describe(dispatch_binary(op, kUnknown, c(kAmount))), "<unknown>");
    EXPECT_EQ(describe(dispatch_binary(op, kAddress, kUnknown)), "<unknown>");
  }
}

TEST(DispatchUnary, Table) {
  struct Case {
    std::string_view name;
    UnaryOp op;
    Ty operand;
    // Nullopt means the operator does not apply to the operand. That differs from an unknown type,
    // which is a valid answer.
    std::optional<Ty> expected;
  };
  // Negation is defined for amounts and durations but not for a point in time. Encryption carries
  // over to `!` on a bool and not to `-` on an amount.
  const Case cases[] = {
      {"not bool", UnaryOp::Not, kBool, kBool},
      {"not encrypted bool", UnaryOp::Not, c(kBool), c(kBool)},
      {"not amount", UnaryOp::Not, kAmount, std::nullopt},
      {"not encrypted amount", UnaryOp::Not, c(kAmount), std::nullopt},
      {"negate amount", UnaryOp::Neg, kAmount, kAmount},
      {"negate duration", UnaryOp::Neg, kDuration, kDuration},
      {"negate time", UnaryOp::Neg, kTime, std::nullopt},
      {"negate encrypted amount", UnaryOp::Neg, c(kAmount), std::nullopt},
      {"bitnot amount", UnaryOp::BitNot, kAmount, kAmount},
      {"bitnot bytes", UnaryOp::BitNot, kBytes, kBytes},
      {"bitnot bool", UnaryOp::BitNot, kBool, std::nullopt},
      {"unknown", UnaryOp::Neg, kUnknown, kUnknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dispatch_unary(c.op, c.operand), c.expected);
  }
}

// The strings are the symbols as written in source, so `++` stands for concatenation and `in` is
// spelled as a word.
TEST(OperatorNames, MatchTheSourceSymbols) {
  EXPECT_EQ(binop_name(BinaryOp::Add), "+");
  EXPECT_EQ(binop_name(BinaryOp::Ne), "!=");
  EXPECT_EQ(binop_name(BinaryOp::Or), "||");
  EXPECT_EQ(binop_name(BinaryOp::Shr), ">>");
  EXPECT_EQ(binop_name(BinaryOp::Concat), "++");
  EXPECT_EQ(binop_name(BinaryOp::In), "in");
  EXPECT_EQ(unop_name(UnaryOp::Not), "!");
  EXPECT_EQ(unop_name(UnaryOp::Neg), "-");
  EXPECT_EQ(unop_name(UnaryOp::BitNot), "~");
}

}  // namespace
}  // namespace zerlinth::types
