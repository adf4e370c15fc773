/*
 * Runs a type-checked module straight from its syntax tree against a storage map of 256-bit slots
 * and words. The constructor gives each field a shape and a slot; deploy then runs the
 * initialisers, and run executes one action or view per call. Expressions evaluate to values,
 * while names, members and indexes that live in storage resolve to places, a shape with a slot,
 * for reading and writing. Revert and Returned are exceptions that unwind within a call;
 * Unsupported passes out to the host. Slots read or written gather in touched_, are reported in
 * the Outcome and then cleared.
 */
#include "tools/interp/machine.h"

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <variant>

#include "support/overloaded.h"

namespace zerlinth::interp {
namespace {

using namespace parser;

// A revert with its data; unwinds to the call's entry.
struct Revert {
  // Empty for a failed check or guard; for `revert_with` it holds the error's selector followed by
  // its encoded arguments.
  std::vector<std::uint8_t> data;
};
// `return` in an action: unwinds to the call's entry.
struct Returned {};

[[noreturn]] void revert_empty() { throw Revert{}; }

// Thrown for what the machine does not model. Neither run nor deploy catches it, so it cannot be
// mistaken for the program reverting.
[[noreturn]] void unsupported(std::string what) { throw Unsupported{std::move(what)}; }

// A value the type checker guarantees is a word.
const Word& word_of(const Value& v) {
  if (const Word* w = std::get_if<Word>(&v)) return *w;
  unsupported("a text or byte string where a word is expected");
}

// A value the type checker guarantees is a byte string.
const Bytes& bytes_value(const Value& v) {
  if (const Bytes* b = bytes_of(v)) return *b;
  unsupported("a word where a text or byte string is expected");
}

// The bytes of a length that fits in memory; larger lengths are not modelled.
std::size_t small(const Word& w) {
  if (!w.fits(32)) unsupported("a length above 2^32");
  // Once the value fits 32 bits the lowest limb holds all of it, and the other limbs are zero.
  return static_cast<std::size_t>(w.limb[0]);
}

Word bool_word(bool b) { return Word::of(b ? 1 : 0); }

// Checked arithmetic as the program means it: the exact result or a revert.
Word arith(BinaryOp op, const Word& a, const Word& b) {
  // The word operations return the wrapped result with a flag, and a set flag becomes a revert
  // here, so 0 - 1 reverts instead of giving the largest word. Division drops the remainder: 7 / 2
  // is 3 and 7 % 2 is 1. Compound assignment, binary expressions and the list statistics all come
  // through here.
  switch (op) {
    case BinaryOp::Add: {
      auto [r, over] = a.add(b);
      if (over) revert_empty();
      return r;
    }
    case BinaryOp::Sub: {
      auto [r, under] = a.sub(b);
      if (under) revert_empty();
      return r;
    }
    case BinaryOp::Mul: {
      auto [r, over] = a.mul(b);
      if (over) revert_empty();
      return r;
    }
    case BinaryOp::Div:
      if (b.is_zero()) revert_empty();
      return a.divmod(b).first;
    case BinaryOp::Mod:
      if (b.is_zero()) revert_empty();
      return a.divmod(b).second;
    default:
      unsupported("operator " + std::string(to_string(op)));
  }
}

BinaryOp op_of(AssignOp op) {
  switch (op) {
    case AssignOp::Add: return BinaryOp::Add;
    case AssignOp::Sub: return BinaryOp::Sub;
    case AssignOp::Mul: return BinaryOp::Mul;
    case AssignOp::Div: return BinaryOp::Div;
    case AssignOp::Mod: return BinaryOp::Mod;
    // Plain assignment has no operator. The caller handles it before asking, so it falls to the
    // refusal below.
    case AssignOp::Set: break;
  }
  unsupported("assignment operator");
}

// Returns a reference into the tree, past any number of nested parentheses, so `((x))` is
// recognised as the name x wherever the form of an expression matters.
const Expr& strip(const Expr& e) {
  const Expr* at = &e;
  while (const auto* paren = std::get_if<ParenExpr>(&at->node)) at = &*paren->inner;
  return *at;
}

}  // namespace

namespace {

// An encrypted word crosses the ABI as its ciphertext handle, one `bytes32`; the machine holds
// its plaintext, as the mock chain's table of handles does.
std::string encrypted_abi_type(const EncryptedType& e) {
  // Mapping the inner type first means times and durations, which also map to uint256, are
  // accepted along with amounts. An inner type that has no ABI form of its own is refused inside
  // that call.
  const std::string inner = abi_type(*e.inner);
  if (inner != "uint256" && inner != "bool") unsupported("an encrypted value other than an amount or a bool");
  return "bytes32";
}

}  // namespace

// Names the ABI type of a type that fits one word or one byte string. Lists, maps and named types
// are turned into shapes by shape_of before it gets here, so their branches are reached through an
// encrypted inner type. The visitor has to cover each alternative, or it does not compile.
std::string abi_type(const Type& ty) {
  return std::visit(Overloaded{
                        [](const AmountType&) -> std::string { return "uint256"; },
                        [](const TimeType&) -> std::string { return "uint256"; },
                        [](const DurationType&) -> std::string { return "uint256"; },
                        [](const HashType&) -> std::string { return "bytes32"; },
                        [](const AddressType&) -> std::string { return "address"; },
                        [](const BoolType&) -> std::string { return "bool"; },
                        [](const TextType&) -> std::string { return "string"; },
                        [](const ChoiceType&) -> std::string { return "uint8"; },
                        [](const PqKeyType&) -> std::string { return "bytes"; },
                        [](const BytesType&) -> std::string { return "bytes"; },
                        [](const EncryptedType& e) -> std::string { return encrypted_abi_type(e); },
                        [](const ListType&) -> std::string { unsupported("a list as a value"); },
                        [](const MapType&) -> std::string { unsupported("a map as a value"); },
                        [](const PriorityQueueType&) -> std::string { unsupported("a priority queue"); },
                        [](const SharesType&) -> std::string { unsupported("shares"); },
                        [](const NamedType&) -> std::string { unsupported("a named type"); },
                    },
                    ty.node);
}

// These types share one storage layout and one encoding, length first, and shape_of uses this to
// choose between Bytes and Word.
bool is_byte_string(const Type& ty) {
  return std::holds_alternative<TextType>(ty.node) || std::holds_alternative<BytesType>(ty.node) ||
         std::holds_alternative<PqKeyType>(ty.node);
}

// Builds the text that is hashed for an event's topic or an error's selector, with ABI types and
// no spaces. An event `Moved(reached: state)` over a choice field gives `Moved(uint8)`; a struct
// contributes its members in parentheses.
template <class Members>
std::string Machine::signature_of(const std::string& name, const Members& members) {
  std::string signature = name + "(";
  for (std::size_t k = 0; k < members.size(); ++k) signature += (k ? "," : "") + shape_of(members[k].ty)->abi;
  return signature + ")";
}

// The locals of one call, innermost scope last, who calls when, and the call data.
struct Machine::Frame {
  std::vector<std::vector<std::pair<std::string, Value>>> scopes;
  Word caller;
  Word time;
  Bytes data;

