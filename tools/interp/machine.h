#pragma once

#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "parser/ast.h"
#include "tools/interp/value.h"
#include "tools/interp/word.h"
#include "types/table.h"

// The reference meaning of a program: its actions and views run directly over the checked
// syntax tree on a model of contract storage, with nothing shared with the lowering.
//
// The storage layout rule: fields take slots in declaration order from 0; a field with
// `@slot(n)` lives in slot n and does not move the counter; every other field takes the next
// slots, as many as its size: one for a word, a text, a map or a list, the sum of its
// members' sizes for a struct (nothing is packed). Member j of a struct at slot p lives from
// p plus the sizes of the members before it (a nested struct inline). A map's entry for key k
// lives from Keccak-256(k . s), both 32-byte words, s the map's slot; a text or byte-string
// key is its bytes alone, unpadded; a map of maps nests (Keccak-256(k2 . Keccak-256(k1 . s))).
// A list keeps its length at s and element i from Keccak-256(s) + i * size(element).
//
// Texts, byte strings and `pq_key`s are values held whole (their bytes). At its slot p, one
// of them is stored as Solidity stores `string` and `bytes`: n <= 31 bytes left-aligned in the
// slot with 2n in its lowest byte; n >= 32 as 2n + 1 in the slot and the bytes from slot
// Keccak-256(p) on, zero-padded. Storing a value over a longer one zeroes the data slots it
// no longer uses. Fields, map values and list elements all follow that rule at their slot.
//
// What a caller sees: arithmetic on amounts, times and durations reverts on overflow and
// underflow, division and remainder by zero revert, and negating a non-zero amount reverts;
// `&&` and `||` evaluate their right side only when needed; a false `when` or `given`, and
// an `only` whose principal is not the caller, revert with empty data; `revert_with E(args)`
// reverts with E's selector and the ABI encoding of its arguments as one tuple; `emit` logs
// the event's topic, its indexed arguments as topics (a text or byte string as the Keccak-256
// of its bytes) and the others as one ABI tuple in the data; a view returns the ABI encoding
// of its value; `==` and `!=` on texts compare length and bytes, `++` joins them, `.len` is
// the length in bytes, `b[i]` is the one-byte string at i (a revert with empty data when
// i >= len) and `keccak(...)` hashes the exact bytes of each text or byte-string operand and
// 32 bytes of each word operand, in order; `msg.data` is the call's data (the selector and
// the standard encoding of its arguments, empty at deployment); a reverted call leaves storage
// and logs as they were; field initialisers are stored at deployment; list elements are read
// and written only below the length (a revert with empty data otherwise).
//
// Structs and lists reached through storage are places: a member or element is read and
// written at its own slots; reading a struct or list whole copies it (a later write to the
// place does not change the copy), and writing one whole writes every member, or the length
// and every element (a shorter list clears the elements past its length, every slot of them).
// `delete` sets a place to its zero value, clearing every slot a text or list used. A view's
// struct result is an ABI tuple, its list result an ABI array.
//
// Encrypted values follow the mock chain's model, where a ciphertext handle stands for its
// plaintext: the machine holds and stores the plaintext (a parameter arrives as one, and a
// caller compares a stored handle by its plaintext); encrypted amounts and bools compute as
// plaintext ones, which matches the mock's wrapping arithmetic as long as no result wraps;
// `encrypted_when` runs the arm its condition chooses.
// A value of a choice is the number of its variant (declaration order, from 0), a word like
// any other in storage, comparisons, events and results, and `uint8` in the ABI. A text
// literal the type checker gave a choice type stands for its variant's number; a choice
// parameter (also inside a struct or list parameter) above its last variant's number, or above
// 255 for a `choice` without values, reverts the call with empty data before anything else
// runs. `match` compares its value with each arm's pattern in the order written and runs (or
// gives) the first arm that is equal. `Math.sum` adds a list of amounts (reverting past
// 2^256 - 1), `Math.avg` divides that sum by the length rounded down and `Math.median` is the
// element at (n - 1) / 2 of a sorted copy; both revert with empty data on an empty list.
// A view called inside the contract evaluates its arguments in order in the caller, checks
// its own guards (a failing one reverts the whole call) and gives its body's value, with only
// its parameters as locals.
namespace zerlinth::interp {

// What the interpreter knows of a type: how it is stored and how it crosses the ABI.
struct Shape {
  enum class Kind { Word, Bytes, Struct, List, Map };
  Kind kind = Kind::Word;
  // The canonical ABI type: "uint256", "string", "(uint256,address)", "uint256[]".
  std::string abi;
  // A struct's members and their slot offsets.
  std::vector<std::string> member_names;
  std::vector<const Shape*> members;
  std::vector<std::uint64_t> offsets;
  // A list's element or a map's value; a map's key.
  const Shape* element = nullptr;
  const Shape* key = nullptr;
  // Slots taken in storage.
  std::uint64_t size = 1;
  // For a choice, the largest number a value may have (its last variant's, or 255 for a
  // `choice` without values); nothing for any other shape.
  std::optional<std::uint64_t> choice_limit;

  // The index of member `name`, or -1.
  int member(const std::string& name) const {
    for (std::size_t k = 0; k < member_names.size(); ++k) {
      if (member_names[k] == name) return static_cast<int>(k);
    }
    return -1;
  }
};

// One call: the function's name, its arguments (a word, the bytes of a text, byte string or
// `pq_key` parameter, or a composite for a struct or list parameter, its shape left null),
// the caller and the block time.
struct Call {
  std::string function;
  std::vector<Value> args;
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
  // Lays out the fields of `file`; throws Unsupported for a field it cannot model. `types` is
  // the type checker's table for `file`: it says which text literals stand for a variant of a
  // choice.
  Machine(const parser::File& file, const types::TypeTable& types);

