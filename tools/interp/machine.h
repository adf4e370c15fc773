#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "parser/ast.h"
#include "tools/interp/word.h"

// The reference meaning of a program: its actions and views run directly over the checked
// syntax tree on a model of contract storage, with nothing shared with the lowering.
//
// The storage layout rule: fields take slots in declaration order from 0; a field with
// `@slot(n)` lives in slot n and does not move the counter; every other field takes the next
// slot (maps and lists one slot each). A map's entry for key k lives at Keccak-256(k . s),
// both 32-byte words, s the map's slot. A list keeps its length at s and element i at
// Keccak-256(s) + i.
//
// What a caller sees: arithmetic on amounts, times and durations reverts on overflow and
// underflow, division and remainder by zero revert, and negating a non-zero amount reverts;
// `&&` and `||` evaluate their right side only when needed; a false `when` or `given`, and
// an `only` whose principal is not the caller, revert with empty data; `revert_with E(args)`
// reverts with E's selector and its arguments as words; `emit` logs the event's topic, its
// indexed arguments as topics and the others as data words; a reverted call leaves storage
// and logs as they were; field initialisers are stored at deployment; list elements are read
// and written only below the length (a revert with empty data otherwise).
namespace zerlinth::interp {

// One call: the function's name, its arguments as words, the caller and the block time.
struct Call {
  std::string function;
  std::vector<Word> args;
  Word caller;
  Word time;
};

struct Log {
  std::vector<Word> topics;
  std::vector<std::uint8_t> data;
};

// What the caller sees of one call, and the storage slots the call read or wrote with their
// values after it.
struct Outcome {
  bool success = false;
  std::vector<std::uint8_t> return_data;
  std::vector<std::uint8_t> revert_data;
  std::vector<Log> logs;
  std::map<Word, Word> storage;
};

// A form the interpreter does not give a meaning to; the program is refused as a whole.
struct Unsupported {
  std::string what;
};

class Machine {
 public:
  // Lays out the fields of `file`; throws Unsupported for a field it cannot model.
  explicit Machine(const parser::File& file);

  // Runs the field initialisers; the outcome lists every word field's slot.
  Outcome deploy(const Word& deployer, const Word& time);
  // Runs one action or view.
  Outcome run(const Call& call);

 private:
  enum class FieldKind { Word, Map, List };
  struct FieldInfo {
    const parser::FieldDecl* decl;
    FieldKind kind;
    Word slot;
  };
  struct Frame;

  Word sload(const Word& slot);
  void sstore(const Word& slot, const Word& value);
  const FieldInfo* field(const std::string& name) const;

  Word eval(Frame& frame, const parser::Expr& expr);
  Word eval_binary(Frame& frame, const parser::BinaryExpr& binary);
  // `min`, `max`, `abs`, `pow` and `sqrt`, built in or from `Math`; anything else is not modelled.
  Word eval_call(Frame& frame, const parser::CallExpr& call);
  std::vector<Word> eval_list(Frame& frame, const parser::Expr& expr);
  Word place_slot(Frame& frame, const parser::Expr& object, const parser::Expr& index, bool for_write);
  void exec_block(Frame& frame, const parser::Block& block);
  void exec(Frame& frame, const parser::Stmt& stmt);
  void assign(Frame& frame, const parser::AssignStmt& stmt);
  void check_guards(Frame& frame, const std::vector<parser::Guard>& guards);

  const parser::File& file_;
  std::map<std::string, FieldInfo> fields_;
  std::vector<std::string> field_order_;
  std::map<Word, Word> storage_;
  std::set<Word> touched_;
  std::vector<Log> logs_;
  Word deployer_;
};

// The ABI type of a word-sized source type, or Unsupported.
std::string abi_type(const parser::Type& ty);

}  // namespace zerlinth::interp