  // Walks from the innermost scope outwards, so a name in a block hides the same name outside it.
  // Null means the name is not a local, and callers then try the fields. The pointer holds until
  // its scope gains a name or is popped.
  Value* local(const std::string& name) {
    for (auto scope = scopes.rbegin(); scope != scopes.rend(); ++scope) {
      for (auto& [n, v] : *scope) {
        if (n == name) return &v;
      }
    }
    return nullptr;
  }
};

// Works in two passes. Structs, views and choice names are collected first, because a field may
// use a type declared further down; slots are handed out in the second pass. The maps keep
// pointers into the given file, so the file must outlive the machine.
Machine::Machine(const File& file, const types::TypeTable& types) : file_(file), types_(types) {
  if (!file.imports.empty() || !file.externals.empty()) unsupported("imports and external contracts");
  if (file.top_level.kind != ConstructKind::Module) unsupported("a construct other than `module`");
  if (file.top_level.modifier) unsupported("a construct modifier");
  for (const TopLevelDecl& decl : file.top_level.decls) {
    if (const auto* st = decl.as<StructDecl>()) structs_.emplace(st->name.name, st);
    if (const auto* v = decl.as<ViewDecl>()) views_.emplace(v->name.name, v);
    // A field that lists a choice's values names that choice, for every declaration.
    const auto* f = decl.as<FieldDecl>();
    const auto* choice = f ? std::get_if<ChoiceType>(&f->ty.node) : nullptr;
    // A bare `choice` lists no values and therefore does not name one.
    if (choice && !choice->values.empty()) choices_.emplace(f->name.name, choice);
  }
  std::uint64_t counter = 0;
  for (const TopLevelDecl& decl : file.top_level.decls) {
    const auto* f = decl.as<FieldDecl>();
    if (!f) continue;
    const Shape* shape = shape_of(f->ty);
    // Words, texts and structs count as Single. The kind matters to deploy, which initialises
    // Single fields alone, and to `append`, which wants a List.
    FieldInfo info{f, FieldKind::Single, Word{}, shape};
    if (shape->kind == Shape::Kind::Map) info.kind = FieldKind::Map;
    if (shape->kind == Shape::Kind::List) info.kind = FieldKind::List;
    if (f->visibility == Visibility::Encrypted) unsupported("an encrypted field");
    std::optional<std::uint64_t> explicit_slot;
    for (const Annotation& a : f->annotations) {
      if (a.name.name != "slot") unsupported("annotation @" + a.name.name);
      const auto* arg = a.args.size() == 1 ? std::get_if<Expr>(&a.args[0]) : nullptr;
      const auto* lit = arg ? std::get_if<LiteralExpr>(&arg->node) : nullptr;
      const auto* n = lit ? std::get_if<IntLiteral>(&lit->value) : nullptr;
      // The argument has to be a single integer literal; an expression, even a constant one, is
      // refused.
      if (!n) unsupported("@slot without one integer");
      explicit_slot = static_cast<std::uint64_t>(n->value);
    }
    info.slot = Word::of(explicit_slot ? *explicit_slot : counter);
    // A field with an explicit slot does not advance the counter. With a one-slot field a, then b
    // at `@slot(7)`, then c, the slots are 0, 7 and 1. Other fields advance it by the number of
    // slots their shape takes, so a struct's members get consecutive slots.
    if (!explicit_slot) counter += shape->size;
    fields_.emplace(f->name.name, info);
    // Kept apart from the lookup by name so that deploy can run the initialisers in declaration
    // order.
    field_order_.push_back(f->name.name);
  }
}

// A choice is stored and encoded as its variant's number, and choice_limit is the highest number
// allowed: 2 for three variants. A bare choice lists none and accepts anything a uint8 holds, up
// to 255.
const Shape* Machine::choice_shape(std::size_t variants) {
  Shape shape;
  shape.abi = "uint8";
  if (variants > 256) unsupported("a choice of more than 256 values");
  shape.choice_limit = variants == 0 ? 255 : variants - 1;
  shapes_.push_back(std::move(shape));
  // Fields and composite values keep these pointers, so shapes_ must leave its elements in place
  // as it grows. Each request adds a new shape, so compare kinds rather than addresses to tell
  // whether two shapes are alike.
  return &shapes_.back();
}

const Shape* Machine::struct_shape(const std::string& name, int depth) {
  // A name may stand for a choice field instead of a struct, and that is tried first.
  if (auto choice = choices_.find(name); choice != choices_.end()) return choice_shape(choice->second->values.size());
  auto it = structs_.find(name);
  if (it == structs_.end()) unsupported("the type `" + name + "`");
  // The type checker refuses a struct that contains itself; nesting this deep is not modelled.
  if (depth > 32) unsupported("structs nested more than 32 deep");
  Shape shape;
  shape.kind = Shape::Kind::Struct;
  // Starts at zero because size is the running total that becomes each member's offset. Members of
  // 1, 2 and 1 slots get offsets 0, 1 and 3, and the struct takes 4.
  shape.size = 0;
  shape.abi = "(";
  for (const FieldDecl& m : it->second->fields) {
    const Shape* member = shape_of(m.ty, depth + 1);
    // Structs are loaded, copied and encoded whole, which a map cannot be, as its keys are not
    // recorded.
    if (member->kind == Shape::Kind::Map) unsupported("a map inside a struct");
    shape.abi += (shape.members.empty() ? "" : ",") + member->abi;
    shape.member_names.push_back(m.name.name);
    shape.members.push_back(member);
    // The offset is taken before this member's size is added; swapping the two lines would place
    // the member one member too far.
    shape.offsets.push_back(shape.size);
    shape.size += member->size;
  }
  shape.abi += ")";
  if (shape.members.empty()) unsupported("a struct without members");
  shapes_.push_back(std::move(shape));
  return &shapes_.back();
}

// Builds the layout of a type recursively: how many slots it takes, its ABI name and the shapes
// inside it. Named types and choices are delegated and return early; the rest fill in the local
// shape. The depth count goes along through structs and lists, so a type that contains itself ends
// in a refusal and not in endless recursion.
const Shape* Machine::shape_of(const Type& ty, int depth) {
  if (depth > 64) unsupported("types nested more than 64 deep");
  Shape shape;
  if (const auto* named = std::get_if<NamedType>(&ty.node)) return struct_shape(named->name.name, depth);
  if (const auto* choice = std::get_if<ChoiceType>(&ty.node)) return choice_shape(choice->values.size());
  if (const auto* list = std::get_if<ListType>(&ty.node)) {
    shape.kind = Shape::Kind::List;
    shape.element = shape_of(*list->element, depth + 1);
    if (shape.element->kind == Shape::Kind::Map) unsupported("a list of maps");
    shape.abi = shape.element->abi + "[]";
  } else if (const auto* map = std::get_if<MapType>(&ty.node)) {
    shape.kind = Shape::Kind::Map;
    shape.key = shape_of(*map->key, depth + 1);
    // A key is hashed together with the map's slot to find its entry, and that is modelled for one
    // word or one byte string.
    if (shape.key->kind != Shape::Kind::Word && shape.key->kind != Shape::Kind::Bytes) unsupported("a map keyed by a struct or list");
    shape.element = shape_of(*map->value, depth + 1);
    // A placeholder, since a map is refused wherever a value would be encoded.
    shape.abi = "map";
  } else {
    shape.abi = abi_type(ty);
    shape.kind = is_byte_string(ty) ? Shape::Kind::Bytes : Shape::Kind::Word;
  }
  shapes_.push_back(std::move(shape));
  return &shapes_.back();
}

// The value that reads back from untouched storage: zero, an empty text, an empty list, or a
// struct of such values. `append` fills members that were not named with it.
Value zero_value(const Shape& shape) {
  switch (shape.kind) {
    case Shape::Kind::Word: return Word{};
    case Shape::Kind::Bytes: return Bytes{};
    case Shape::Kind::List: return std::make_shared<const Composite>(Composite{&shape, {}});
    case Shape::Kind::Struct: {
      Composite c{&shape, {}};
      for (const Shape* m : shape.members) c.items.push_back(zero_value(*m));
      return std::make_shared<const Composite>(std::move(c));
    }
    case Shape::Kind::Map: break;
  }
  unsupported("a map as a value");
}

namespace {

// Dynamic means the encoded size depends on the value. A struct is dynamic as soon as one member
// is, however deeply nested, and is then reached through an offset instead of being written in
// line.
bool is_dynamic(const Shape& shape) {
  if (shape.kind == Shape::Kind::Bytes || shape.kind == Shape::Kind::List) return true;
  if (shape.kind == Shape::Kind::Struct) {
    return std::any_of(shape.members.begin(), shape.members.end(), [](const Shape* m) { return is_dynamic(*m); });
  }
  return false;
}

// Declared early because the two encoders call each other: a struct or list is a tuple of items,
// and each item may again be a struct or list.
void encode_into(Bytes& out, const Shape& shape, const Value& value);

// Heads, then tails: a dynamic item's head is the offset of its tail from the first head.
void encode_tuple(Bytes& out, const std::vector<const Shape*>& shapes, const std::vector<Value>& values) {
  // Example for an amount 5 and the text "hi": the heads take 64 bytes, so the output is the word
  // 5, the offset 64, the length 2 and then "hi" padded to 32 bytes.
  if (shapes.size() != values.size()) unsupported("a struct or list of the wrong size");
  Bytes head, tail;
  std::size_t heads = 0;
  for (const Shape* s : shapes) heads += is_dynamic(*s) ? 32 : 0;
  // A static struct is inline: its heads take 32 bytes per word it holds.
  std::vector<Bytes> statics(shapes.size());
  // The total size of the heads must be known before the first offset is written. Static items are
  // therefore encoded now to learn their size, and kept for the second loop.
  for (std::size_t k = 0; k < shapes.size(); ++k) {
    if (!is_dynamic(*shapes[k])) {
      encode_into(statics[k], *shapes[k], values[k]);
      heads += statics[k].size();
    }
  }
  for (std::size_t k = 0; k < shapes.size(); ++k) {
    if (is_dynamic(*shapes[k])) {
      // The offset is taken before the item is appended, so it points at the start of its tail.
      append_word(head, Word::of(heads + tail.size()));
      encode_into(tail, *shapes[k], values[k]);
    } else {
      head.insert(head.end(), statics[k].begin(), statics[k].end());
    }
  }
  out.insert(out.end(), head.begin(), head.end());
  out.insert(out.end(), tail.begin(), tail.end());
}

void encode_into(Bytes& out, const Shape& shape, const Value& value) {
  switch (shape.kind) {
    case Shape::Kind::Word: append_word(out, word_of(value)); return;
    case Shape::Kind::Bytes: {
      const Bytes& b = bytes_value(value);
      // The length word counts the real bytes; the zero padding that follows is not part of it.
      append_word(out, Word::of(b.size()));
      append_padded(out, b);
      return;
    }
    case Shape::Kind::Struct: {
      const Composite* c = composite_of(value);
      if (!c) unsupported("a word where a struct is expected");
      encode_tuple(out, shape.members, c->items);
      return;
    }
    case Shape::Kind::List: {
      const Composite* c = composite_of(value);
      if (!c) unsupported("a word where a list is expected");
      append_word(out, Word::of(c->items.size()));
      // The elements are encoded as a tuple of their own after the length word, so offsets inside
      // a list count from behind the length and not from the list's start.
      encode_tuple(out, std::vector<const Shape*>(c->items.size(), shape.element), c->items);
      return;
    }
    case Shape::Kind::Map: break;
  }
  unsupported("a map as a value");
}

// Whether `value` has the kind `shape` needs, all the way down; a composite takes the shape.
std::optional<Value> fit(const Shape& shape, const Value& value) {
  // Values supplied from outside may carry no shape or a different one. Structs and lists are
  // rebuilt here with the machine's own shape, since member access later relies on it. A mismatch
  // at any depth makes the whole result nullopt, which run reports as a bad argument.
  switch (shape.kind) {
    case Shape::Kind::Word:
      if (std::holds_alternative<Word>(value)) return value;
      return std::nullopt;
    case Shape::Kind::Bytes:
      if (bytes_of(value)) return value;
      return std::nullopt;
    case Shape::Kind::Struct:
    case Shape::Kind::List: {
      const Composite* c = composite_of(value);
      // A struct must have exactly its members; a list may have any length, including none.
      if (!c || (shape.kind == Shape::Kind::Struct && c->items.size() != shape.members.size())) return std::nullopt;
      Composite out{&shape, {}};
      for (std::size_t k = 0; k < c->items.size(); ++k) {
        auto item = fit(shape.kind == Shape::Kind::Struct ? *shape.members[k] : *shape.element, c->items[k]);
        if (!item) return std::nullopt;
        out.items.push_back(std::move(*item));
      }
      return std::make_shared<const Composite>(std::move(out));
    }
    case Shape::Kind::Map: break;
  }
  return std::nullopt;
}

}  // namespace

Bytes abi_encode(const std::vector<const Shape*>& shapes, const std::vector<Value>& values) {
  Bytes out;
  encode_tuple(out, shapes, values);
  return out;
}

const Machine::FieldInfo* Machine::field(const std::string& name) const {
  auto it = fields_.find(name);
  return it == fields_.end() ? nullptr : &it->second;
}

// Reads are recorded as well as writes, so the Outcome also shows slots a call merely looked at. A
// slot that is not in the map reads as zero.
Word Machine::sload(const Word& slot) {
  touched_.insert(slot);
  auto it = storage_.find(slot);
  return it == storage_.end() ? Word{} : it->second;
}

// Zero is stored by removing the entry, so storage_ holds nonzero words alone and an erased slot
// looks the same as one that was never written.
void Machine::sstore(const Word& slot, const Word& value) {
  touched_.insert(slot);
  if (value.is_zero()) {
    storage_.erase(slot);
  } else {
    storage_[slot] = value;
  }
}

// Reads either a plain word or a text. The lowest bit of a text's head word tells its two forms
// apart: clear for a short text held in the slot itself, set for a long one held elsewhere.
Value Machine::load(const Word& slot, bool bytes) {
  const Word head = sload(slot);
  if (!bytes) return head;
  const auto head_bytes = head.bytes();
  if (!head.bit(0)) {
    // Short: the bytes left-aligned, twice the length in the lowest byte.
    const std::size_t n = head_bytes[31] / 2;
    // The byte could encode up to 127, but a short text has at most 31 bytes beside its length
    // byte.
    if (n > 31) unsupported("a text slot holding a short length above 31");
    return Bytes(head_bytes.begin(), head_bytes.begin() + static_cast<std::ptrdiff_t>(n));
  }
  // A long text's head is twice the length plus one, so shifting right by one gives the length: 81
  // means 40 bytes, which occupy two slots starting at the hash of this slot.
  const std::size_t n = small(head.shr(1));
  Bytes out;
  const Word base = keccak_words({slot});
  for (std::size_t k = 0; k * 32 < n; ++k) append_word(out, sload(base.add(Word::of(k)).first));
  // Whole 32-byte slots were appended; this cuts off the padding of the last one.
  out.resize(n);
  return out;
}

// Writes a word, or a text in its short or long form, and then clears what a longer earlier text
// leaves over. The old head has to be read before it is overwritten, as it is the one record of
// how many data slots were in use.
void Machine::store(const Word& slot, const Value& value) {
  const Bytes* bytes = bytes_of(value);
  if (!bytes) return sstore(slot, std::get<Word>(value));
  // The data slots the old value used, zeroed below past the ones the new value uses.
  const Word old = sload(slot);
  // Rounds up to whole slots, so an old text of 70 bytes used 3. A short old text used none.
  const std::size_t old_slots = old.bit(0) ? (small(old.shr(1)) + 31) / 32 : 0;
  const Word base = keccak_words({slot});
  std::size_t used = 0;
  const std::size_t n = bytes->size();
  // Up to 31 bytes fit beside the length byte. The doubled length is at most 62 and even, which
  // keeps the lowest bit clear.
  if (n <= 31) {
    std::array<std::uint8_t, 32> head{};
    std::copy(bytes->begin(), bytes->end(), head.begin());
    head[31] = static_cast<std::uint8_t>(2 * n);
    sstore(slot, Word::from_bytes(head.data(), head.size()));
  } else {
    // The added one makes the head odd and marks the long form. The text itself goes to
    // consecutive slots from the hash of this slot, with the last chunk padded with zeros.
    sstore(slot, Word::of(2 * n + 1));
    for (; used * 32 < n; ++used) {
      std::array<std::uint8_t, 32> chunk{};
      std::copy(bytes->begin() + static_cast<std::ptrdiff_t>(used * 32),
                bytes->begin() + static_cast<std::ptrdiff_t>(std::min(n, used * 32 + 32)), chunk.begin());
      sstore(base.add(Word::of(used)).first, Word::from_bytes(chunk.data(), chunk.size()));
    }
  }
  // Going from 70 bytes to 40 clears the third data slot. Going from a long text to a short one
  // clears all of them, because used is still 0.
  for (std::size_t k = used; k < old_slots; ++k) sstore(base.add(Word::of(k)).first, Word{});
}

// Reads a whole value, following the shape down to its words and texts. The result is a copy
// tagged with its shape, so later writes to storage do not alter it.
Value Machine::load_at(const Shape& shape, const Word& slot) {
  switch (shape.kind) {
    case Shape::Kind::Word: return sload(slot);
    case Shape::Kind::Bytes: return load(slot, true);
    case Shape::Kind::Struct: {
      Composite c{&shape, {}};
      for (std::size_t k = 0; k < shape.members.size(); ++k) {
        c.items.push_back(load_at(*shape.members[k], slot.add(Word::of(shape.offsets[k])).first));
      }
      return std::make_shared<const Composite>(std::move(c));
    }
    case Shape::Kind::List: {
      const std::size_t n = small(sload(slot));
      const Word base = keccak_words({slot});
      Composite c{&shape, {}};
      for (std::size_t i = 0; i < n; ++i) {
        // Element i starts i times the element's size after the hash of the list's slot: with
        // two-slot elements, element 3 is at base + 6.
        c.items.push_back(load_at(*shape.element, base.add(Word::of(i).mul(Word::of(shape.element->size)).first).first));
      }
      return std::make_shared<const Composite>(std::move(c));
    }
    case Shape::Kind::Map: break;
  }
  unsupported("a map as a value");
}

// Mirrors load_at for writing. A struct value must have one item per member, and a list replaces
// the stored one entirely, including its length.
void Machine::store_at(const Shape& shape, const Word& slot, const Value& value) {
  switch (shape.kind) {
    case Shape::Kind::Word: return sstore(slot, word_of(value));
    case Shape::Kind::Bytes: return store(slot, bytes_value(value));
    case Shape::Kind::Struct: {
      const Composite* c = composite_of(value);
      if (!c || c->items.size() != shape.members.size()) unsupported("a value that is not this struct");
      for (std::size_t k = 0; k < shape.members.size(); ++k) {
        store_at(*shape.members[k], slot.add(Word::of(shape.offsets[k])).first, c->items[k]);
      }
      return;
    }
    case Shape::Kind::List: {
      const Composite* c = composite_of(value);
      if (!c) unsupported("a value that is not a list");
      // Elements past the new length are cleared, every slot they used.
      const std::size_t old = small(sload(slot));
      const Word base = keccak_words({slot});
      const auto at = [&](std::size_t i) { return base.add(Word::of(i).mul(Word::of(shape.element->size)).first).first; };
      // The value was loaded or built before this point, so a list can be assigned to itself
      // without reading slots that are being overwritten.
      for (std::size_t i = 0; i < c->items.size(); ++i) store_at(*shape.element, at(i), c->items[i]);
      for (std::size_t i = c->items.size(); i < old; ++i) clear_at(*shape.element, at(i));
      sstore(slot, Word::of(c->items.size()));
      return;
    }
    case Shape::Kind::Map: break;
  }
  unsupported("a whole map written");
}

// Resets a value to zero along its shape. Texts go through store with an empty value, which also
// clears the data slots of a long text.
void Machine::clear_at(const Shape& shape, const Word& slot) {
  switch (shape.kind) {
    case Shape::Kind::Word: return sstore(slot, Word{});
    case Shape::Kind::Bytes: return store(slot, Bytes{});
    case Shape::Kind::Struct:
      for (std::size_t k = 0; k < shape.members.size(); ++k) clear_at(*shape.members[k], slot.add(Word::of(shape.offsets[k])).first);
      return;
    case Shape::Kind::List: {
      // The length has to be read before it is zeroed below, or the elements would be left behind
      // in storage.
      const std::size_t n = small(sload(slot));
      const Word base = keccak_words({slot});
      for (std::size_t i = 0; i < n; ++i) clear_at(*shape.element, base.add(Word::of(i).mul(Word::of(shape.element->size)).first).first);
      sstore(slot, Word{});
      return;
    }
    case Shape::Kind::Map: break;
  }
  unsupported("a delete of a whole map");
}

// Marks the slots a field occupies directly, so they appear in the Outcome. For a text or list
// that is the head or length slot; a struct is followed into its members.
void Machine::touch_at(const Shape& shape, const Word& slot) {
  if (shape.kind == Shape::Kind::Struct) {
    for (std::size_t k = 0; k < shape.members.size(); ++k) touch_at(*shape.members[k], slot.add(Word::of(shape.offsets[k])).first);
  } else if (shape.kind != Shape::Kind::Map) {
    touched_.insert(slot);
  }
}

// Runs the initialisers in declaration order with the deployer as caller, so an initialiser can
// read the fields initialised before it. Maps and lists start empty and may not have an
// initialiser. A revert stops the loop and is reported with its data.
Outcome Machine::deploy(const Word& deployer, const Word& time) {
  deployer_ = deployer;
  Frame frame{{{}}, deployer, time, {}};
  Outcome out;
  try {
    for (const std::string& name : field_order_) {
      const FieldInfo& f = fields_.at(name);
      if (f.kind != FieldKind::Single) {
        if (f.decl->init) unsupported("an initialiser of a map or list");
        continue;
      }
      // Done also for fields without an initialiser, so the Outcome lists their slots with the
      // value zero.
      touch_at(*f.shape, f.slot);
      if (f.decl->init) store_at(*f.shape, f.slot, eval(frame, *f.decl->init));
    }
    out.success = true;
  } catch (const Revert& r) {
    out.revert_data = r.data;
  }
  for (const Word& slot : touched_) out.storage[slot] = sload(slot);
  touched_.clear();
  return out;
}

// Guards are tested in the order written, and the first that fails reverts with no data. Their
// conditions may use the parameters, so the frame must have its arguments bound before this is
// called.
void Machine::check_guards(Frame& frame, const std::vector<Guard>& guards) {
  for (const Guard& guard : guards) {
    std::visit(Overloaded{
                   [&](const WhenGuard& g) {
                     if (eval_word(frame, g.cond).is_zero()) revert_empty();
                   },
                   [&](const GivenGuard& g) {
                     if (eval_word(frame, g.cond).is_zero()) revert_empty();
                   },
                   [&](const OnlyGuard& g) {
                     // Whatever form the principal has, it comes down to one address word to
                     // compare with the caller. A bare name is wrapped as an expression so that it
                     // follows the usual lookup of locals, fields and built-in names.
                     Word allowed = std::visit(
                         Overloaded{
                             [&](const BuiltinPrincipal& p) -> Word {
                               if (p == BuiltinPrincipal::Deployer) return deployer_;
                               if (p == BuiltinPrincipal::Caller) return frame.caller;
                               unsupported("`only " + std::string(to_string(p)) + "`");
                             },
                             [&](const Ident& name) -> Word { return eval_word(frame, Expr{Ident{name}}); },
                             [&](const Expr& e) -> Word { return eval_word(frame, e); },
                             [&](const PredicatePrincipal&) -> Word { unsupported("a predicate principal"); },
                         },
                         g.principal.node);
                     if (!(allowed == frame.caller)) revert_empty();
                   },
               },
               guard);
  }
}

// Host mistakes such as a wrong argument count or kind throw before the program starts. After that
// a revert becomes an Outcome with success false, the storage as it was before the call, and no
// logs or return data.
Outcome Machine::run(const Call& call) {
  Outcome out;
  // A full copy, put back if the call reverts.
  const auto saved = storage_;
  logs_.clear();
  Frame frame{{{}}, call.caller, call.time, {}};
  const ActionDecl* action = nullptr;
  const ViewDecl* view = nullptr;
  for (const TopLevelDecl& decl : file_.top_level.decls) {
    if (const auto* a = decl.as<ActionDecl>(); a && a->name.name == call.function) action = a;
    if (const auto* v = decl.as<ViewDecl>(); v && v->name.name == call.function) view = v;
  }
  if (!action && !view) unsupported("no action or view named `" + call.function + "`");
  const std::vector<Arg>& args = action ? action->args : view->args;
  if (args.size() != call.args.size()) unsupported("wrong argument count for `" + call.function + "`");
  std::string signature = call.function + "(";
  std::vector<const Shape*> shapes;
  std::vector<Value> values;
  for (std::size_t k = 0; k < args.size(); ++k) {
    const Shape* shape = shape_of(args[k].ty);
    signature += (k ? "," : "") + shape->abi;
    std::optional<Value> value = fit(*shape, call.args[k]);
    if (!value) {
      const char* kind = shape->kind == Shape::Kind::Bytes  ? "bytes"
                         : shape->kind == Shape::Kind::Word ? "a word"
                                                            : "a struct or list of its type";
      // A wrong kind of argument is the host's error and no encoding of it exists, so this is
      // neither a revert nor an unsupported construct.
      throw std::invalid_argument("argument " + std::to_string(k + 1) + " of `" + call.function + "` must be " + kind);
    }
    shapes.push_back(shape);
    // Copied first, since the next line moves the value into the frame.
    values.push_back(*value);
    frame.scopes.back().emplace_back(args[k].name.name, std::move(*value));
  }
  // A choice argument past its last variant, anywhere inside the arguments.
  std::function<bool(const Shape&, const Value&)> in_range = [&](const Shape& shape, const Value& value) {
    // The limit itself is allowed: with three variants the limit is 2, so 2 passes and 3 does not.
    // Reading the value as a word cannot fail here, because fit has already checked it.
    if (shape.choice_limit) return !(Word::of(*shape.choice_limit) < std::get<Word>(value));
    const Composite* c = composite_of(value);
    if (!c) return true;
    for (std::size_t k = 0; k < c->items.size(); ++k) {
      if (!in_range(shape.kind == Shape::Kind::Struct ? *shape.members[k] : *shape.element, c->items[k])) return false;
    }
    return true;
  };
  bool arguments_fit = true;
  // The verdict is just noted here. The revert waits until the try block below, where it turns
  // into a failed Outcome instead of reaching the host.
  for (std::size_t k = 0; k < shapes.size(); ++k) arguments_fit = arguments_fit && in_range(*shapes[k], values[k]);
  // What the caller sends: the selector and the standard encoding of the arguments.
  auto sel = selector_of(signature + ")");
  // Four selector bytes come first, then the arguments. The result is what the program sees as
  // `msg.data`.
  frame.data.assign(sel.begin(), sel.end());
  Bytes encoded = abi_encode(shapes, values);
  frame.data.insert(frame.data.end(), encoded.begin(), encoded.end());
  try {
    if (!arguments_fit) revert_empty();
    if (action) {
      if (!action->qualifiers.empty()) unsupported("action qualifiers");
      if (!action->annotations.empty()) unsupported("action annotations");
      check_guards(frame, action->guards);
      // A `return` ends the body and nothing else, so the storage and logs written up to then are
      // kept and the call succeeds.
      try {
        exec_block(frame, action->body);
      } catch (const Returned&) {
      }
    } else {
      if (!view->returns) unsupported("a view without a return type");
      const Shape* result = shape_of(*view->returns);
      check_guards(frame, view->guards);
      // The result is encoded by the declared return type, so the list or struct that the body
      // yields has to match that shape.
      out.return_data = abi_encode({result}, {eval(frame, view->body)});
    }
    out.success = true;
    out.logs = logs_;
  } catch (const Revert& r) {
    out.success = false;
    out.return_data.clear();
    out.revert_data = r.data;
    storage_ = saved;
  }
  logs_.clear();
  // Read directly from storage_ after a possible rollback, so a reverted call still reports the
  // slots it touched, with the values they had before it.
  for (const Word& slot : touched_) {
    auto it = storage_.find(slot);
    out.storage[slot] = it == storage_.end() ? Word{} : it->second;
  }
  touched_.clear();
  return out;
}

void Machine::exec_encrypted_when(Frame& frame, const EncryptedWhenStmt& stmt) {
  // The compiled contract runs both arms and lets the condition choose every store and local;
  // what a caller can see is the same as running the chosen arm alone.
  if (!eval_word(frame, stmt.cond).is_zero()) return exec_block(frame, stmt.then_branch);
  if (stmt.otherwise) exec_block(frame, *stmt.otherwise);
}

// Opens a scope for the block and closes it however the block ends. The exception path matters
// because a `return`, or a revert caught by a `try`, may leave through several blocks.
void Machine::exec_block(Frame& frame, const Block& block) {
  frame.scopes.emplace_back();
  try {
    for (const Stmt& stmt : block) exec(frame, stmt);
  } catch (...) {
    frame.scopes.pop_back();
    throw;
  }
  frame.scopes.pop_back();
}

void Machine::exec(Frame& frame, const Stmt& stmt) {
  stmt.visit(Overloaded{
      [&](const LetStmt& s) {
        // Called for its refusal: a declared type the machine cannot model stops here. The
        // returned shape is not needed.
        if (s.ty) shape_of(*s.ty);
        // Evaluated before the name is added, so a `let` whose value mentions the same name reads
        // the outer one.
        Value v = eval(frame, s.value);
        frame.scopes.back().emplace_back(s.name.name, v);
      },
      [&](const AssignStmt& s) { assign(frame, s); },
      [&](const ExprStmt& s) { eval(frame, s.expr); },
      [&](const MatchStmt& s) {
        // The scrutinee is evaluated once, and match_arm gives the index of the first arm whose
        // pattern equals it.
        const MatchArm& arm = s.arms[match_arm(frame, eval_word(frame, s.scrutinee), s.arms)];
        std::visit(Overloaded{
                       [&](const Block& block) { exec_block(frame, block); },
                       [&](const Box<Stmt>& single) {
                         // One statement is a block of its own, as braces would make it.
                         frame.scopes.emplace_back();
                         try {
                           exec(frame, *single);
                         } catch (...) {
                           frame.scopes.pop_back();
                           throw;
                         }
                         frame.scopes.pop_back();
                       },
                   },
                   arm.body);
      },
      [&](const IfStmt& s) {
        if (!eval_word(frame, s.cond).is_zero()) return exec_block(frame, s.then_branch);
        // Conditions are evaluated one after another until one is nonzero, so a later condition
        // that would revert is not reached.
        for (const auto& [cond, block] : s.else_ifs) {
          if (!eval_word(frame, cond).is_zero()) return exec_block(frame, block);
        }
        if (s.else_block) exec_block(frame, *s.else_block);
      },
      [&](const EncryptedWhenStmt& s) { exec_encrypted_when(frame, s); },
      [&](const ForStmt& s) {
        // Each round gets a new scope for the loop variable, with the body's own block inside it,
        // so names from one round do not reach the next.
        auto body = [&](Value element) {
          frame.scopes.emplace_back();
          frame.scopes.back().emplace_back(s.var.name, std::move(element));
          try {
            exec_block(frame, s.body);
          } catch (...) {
            frame.scopes.pop_back();
            throw;
          }
          frame.scopes.pop_back();
        };
        // A list in storage is walked in place, one element at a time, and only other lists are
        // evaluated as a whole value first.
        if (std::optional<Place> list = place_of(frame, s.iterable)) {
          if (list->shape->kind != Shape::Kind::List) unsupported("`for each` over something other than a list");
          // The length is read once; the loop body never changes the list it walks. Each
          // element is copied into the loop's variable.
          const Word length = sload(list->slot);
          for (Word i; i < length; i = i.add(Word::of(1)).first) body(load_at(*list->shape->element, index_place(*list, i).slot));
          return;
        }
        const Value iterable = eval(frame, s.iterable);
        const Composite* items = composite_of(iterable);
        // A list literal has no shape, so a missing shape counts as a list here; with a shape
        // present, structs are turned away.
        if (!items || (items->shape && items->shape->kind != Shape::Kind::List)) unsupported("`for each` over something other than a list");
        for (const Value& element : items->items) body(element);
      },
      [&](const TryActionStmt& s) {
        // A failed body leaves nothing behind: storage, logs and the locals are as before it.
        if (s.binding) unsupported("a `catch` binding");
        const std::map<Word, Word> storage = storage_;
        const std::vector<Log> logs = logs_;
        const auto scopes = frame.scopes;
        // Only a revert leads to the handler. A `return` inside the body passes through with its
        // changes kept, and an unsupported construct still reaches the host.
        try {
          exec_block(frame, s.body);
        } catch (const Revert&) {
          storage_ = storage;
          logs_ = logs;
          frame.scopes = scopes;
          // Runs after everything is put back, so it sees the state from before the body. A revert
          // in the handler itself is not caught here.
          exec_block(frame, s.handler);
        }
      },
      [&](const EmitStmt& s) {
        const EventDecl* event = nullptr;
        for (const TopLevelDecl& decl : file_.top_level.decls) {
          if (const auto* e = decl.as<EventDecl>(); e && e->name.name == s.event.name) event = e;
        }
        if (!event || event->args.size() != s.args.size()) unsupported("an unknown event");
        // The first topic is the hash of the signature, by which a reader of the log recognises
        // the event.
        Hash256 topic = keccak256(std::string_view(signature_of(event->name.name, event->args)));
        Log log;
        log.topics.push_back(Word::from_bytes(topic.data(), topic.size()));
        std::vector<Value> data;
        for (std::size_t k = 0; k < s.args.size(); ++k) {
          Value v = eval(frame, s.args[k]);
          if (!event->args[k].indexed) {
            // Arguments that are not indexed are collected and encoded together afterwards, so
            // they keep their order even with indexed ones between them.
            data.push_back(std::move(v));
          } else if (bytes_of(v)) {
            // A topic is one word wide, so an indexed text is represented by its hash and cannot
            // be read back from the log.
            log.topics.push_back(keccak_values({v}));
          } else {
            log.topics.push_back(std::get<Word>(v));
          }
        }
        log.data = abi_tuple(data);
        logs_.push_back(std::move(log));
      },
      [&](const TransferStmt&) { unsupported("`transfer`"); },
      [&](const AppendStmt& s) {
        // A list of words or texts grows by the one value in the braces; a list of structs by
        // the struct whose members are named there (a member not named is zero). The values
        // are computed before the list grows.
        const FieldInfo* list = field(s.collection.name);
        // A local of the same name hides the field, and `append` works on fields alone.
        if (!list || list->kind != FieldKind::List || frame.local(s.collection.name)) unsupported("`append` to other than a list field");
        const Shape& element = *list->shape->element;
        Value value;
        if (element.kind == Shape::Kind::Struct) {
          Composite c{&element, {}};
          // Starts from zero values so that members not named are defined; the loop below then
          // overwrites those that are, in any order.
          for (const Shape* m : element.members) c.items.push_back(zero_value(*m));
          for (const FieldAssignment& a : s.fields) {
            const int k = element.member(a.name.name);
            if (k < 0) unsupported("`append` naming no member");
            c.items[static_cast<std::size_t>(k)] = eval(frame, a.value);
          }
          value = std::make_shared<const Composite>(std::move(c));
        } else {
          if (s.fields.size() != 1) unsupported("`append` other than one value");
          value = eval(frame, s.fields[0].value);
        }
        const Word length = sload(list->slot);
        // The new element goes at index length, which the normal bounds check would reject, hence
        // the false. Slots there are clean because shrinking a list clears them.
        store_at(element, index_place(Place{list->shape, list->slot}, length, false).slot, value);
        // Written after the element, so the list grows once the element is in place.
        sstore(list->slot, length.add(Word::of(1)).first);
      },
      [&](const DiscardStmt&) { unsupported("`discard`"); },
      [&](const DeleteStmt& s) {
        std::optional<Place> place = place_of(frame, s.target);
        if (!place) unsupported("`delete` of other than a place in storage");
        clear_at(*place->shape, place->slot);
      },
      [&](const ReturnStmt& s) {
        if (s.value) unsupported("`return` with a value in an action");
        // Caught in run, around the action's body. The blocks in between close their scopes as it
        // passes.
        throw Returned{};
      },
      [&](const RevertWithStmt& s) {
        const ErrorDecl* error = nullptr;
        for (const TopLevelDecl& decl : file_.top_level.decls) {
          if (const auto* e = decl.as<ErrorDecl>(); e && e->name.name == s.error.name) error = e;
        }
        if (!error || error->fields.size() != s.args.size()) unsupported("an unknown error");
        // The revert data has the same layout as a call: the selector of the error's signature,
        // then its arguments.
        auto sel = selector_of(signature_of(error->name.name, error->fields));
        std::vector<Value> args;
        // Evaluated before the error is raised, so a revert inside an argument, such as a division
        // by zero, takes its place.
        for (const Expr& arg : s.args) args.push_back(eval(frame, arg));
        Revert r;
        r.data.assign(sel.begin(), sel.end());
        Bytes encoded = abi_tuple(args);
        r.data.insert(r.data.end(), encoded.begin(), encoded.end());
        throw r;
      },
  });
}

// Handles locals and storage by different means. A storage target becomes a place that is written
// directly, while a local is a shared immutable value, so changing a part of it means rebuilding
// the values around that part.
void Machine::assign(Frame& frame, const AssignStmt& stmt) {
  // `=` writes the value whole (a word, a text, a struct or a list); the compound operators
  // are on words.
  auto combine = [&](const Value& old, const Value& value) -> Value {
    return stmt.op == AssignOp::Set ? value : Value{arith(op_of(stmt.op), word_of(old), word_of(value))};
  };
  // The steps from the target down to its root name.
  std::vector<const LValue*> path;
  // Collects the target from the outside in. For `a.b[i]` the path is the index step, the member
  // step and then the name a, so the root is last.
  for (const LValue* at = &stmt.target;;) {
    path.push_back(at);
    if (const auto* f = std::get_if<FieldLValue>(&at->node)) {
      at = &*f->base;
    } else if (const auto* i = std::get_if<IndexLValue>(&at->node)) {
      at = &*i->base;
    } else {
      break;
    }
  }
  const std::string& root = std::get<Ident>(path.back()->node).name;
  // The right-hand side is evaluated before any index in the target, so when both would revert it
  // is the value's revert that is seen.
  Value value = eval(frame, stmt.value);
  if (Value* local = frame.local(root)) {
    // A member or element of a local is changed in a new copy of the local's value.
    std::function<Value(const Value&, std::size_t)> update = [&](const Value& old, std::size_t depth) -> Value {
      if (depth == 0) return combine(old, value);
      // Steps are taken from the root outwards by counting depth down. For `a.b[i]` depth starts
      // at 2: path[1] selects b, path[0] selects the element, and depth 0 combines the old and new
      // values.
      const LValue& step = *path[depth - 1];
      const Composite* c = composite_of(old);
      if (!c) unsupported("a member or element of a word");
      // The old composite may be shared with other locals, so it is copied and only the copy is
      // changed. Two variables that held the same list stay independent.
      Composite next = *c;
      std::size_t k = 0;
      if (const auto* f = std::get_if<FieldLValue>(&step.node)) {
        const int m = c->shape && c->shape->kind == Shape::Kind::Struct ? c->shape->member(f->field.name) : -1;
        if (m < 0) unsupported("the member `." + f->field.name + "`");
        k = static_cast<std::size_t>(m);
      } else {
        const Word at = eval_word(frame, std::get<IndexLValue>(step.node).index);
        // An index equal to the size is already out of range, and it must be rejected before the
        // cast below narrows it.
        if (!(at < Word::of(c->items.size()))) revert_empty();
        k = static_cast<std::size_t>(at.limb[0]);
      }
      next.items[k] = update(c->items[k], depth - 1);
      return std::make_shared<const Composite>(std::move(next));
    };
    *local = update(*local, path.size() - 1);
    return;
  }
  std::optional<Place> place = place_of(frame, stmt.target);
  if (!place) unsupported("an assignment to `" + root + "`");
  // The old value matters to compound operators alone; plain `=` skips loading it.
  Value old = stmt.op == AssignOp::Set ? Value{} : load_at(*place->shape, place->slot);
  store_at(*place->shape, place->slot, combine(old, value));
}

// Adds the member's offset to the struct's slot. It does no reading, so calling it twice for the
// same member is harmless.
Machine::Place Machine::member_place(const Place& object, const std::string& member) {
  const int k = object.shape->kind == Shape::Kind::Struct ? object.shape->member(member) : -1;
  if (k < 0) unsupported("the member `." + member + "` of a place in storage");
  const auto at = static_cast<std::size_t>(k);
  return Place{object.shape->members[at], object.slot.add(Word::of(object.shape->offsets[at])).first};
}

// A map's entry for `key`, or a list's element at `key` (checked against the length unless
// the caller is about to grow the list there).
Machine::Place Machine::index_place(const Place& object, const Value& key, bool checked) {
  // A map entry has no bounds: its slot is the hash of the key followed by the map's own slot, and
  // an entry never written reads as zero. Nested maps repeat this with the inner map's slot.
  if (object.shape->kind == Shape::Kind::Map) return Place{object.shape->element, keccak_values({key, object.slot})};
  if (object.shape->kind != Shape::Kind::List) unsupported("indexing something other than a map or list");
  const Word& i = word_of(key);
  if (checked && !(i < sload(object.slot))) revert_empty();
  // Guards the multiplication of a large index by the element's size, so that a wrapped offset
  // cannot land on another element.
  auto [offset, over] = i.mul(Word::of(object.shape->element->size));
  if (over) revert_empty();
  return Place{object.shape->element, keccak_words({object.slot}).add(offset).first};
}

// Finds where an expression lives in storage, or returns nullopt when it does not, which tells the
// caller to evaluate it as a value. Indexes on the way are evaluated, so this can revert.
std::optional<Machine::Place> Machine::place_of(Frame& frame, const Expr& expr) {
  const Expr& e = strip(expr);
  if (const auto* name = std::get_if<Ident>(&e.node)) {
    // A local hides a field of the same name, so a place must not be offered for it.
    if (frame.local(name->name)) return std::nullopt;
    const FieldInfo* f = field(name->name);
    if (!f) return std::nullopt;
    return Place{f->shape, f->slot};
  }
  if (const auto* member = std::get_if<FieldExpr>(&e.node)) {
    std::optional<Place> object = place_of(frame, *member->object);
    if (!object || object->shape->kind != Shape::Kind::Struct) return std::nullopt;
    return member_place(*object, member->field->name);
  }
  if (const auto* index = std::get_if<IndexExpr>(&e.node)) {
    std::optional<Place> object = place_of(frame, *index->object);
    // A byte of a stored text is not a place of its own. Nullopt sends it to the evaluation of the
    // whole text.
    if (!object || (object->shape->kind != Shape::Kind::Map && object->shape->kind != Shape::Kind::List)) return std::nullopt;
    return index_place(*object, eval(frame, *index->index));
  }
  return std::nullopt;
}

// The counterpart for assignment targets. Unlike the version for expressions, a member or index
// that does not suit its base is refused outright, since a target has no value to fall back on.
std::optional<Machine::Place> Machine::place_of(Frame& frame, const LValue& target) {
  if (const auto* name = std::get_if<Ident>(&target.node)) {
    if (frame.local(name->name)) return std::nullopt;
    const FieldInfo* f = field(name->name);
    if (!f) return std::nullopt;
    return Place{f->shape, f->slot};
  }
  if (const auto* member = std::get_if<FieldLValue>(&target.node)) {
    std::optional<Place> object = place_of(frame, *member->base);
    if (!object) return std::nullopt;
    return member_place(*object, member->field.name);
  }
  const auto& index = std::get<IndexLValue>(target.node);
  std::optional<Place> object = place_of(frame, *index.base);
  if (!object) return std::nullopt;
  return index_place(*object, eval(frame, index.index));
}

Value Machine::eval_binary(Frame& frame, const BinaryExpr& b) {
  switch (b.op) {
    case BinaryOp::And:
      // The right side is not evaluated when the left is zero, so `n != 0 && 10 / n > 1` does not
      // revert for n = 0.
      if (eval_word(frame, *b.lhs).is_zero()) return Word{};
      return bool_word(!eval_word(frame, *b.rhs).is_zero());
    case BinaryOp::Or:
      if (!eval_word(frame, *b.lhs).is_zero()) return Word::of(1);
      return bool_word(!eval_word(frame, *b.rhs).is_zero());
    default:
      break;
  }
  // Both sides are evaluated, left first, before the operator is looked at, so a revert on the
  // left takes precedence.
  const Value lv = eval(frame, *b.lhs);
  const Value rv = eval(frame, *b.rhs);
  if (composite_of(lv) || composite_of(rv)) unsupported("an operator on a struct or list");
  // Equal texts and byte strings have the same length and bytes.
  if (b.op == BinaryOp::Eq) return bool_word(lv == rv);
  if (b.op == BinaryOp::Ne) return bool_word(!(lv == rv));
  if (b.op == BinaryOp::Concat) {
    // Copied because it is extended below; the operand may be a local that must keep its value.
    Bytes joined = bytes_value(lv);
    const Bytes& tail = bytes_value(rv);
    // Far past what a call's gas pays for; the interpreter does not count gas.
    if (joined.size() + tail.size() > (std::size_t{1} << 24)) unsupported("a text longer than 16 MiB");
    joined.insert(joined.end(), tail.begin(), tail.end());
    return joined;
  }
  const Word& l = word_of(lv);
  const Word& r = word_of(rv);
  switch (b.op) {
    case BinaryOp::Add:
    case BinaryOp::Sub:
    case BinaryOp::Mul:
    case BinaryOp::Div:
    case BinaryOp::Mod: return arith(b.op, l, r);
    case BinaryOp::Lt: return bool_word(l < r);
    // All four orderings are derived from `<` on unsigned words: a <= b is the same as b not less
    // than a.
    case BinaryOp::Le: return bool_word(!(r < l));
    case BinaryOp::Gt: return bool_word(r < l);
    case BinaryOp::Ge: return bool_word(!(l < r));
    case BinaryOp::BitAnd: return l.band(r);
    case BinaryOp::BitOr: return l.bor(r);
    case BinaryOp::BitXor: return l.bxor(r);
    default: unsupported("operator " + std::string(to_string(b.op)));
  }
}

// Resolves a call in order: a view of the module, then the hash, then the list statistics, then
// functions on words. The name stays empty for a callee of any other form, which ends in the
// refusal at the bottom.
Value Machine::eval_call(Frame& frame, const CallExpr& call) {
  std::string name;
  if (const auto* id = std::get_if<Ident>(&strip(*call.callee).node)) name = id->name;
  if (const auto* f = std::get_if<FieldExpr>(&strip(*call.callee).node)) {
    const auto* module = std::get_if<Ident>(&strip(*f->object).node);
    if (module != nullptr && module->name == "Math") name = f->field->name;
    if (module != nullptr && module->name == "Crypto" && f->field->name == "keccak") name = "keccak";
  }
  // A view is looked up for a bare name only, so `Math.max` cannot be taken for a view called max.
  // It must come before the arguments are evaluated, since call_view evaluates them itself.
  if (!name.empty() && std::holds_alternative<Ident>(strip(*call.callee).node)) {
    if (std::optional<Value> result = call_view(frame, call)) return *result;
  }
  std::vector<Value> values;
  for (const Expr& arg : call.args) values.push_back(eval(frame, arg));
  if (name == "keccak") return keccak_values(values);
  // Has to come before the arguments are turned into words, because a list is not one.
  if ((name == "sum" || name == "avg" || name == "median") && values.size() == 1) return list_statistic(name, values[0]);
  std::vector<Word> args;
  for (const Value& v : values) args.push_back(word_of(v));
  if ((name == "min" || name == "max") && args.size() == 2) {
    // With equal arguments either one may be returned, as the results are the same.
    const bool first_smaller = args[0] < args[1];
    return (name == "min") == first_smaller ? args[0] : args[1];
  }
  // Words are unsigned, so the value is its own absolute value.
  if (name == "abs" && args.size() == 1) return args[0];
  if (name == "pow" && args.size() == 2) {
    // Left to right over the exponent's bits: every partial power divides the result, so one
    // that does not fit means the result does not either.
    Word result = Word::of(1);
    bool started = false;
    for (int bit = 255; bit >= 0; --bit) {
      const bool set = ((args[1].limb[bit / 64] >> (bit % 64)) & 1) != 0;
      // Leading zero bits are skipped until the first set bit. For 3 to the power 5, binary 101:
      // the result becomes 3, then 9 by squaring, then 81 and 243. An exponent of zero leaves the
      // result at 1.
      if (started) {
        auto [squared, over] = result.mul(result);
        if (over) revert_empty();
        result = squared;
      }
      if (set) {
        auto [times, over] = result.mul(args[0]);
        if (over) revert_empty();
        result = times;
        started = true;
      }
    }
    return result;
  }
  if (name == "sqrt" && args.size() == 1) {
    // Bit by bit from the top: a bit stays when the square of the root so far still fits n.
    Word root;
    // The root of a 256-bit number has at most 128 bits, so bit 127 is the highest to try.
    for (int bit = 127; bit >= 0; --bit) {
      Word candidate = root;
      candidate.limb[bit / 64] |= std::uint64_t{1} << (bit % 64);
      auto [square, over] = candidate.mul(candidate);
      // The root is rounded down. For 10, the candidates 8 and 4 are too large, 2 stays with
      // square 4, and 3 stays with square 9, giving 3.
      if (!over && !(args[0] < square)) root = candidate;
    }
    return root;
  }
  unsupported("a call");
}

// Works on lists of words. For an empty list, sum is 0, while avg and median revert.
Value Machine::list_statistic(const std::string& name, const Value& list) {
  const Composite* c = composite_of(list);
  if (!c) unsupported("`Math." + name + "` of other than a list");
  std::vector<Word> items;
  for (const Value& v : c->items) items.push_back(word_of(v));
  if (name == "median") {
    if (items.empty()) revert_empty();
    std::sort(items.begin(), items.end(), [](const Word& a, const Word& b) { return a < b; });
    // Takes the lower of the two middle items when the count is even: of 1, 3, 5 and 9 it picks
    // index 1, the value 3.
    return items[(items.size() - 1) / 2];
  }
  Word total;
  // Checked addition, so avg reverts when the sum does not fit a word, even if the average itself
  // would.
  for (const Word& w : items) total = arith(BinaryOp::Add, total, w);
  if (name == "sum") return total;
  // Rounds down, and reverts for an empty list as a division by zero.
  return arith(BinaryOp::Div, total, Word::of(items.size()));
}

// Returns nullopt when the name is a local or no view, and the caller goes on to the built-in
// functions. A view with the name of a built-in therefore takes precedence over it.
std::optional<Value> Machine::call_view(Frame& frame, const CallExpr& call) {
  const std::string& name = std::get<Ident>(strip(*call.callee).node).name;
  if (frame.local(name)) return std::nullopt;
  auto it = views_.find(name);
  if (it == views_.end()) return std::nullopt;
  const ViewDecl& view = *it->second;
  if (view.args.size() != call.args.size()) unsupported("a call of `" + name + "` with the wrong argument count");
  // A view that reaches itself does not compile; nesting this deep is not modelled.
  if (view_depth_ >= 32) unsupported("views called inside views more than 32 deep");
  // The view gets a frame of its own: it sees the same caller, time and call data but none of the
  // locals at the place of the call.
  Frame inner{{{}}, frame.caller, frame.time, frame.data};
  // Arguments are evaluated in the calling frame and bound in the new one; using the new frame for
  // both would lose the caller's locals.
  for (std::size_t k = 0; k < view.args.size(); ++k) inner.scopes.back().emplace_back(view.args[k].name.name, eval(frame, call.args[k]));
  ++view_depth_;
  try {
    // A view's guards hold for calls from inside the module too, and a failure reverts the
    // surrounding call.
    check_guards(inner, view.guards);
    Value result = eval(inner, view.body);
    --view_depth_;
    return result;
  } catch (...) {
    // The depth must go down on this path as well, because a revert can be caught by a `try` or by
    // run while the machine stays in use.
    --view_depth_;
    throw;
  }
}

// Turns a text literal into its variant's number where the checker recorded a choice type for it.
// Nullopt means an ordinary expression, a text used as text included.
std::optional<Word> Machine::choice_literal(const Expr& expr) const {
  const auto* literal = std::get_if<LiteralExpr>(&strip(expr).node);
  const auto* text = literal ? std::get_if<TextLiteral>(&literal->value) : nullptr;
  if (!text) return std::nullopt;
  // Looked up at the span of the expression as given, parentheses included. If there is no choice
  // type at that span, evaluation goes on into the parentheses and asks again at the inner one.
  const std::optional<types::Ty> ty = types_.get_expr(expr.span());
  if (!ty || !types_.choice_of(*ty)) return std::nullopt;
  const std::optional<std::uint32_t> number = types_.variant_index(*ty, text->value);
  if (!number) unsupported("a text naming no value of its choice");
  // The number is the variant's position counted from zero: "Released" in ["Created", "Funded",
  // "Released"] is 2.
  return Word::of(*number);
}

// Serves both the statement and the expression form of `match`, whose arms differ in what they
// hold but both have a pattern.
template <class Arms>
std::size_t Machine::match_arm(Frame& frame, const Word& value, const Arms& arms) {
  for (std::size_t k = 0; k < arms.size(); ++k) {
    // Patterns are evaluated like any expression, which is how a text pattern becomes the number
    // of its variant and can equal the stored word.
    if (eval_word(frame, arms[k].pattern) == value) return k;
  }
  unsupported("a `match` with no arm for its value");
}

Word Machine::eval_word(Frame& frame, const Expr& expr) { return word_of(eval(frame, expr)); }

Value Machine::eval(Frame& frame, const Expr& expr) {
  // Must come before the visit, where the same literal would evaluate to its bytes and no longer
  // match the word kept for a choice.
  if (std::optional<Word> variant = choice_literal(expr)) return *variant;
  return std::visit(
      Overloaded{
          [&](const LiteralExpr& lit) -> Value {
            return std::visit(Overloaded{
                                  [](const IntLiteral& i) -> Value {
                                    Word w;
                                    // The literal is wider than 64 bits, so its low and high
                                    // halves go into the two lowest limbs. The upper limbs stay
                                    // zero.
                                    w.limb[0] = static_cast<std::uint64_t>(i.value);
                                    w.limb[1] = static_cast<std::uint64_t>(i.value >> 64);
                                    return w;
                                  },
                                  // 20 bytes are an address, 32 a hash; other lengths are bytes.
                                  [](const BytesLiteral& b) -> Value {
                                    if (b.value.size() != 20 && b.value.size() != 32) return b.value;
                                    return Word::from_bytes(b.value.data(), b.value.size());
                                  },
                                  [](const TextLiteral& t) -> Value { return Bytes(t.value.begin(), t.value.end()); },
                                  [](const BoolLiteral& b) -> Value { return bool_word(b.value); },
                                  [](const DurationLiteral& d) -> Value {
                                    // Durations are kept in seconds, so `3 days` becomes 259200
                                    // and can be added to a time directly.
                                    return Word::of(d.amount).mul(Word::of(seconds_per_unit(d.unit))).first;
                                  },
                              },
                              lit.value);
          },
          [&](const Ident& id) -> Value {
            // The order sets what hides what: a local first, then a field, then built-in names. A
            // parameter called `caller` therefore hides the built-in one.
            if (Value* local = frame.local(id.name)) return *local;
            if (const FieldInfo* f = field(id.name)) return load_at(*f->shape, f->slot);
            if (id.name == "caller") return frame.caller;
            if (id.name == "now") return frame.time;
            if (id.name == "deployer") return deployer_;
            if (id.name == "zero_address") return Word{};
            unsupported("the name `" + id.name + "`");
          },
          [&](const BinaryExpr& b) -> Value { return eval_binary(frame, b); },
          [&](const UnaryExpr& u) -> Value {
            const Word v = eval_word(frame, *u.operand);
            switch (u.op) {
              case UnaryOp::Not: return bool_word(v.is_zero());
              case UnaryOp::Neg:
                // Words have no sign, so negation is the checked 0 - v: zero gives zero and
                // anything else reverts.
                if (!v.is_zero()) revert_empty();
                return Word{};
              case UnaryOp::BitNot: return v.bnot();
            }
            return Word{};
          },
          [&](const CallExpr& call) -> Value { return eval_call(frame, call); },
          [&](const FieldExpr& f) -> Value {
            const Expr& object = strip(*f.object);
            const std::string& member = f.field->name;
            const bool length = member == "len" || member == "length";
            // `msg` and `block` have their special meaning only if no local or field has that
            // name.
            if (const auto* name = std::get_if<Ident>(&object.node); name && !frame.local(name->name) && !field(name->name)) {
              if (name->name == "msg" && member == "sender") return frame.caller;
              if (name->name == "msg" && member == "value") return Word{};
              if (name->name == "block" && member == "timestamp") return frame.time;
              if (name->name == "msg" && member == "data") return frame.data;
            }
            // A member of a struct in storage is read at its slots; a list's length at its slot.
            if (std::optional<Place> place = place_of(frame, object)) {
              // Reads one slot instead of loading the whole list, which also keeps the elements
              // out of the touched slots.
              if (place->shape->kind == Shape::Kind::List && length) return sload(place->slot);
              if (place->shape->kind == Shape::Kind::Struct) return load_at(*member_place(*place, member).shape, member_place(*place, member).slot);
              if (place->shape->kind == Shape::Kind::Bytes && length) return Word::of(bytes_value(load_at(*place->shape, place->slot)).size());
              unsupported("the member `." + member + "`");
            }
            const Value value = eval(frame, object);
            if (const Composite* c = composite_of(value)) {
              // A list literal has no shape, so null counts as a list and not as a struct.
              const bool list = !c->shape || c->shape->kind == Shape::Kind::List;
              if (list && length) return Word::of(c->items.size());
              const int k = !list ? c->shape->member(member) : -1;
              if (k < 0) unsupported("the member `." + member + "`");
              return c->items[static_cast<std::size_t>(k)];
            }
            // A text's length is its number of bytes.
            if (length) return Word::of(bytes_value(value).size());
            unsupported("the member `." + member + "`");
          },
          [&](const IndexExpr& i) -> Value {
            // An element in storage is loaded alone, so the rest of the map or list is not read. A
            // text in storage is a place too but is not indexed by slot, and falls through to be
            // read whole.
            if (std::optional<Place> place = place_of(frame, *i.object)) {
              if (place->shape->kind == Shape::Kind::Map || place->shape->kind == Shape::Kind::List) {
                const Place at = index_place(*place, eval(frame, *i.index));
                return load_at(*at.shape, at.slot);
              }
            }
            const Value object = eval(frame, *i.object);
            const Word at = eval_word(frame, *i.index);
            if (const Composite* c = composite_of(object)) {
              if (c->shape && c->shape->kind != Shape::Kind::List) unsupported("indexing a struct");
              if (!(at < Word::of(c->items.size()))) revert_empty();
              return c->items[static_cast<std::size_t>(at.limb[0])];
            }
            // A byte string's byte at i, as a byte string of one; past the end it reverts.
            const Bytes& bytes = bytes_value(object);
            // Compared as full words before the lowest limb is used, so an index of 2^64 is out of
            // range and is not cut down to 0.
            if (!(at < Word::of(bytes.size()))) revert_empty();
            return Bytes{bytes[at.limb[0]]};
          },
          [&](const SliceExpr&) -> Value { unsupported("a slice"); },
          [&](const ListExpr& list) -> Value {
            // Left without a shape, because the literal alone does not say what type its elements
            // have.
            Composite c;
            for (const Expr& e : list.elements) c.items.push_back(eval(frame, e));
            return std::make_shared<const Composite>(std::move(c));
          },
          [&](const ParenExpr& p) -> Value { return eval(frame, *p.inner); },
          [&](const IfExpr& e) -> Value {
            // Only the chosen branch is evaluated, so a revert in the other has no effect.
            return eval(frame, eval_word(frame, *e.cond).is_zero() ? *e.else_branch : *e.then_branch);
          },
          [&](const MatchExpr& m) -> Value {
            return eval(frame, m.arms[match_arm(frame, eval_word(frame, *m.scrutinee), m.arms)].result);
          },
          // Encrypting a plaintext gives a handle that stands for the same plaintext.
          [&](const EncryptedExpr& e) -> Value { return eval(frame, *e.inner); },
          [&](const LambdaExpr&) -> Value { unsupported("a lambda"); },
      },
      expr.node);
}

}  // namespace zerlinth::interp