  // Runs the field initialisers; the outcome lists the slot of every field that is not a map
  // or list (and the data slots of the long texts stored).
  Outcome deploy(const Word& deployer, const Word& time);
  // Runs one action or view. Throws std::invalid_argument when an argument's kind (word or
  // bytes) does not fit its parameter.
  Outcome run(const Call& call);

 private:
  // A field of one value (a word, a byte string or a struct) at its slots, a map or a list.
  enum class FieldKind { Single, Map, List };
  struct FieldInfo {
    const parser::FieldDecl* decl;
    FieldKind kind;
    Word slot;
    const Shape* shape;
  };
  // A place in storage: a field, a member of a struct there, an element or an entry.
  struct Place {
    const Shape* shape;
    Word slot;
  };
  struct Frame;

  // The shape of a type; struct names resolve to the file's structs.
  const Shape* shape_of(const parser::Type& ty, int depth = 0);
  const Shape* struct_shape(const std::string& name, int depth);
  // The shape of a choice with `variants` values (none: a `choice` written without them).
  const Shape* choice_shape(std::size_t variants);
  // `Name(type1,type2)`, the canonical signature of an event or error from its members.
  template <class Members>
  std::string signature_of(const std::string& name, const Members& members);

  Word sload(const Word& slot);
  void sstore(const Word& slot, const Word& value);
  // The value at `slot`: a word, or a byte string in its storage layout.
  Value load(const Word& slot, bool bytes);
  void store(const Word& slot, const Value& value);
  // A value of any shape read whole from, written whole to, or cleared at its place.
  Value load_at(const Shape& shape, const Word& slot);
  void store_at(const Shape& shape, const Word& slot, const Value& value);
  void clear_at(const Shape& shape, const Word& slot);
  // Marks the head slots of a value of `shape` at `slot` as read (a deployment's outcome).
  void touch_at(const Shape& shape, const Word& slot);
  const FieldInfo* field(const std::string& name) const;

  // The storage place an expression or assignment target names, or nullopt when it does not
  // start at a field (a local, a literal, a computed value). Indexing a list checks the index.
  std::optional<Place> place_of(Frame& frame, const parser::Expr& expr);
  std::optional<Place> place_of(Frame& frame, const parser::LValue& target);
  Place member_place(const Place& object, const std::string& member);
  Place index_place(const Place& object, const Value& key, bool checked = true);

  Value eval(Frame& frame, const parser::Expr& expr);
  // A word-typed expression's value.
  Word eval_word(Frame& frame, const parser::Expr& expr);
  Value eval_binary(Frame& frame, const parser::BinaryExpr& binary);
  // A view of the contract; `min`, `max`, `abs`, `pow` and `sqrt`, built in or from `Math`;
  // `Math.sum`, `Math.avg` and `Math.median`; `keccak`, built in or from `Crypto`; anything
  // else is not modelled.
  Value eval_call(Frame& frame, const parser::CallExpr& call);
  // `Math.sum`, `Math.avg` and `Math.median` over a list of amounts.
  Value list_statistic(const std::string& name, const Value& list);
  // A view called inside the contract, or nothing when `call` names no view.
  std::optional<Value> call_view(Frame& frame, const parser::CallExpr& call);
  // The number of the variant a text literal (possibly in parentheses) stands for, when the
  // type checker gave it a choice type.
  std::optional<Word> choice_literal(const parser::Expr& expr) const;
  // The index of the first arm whose pattern equals `value` (Unsupported when none does).
  template <class Arms>
  std::size_t match_arm(Frame& frame, const Word& value, const Arms& arms);
  void exec_block(Frame& frame, const parser::Block& block);
  // `encrypted_when` over plaintexts: the arm its condition chooses.
  void exec_encrypted_when(Frame& frame, const parser::EncryptedWhenStmt& stmt);
  void exec(Frame& frame, const parser::Stmt& stmt);
  void assign(Frame& frame, const parser::AssignStmt& stmt);
  void check_guards(Frame& frame, const std::vector<parser::Guard>& guards);

  const parser::File& file_;
  const types::TypeTable& types_;
  // Fields that list a choice's values, by name: a type written as that name is the choice.
  std::map<std::string, const parser::ChoiceType*> choices_;
  // Views by name, and how deep views called inside views are nested now.
  std::map<std::string, const parser::ViewDecl*> views_;
  int view_depth_ = 0;
  std::map<std::string, FieldInfo> fields_;
  std::vector<std::string> field_order_;
  std::map<std::string, const parser::StructDecl*> structs_;
  std::deque<Shape> shapes_;
  std::map<Word, Word> storage_;
  std::set<Word> touched_;
  std::vector<Log> logs_;
  Word deployer_;
};

// The zero value of a shape (a list empty).
Value zero_value(const Shape& shape);
// The standard ABI encoding of values of the given shapes as one tuple.
Bytes abi_encode(const std::vector<const Shape*>& shapes, const std::vector<Value>& values);

// The ABI type of a word-sized source type ("uint8" for a choice), "string" for `text`,
// "bytes" for `bytes` and `pq_key`, or Unsupported.
std::string abi_type(const parser::Type& ty);
// Whether values of the type are byte strings: `text`, `bytes` or `pq_key`.
bool is_byte_string(const parser::Type& ty);

}  // namespace zerlinth::interp
