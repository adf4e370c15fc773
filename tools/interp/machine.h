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
  // Lays out the fields of `file`; throws Unsupported for a field it cannot model.
  explicit Machine(const parser::File& file);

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
  // `min`, `max`, `abs`, `pow` and `sqrt`, built in or from `Math`, and `keccak`, built in or
  // from `Crypto`; anything else is not modelled.
  Value eval_call(Frame& frame, const parser::CallExpr& call);
  void exec_block(Frame& frame, const parser::Block& block);
  // `encrypted_when` over plaintexts: the arm its condition chooses.
  void exec_encrypted_when(Frame& frame, const parser::EncryptedWhenStmt& stmt);
  void exec(Frame& frame, const parser::Stmt& stmt);
  void assign(Frame& frame, const parser::AssignStmt& stmt);
  void check_guards(Frame& frame, const std::vector<parser::Guard>& guards);

  const parser::File& file_;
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

// The ABI type of a word-sized source type, "string" for `text`, "bytes" for `bytes` and
// `pq_key`, or Unsupported.
std::string abi_type(const parser::Type& ty);
// Whether values of the type are byte strings: `text`, `bytes` or `pq_key`.
bool is_byte_string(const parser::Type& ty);

}  // namespace zerlinth::interp
