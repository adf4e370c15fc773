/*
 * Turns a module's functions, events and errors into their outside interface: signature texts, the
 * selectors computed from them, and the JSON ABI. Types reach their ABI spelling through
 * `tuple_type`, which expands structs and lists and leaves everything else to the one-argument
 * `abi_type_of`. Selectors and JSON walk the functions with the same `has_selector` filter and
 * prefer the same type names set by synthesis, so the two describe the same set of functions.
 * Struct expansion is bounded by a budget passed by reference through the recursion. Nothing here
 * changes the module.
 */
#include "evm/abi.h"

#include "evm/storage.h"

#include "support/json_text.h"
#include "support/keccak.h"
#include "support/overloaded.h"

namespace zerlinth::evm {
namespace {

using types::Ty;

// The most structs, nested ones counted, one ABI type may spell out.
constexpr std::uint32_t kTupleStructs = 1024;

// Kind 5 has no name in the IR yet: callable from outside and read-only, like a view.
constexpr std::uint8_t kSynthesizedViewKind = 5;

// The separator goes only between parts, so an empty list gives "" and a function without
// parameters gets the signature `f()`.
std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i != 0) out += separator;
    out += parts[i];
  }
  return out;
}

// No spaces anywhere, as in `transfer(address,uint256)`: selectors are computed from this exact
// text, so one extra character would give a different selector.
std::string signature(std::string_view name, const std::vector<std::string>& abi_types) {
  return std::string(name) + "(" + join(abi_types, ",") + ")";
}

// Decides only the reported mutability; `has_selector` lists the same kinds on its own, so a new
// read-only kind has to be added in both places.
bool is_view_like(ir::FunctionKind kind) {
  return kind == ir::FunctionKind::View || kind == ir::FunctionKind::Reveal ||
         static_cast<std::uint8_t>(kind) == kSynthesizedViewKind;
}

// A reveal decrypts what it returns, so a caller receives the plaintext type.
Ty revealed(const ir::IrFunction& function, Ty ty) {
  if (function.kind != ir::FunctionKind::Reveal) return ty;
  // Peels every layer, so a ciphertext of a ciphertext of an amount ends as the amount. `cipher`
  // points into `ty`, which is why the inner type is copied out before `ty` is overwritten.
  while (const auto* cipher = ty.get_if<Ty::Ciphertext>()) {
    Ty inner = cipher->inner;
    ty = std::move(inner);
  }
  return ty;
}

// The type of the function's one output: its declared result; for a reveal without one, the
// type of the first value a block returns.
std::optional<Ty> output_type(const ir::IrFunction& function) {
  // A declared unit result counts as no result: a reveal then goes on to the scan below, and any
  // other kind has no output.
  if (function.ret && !function.ret->is<Ty::Unit>()) return revealed(function, *function.ret);
  if (function.kind != ir::FunctionKind::Reveal) return std::nullopt;
  for (const ir::IrBlock& block : function.blocks) {
    const auto* ret = block.terminator.get_if<ir::Terminator::Return>();
    // Blocks that end in another way, or return without a value, say nothing about the type, so
    // the scan moves on to the next block.
    if (ret == nullptr || !ret->value) continue;
    auto found = function.value_types.find(*ret->value);
    // A returned value with no recorded type, or with the unit type, is skipped as well; the first
    // usable one decides, and later returns are not compared with it.
    if (found != function.value_types.end() && !found->second.is<Ty::Unit>()) return revealed(function, found->second);
  }
  return std::nullopt;
}

// One input or output: its name and ABI type; a struct is "tuple" (a list of structs
// "tuple[]") with its members as `components`. `type` is the type written when synthesis named one.
void append_abi_param(std::string& out, std::string_view name, const Ty& ty, const std::vector<ir::IrStruct>& structs,
                      std::string_view type, std::uint32_t& budget) {
  const Ty* element = &ty;
  std::string suffix;
  // Each list layer adds one "[]", so a list of lists of a struct is looked up by the struct and
  // written as "tuple[][]".
  while (const auto* list = element->get_if<Ty::List>()) {
    element = &list->element;
    suffix += "[]";
  }
  // A type name given by the caller keeps `record` null, so that name is written as it stands and
  // without `components`, even when the value is a struct.
  const ir::IrStruct* record = budget > 0 && type.empty() ? record_of(structs, *element) : nullptr;
  if (record != nullptr) --budget;
  out += R"({"name":")";
  append_json_escaped(out, name);
  out += R"(","type":")";
  if (record != nullptr && !record->fields.empty()) {
    out += "tuple" + suffix;
    out += R"(","components":[)";
    for (std::size_t j = 0; j < record->fields.size(); ++j) {
      if (j != 0) out += ',';
      // Members share the caller's budget, so structs in sibling members count together. They pass
      // no type name, because synthesis names whole parameters and results, not members.
      append_abi_param(out, record->fields[j].name, record->fields[j].ty, structs, "", budget);
    }
    out += "]}";
    return;
  }
  // Uses the full `ty`, not `element`: `abi_type_of` adds the "[]" of each list itself, so
  // `suffix` is needed only on the tuple path.
  out += type.empty() ? abi_type_of(ty, structs) : std::string(type);
  // Like the tuple path, this ends with the object's closing brace, which `append_event_entry`
  // relies on when it reopens the object.
  out += R"("})";
}

// The ABI entries, each appended to `out` as one JSON object.
void append_function_entry(std::string& out, const ir::IrFunction& function, const std::vector<ir::IrStruct>& structs) {
  out += R"({"name":")";
  append_json_escaped(out, function.name.name);
  out += R"(","type":"function","inputs":[)";
  for (std::size_t i = 0; i < function.params.size(); ++i) {
    const ir::IrParam& param = function.params[i];
    if (i != 0) out += ',';
    // The same test as in `param_abi_type`: the list of names may be shorter than the parameters
    // or hold empty entries, and both cases fall back to the type derived from the parameter.
    // Changing one without the other would let the JSON and the selectors disagree.
    const bool named = i < function.abi_param_types.size() && !function.abi_param_types[i].empty();
    // Each parameter starts with a full budget, so a large struct in one does not shorten the
    // description of the next.
    std::uint32_t budget = kTupleStructs;
    append_abi_param(out, param.name, param.ty, structs, named ? function.abi_param_types[i] : "", budget);
  }
  out += R"(],"outputs":[)";
  // Without an output type the array stays empty, giving `"outputs":[]`; a result that is present
  // is written with an empty name.
  if (std::optional<Ty> ty = output_type(function)) {
    std::uint32_t budget = kTupleStructs;
    append_abi_param(out, "", *ty, structs, function.abi_ret_type, budget);
  }
  out += R"(],"stateMutability":")";
  out += state_mutability(function);
  out += R"("})";
}

void append_event_entry(std::string& out, const ir::IrEvent& event, const std::vector<ir::IrStruct>& structs) {
  out += R"({"name":")";
  append_json_escaped(out, event.name);
  out += R"(","type":"event","inputs":[)";
  for (std::size_t i = 0; i < event.args.size(); ++i) {
    const ir::IrEventArg& arg = event.args[i];
    if (i != 0) out += ',';
    std::uint32_t budget = kTupleStructs;
    append_abi_param(out, arg.name, arg.ty, structs, "", budget);
    // The parameter's object is closed: `indexed` goes in before its brace.
    out.pop_back();
    out += R"(,"indexed":)";
    out += arg.indexed ? "true" : "false";
    out += '}';
  }
  out += R"(],"anonymous":false})";
}

void append_error_entry(std::string& out, const ir::IrError& error, const std::vector<ir::IrStruct>& structs) {
  out += R"({"name":")";
  append_json_escaped(out, error.name);
  out += R"(","type":"error","inputs":[)";
  for (std::size_t i = 0; i < error.fields.size(); ++i) {
    if (i != 0) out += ',';
    std::uint32_t budget = kTupleStructs;
    // Error fields carry types but no names, so they are named by position: p0, p1 and so on.
    append_abi_param(out, "p" + std::to_string(i), error.fields[i], structs, "", budget);
  }
  out += "]}";
}

}  // namespace

// Spells a type in a readable form that differs from the ABI spelling: a list of amounts is
// `[uint256]` here but `uint256[]` in `abi_type_of`, and ciphertexts and maps show their inner
// types. Types without a spelling of their own become "_", also when nested, as in `map<address,
// _>`.
std::string render_ty(const Ty& ty) {
  return std::visit(Overloaded{
                        [](const Ty::Amount&) -> std::string { return "uint256"; },
                        [](const Ty::Time&) -> std::string { return "_"; },
                        [](const Ty::Duration&) -> std::string { return "_"; },
                        [](const Ty::Hash&) -> std::string { return "bytes32"; },
                        [](const Ty::Text&) -> std::string { return "string"; },
                        [](const Ty::Address&) -> std::string { return "address"; },
                        [](const Ty::Bool&) -> std::string { return "bool"; },
                        [](const Ty::Bytes&) -> std::string { return "bytes"; },
                        [](const Ty::PqKey&) -> std::string { return "pq_key"; },
                        [](const Ty::Choice&) -> std::string { return "_"; },
                        [](const Ty::Struct&) -> std::string { return "struct"; },
                        [](const Ty::Credential&) -> std::string { return "_"; },
                        [](const Ty::Ciphertext& c) -> std::string { return "ciphertext<" + render_ty(c.inner) + ">"; },
                        [](const Ty::List& list) -> std::string { return "[" + render_ty(list.element) + "]"; },
                        [](const Ty::Map& map) -> std::string {
                          return "map<" + render_ty(map.key) + ", " + render_ty(map.value) + ">";
                        },
                        [](const Ty::PriorityQueue&) -> std::string { return "_"; },
                        [](const Ty::Shares&) -> std::string { return "_"; },
                        [](const Ty::Fn&) -> std::string { return "_"; },
                        [](const Ty::StdlibModule&) -> std::string { return "_"; },
                        [](const Ty::Namespace&) -> std::string { return "_"; },
                        [](const Ty::Unit&) -> std::string { return "()"; },
                        [](const Ty::Unknown&) -> std::string { return "_"; },
                    },
                    ty.node());
}

// A struct's tuple with at most `budget` structs in it, nested ones counted; `nullopt` past
// that (nesting could multiply them without end; code generation refuses such a value).
std::optional<std::string> tuple_type(const Ty& ty, const std::vector<ir::IrStruct>& structs, std::uint32_t& budget) {
  // A struct without fields does not enter this branch and costs no budget; it ends at the last
  // line as "bytes".
  if (const ir::IrStruct* record = record_of(structs, ty); record != nullptr && !record->fields.empty()) {
    if (budget == 0) return std::nullopt;
    --budget;
    std::vector<std::string> members;
    for (const ir::IrStructField& member : record->fields) {
      // The budget is shared by all members, not given to each. If every struct holds two of the
      // next one, ten levels need 1023 structs and fit in 1024, while eleven need 2047 and give
      // `nullopt`.
      std::optional<std::string> text = tuple_type(member.ty, structs, budget);
      if (!text) return std::nullopt;
      members.push_back(std::move(*text));
    }
    return "(" + join(members, ",") + ")";
  }
  if (const auto* list = ty.get_if<Ty::List>()) {
    // Lists are opened here and not left to the one-argument `abi_type_of`, which has no struct
    // table and would spell a list of structs as "bytes[]".
    std::optional<std::string> element = tuple_type(list->element, structs, budget);
    if (!element) return std::nullopt;
    return *element + "[]";
  }
  return abi_type_of(ty);
}

std::string abi_type_of(const Ty& ty, const std::vector<ir::IrStruct>& structs) {
  std::uint32_t budget = kTupleStructs;
  // When the budget runs out, the whole type becomes "bytes", including any list around the
  // struct, rather than a partly expanded tuple.
  return tuple_type(ty, structs, budget).value_or("bytes");
}

// Spells a type without the struct table, so a struct is "bytes" here. A ciphertext is one
// `bytes32` word whatever it encrypts, times and durations are plain `uint256`, and a unit gives
// an empty text, so callers have to leave units out of a signature themselves.
std::string abi_type_of(const Ty& ty) {
  return std::visit(Overloaded{
                        [](const Ty::Amount&) -> std::string { return "uint256"; },
                        [](const Ty::Time&) -> std::string { return "uint256"; },
                        [](const Ty::Duration&) -> std::string { return "uint256"; },
                        [](const Ty::Hash&) -> std::string { return "bytes32"; },
                        [](const Ty::Text&) -> std::string { return "string"; },
                        [](const Ty::Address&) -> std::string { return "address"; },
                        [](const Ty::Bool&) -> std::string { return "bool"; },
                        [](const Ty::Bytes&) -> std::string { return "bytes"; },
                        [](const Ty::PqKey&) -> std::string { return "bytes"; },
                        [](const Ty::Choice&) -> std::string { return "uint8"; },
                        [](const Ty::Struct&) -> std::string { return "bytes"; },
                        [](const Ty::Credential&) -> std::string { return "bytes"; },
                        [](const Ty::Ciphertext&) -> std::string { return "bytes32"; },
                        [](const Ty::List& list) -> std::string { return abi_type_of(list.element) + "[]"; },
                        [](const Ty::Map&) -> std::string { return "bytes"; },
                        [](const Ty::PriorityQueue&) -> std::string { return "bytes"; },
                        [](const Ty::Shares&) -> std::string { return "bytes"; },
                        [](const Ty::Fn&) -> std::string { return "bytes"; },
                        [](const Ty::StdlibModule&) -> std::string { return "bytes"; },
                        [](const Ty::Namespace&) -> std::string { return "bytes"; },
                        [](const Ty::Unit&) -> std::string { return ""; },
                        [](const Ty::Unknown&) -> std::string { return "bytes"; },
                    },
                    ty.node());
}

// Derives each type from the parameter alone and ignores names set by synthesis;
// `function_signature` is the one that honours them and that selectors use.
std::string canonical_signature(std::string_view name, const std::vector<ir::IrParam>& params,
                                const std::vector<ir::IrStruct>& structs) {
  std::vector<std::string> abi_types;
  for (const ir::IrParam& param : params) abi_types.push_back(abi_type_of(param.ty, structs));
  return signature(name, abi_types);
}

// Whether an argument is indexed does not show in the signature, so changing only that flag leaves
// this text the same.
std::string event_canonical_signature(std::string_view name, const std::vector<ir::IrEventArg>& args,
                                      const std::vector<ir::IrStruct>& structs) {
  std::vector<std::string> abi_types;
  for (const ir::IrEventArg& arg : args) abi_types.push_back(abi_type_of(arg.ty, structs));
  return signature(name, abi_types);
}

std::string error_canonical_signature(std::string_view name, const std::vector<Ty>& fields,
                                      const std::vector<ir::IrStruct>& structs) {
  std::vector<std::string> abi_types;
  for (const Ty& field : fields) abi_types.push_back(abi_type_of(field, structs));
  return signature(name, abi_types);
}

// `k` must be a valid index into `params`: only the list of names is checked for its length.
std::string param_abi_type(const ir::IrFunction& function, std::size_t k, const std::vector<ir::IrStruct>& structs) {
  if (k < function.abi_param_types.size() && !function.abi_param_types[k].empty()) return function.abi_param_types[k];
  return abi_type_of(function.params[k].ty, structs);
}

std::string function_signature(const ir::IrFunction& function, const std::vector<ir::IrStruct>& structs) {
  std::vector<std::string> abi_types;
  for (std::size_t k = 0; k < function.params.size(); ++k) abi_types.push_back(param_abi_type(function, k, structs));
  return signature(function.name.name, abi_types);
}

std::string_view state_mutability(const ir::IrFunction& function) {
  // The kind is tested first, so a read-only function reports "view" even if its `payable` flag is
  // set.
  if (is_view_like(function.kind)) return "view";
  return function.payable ? "payable" : "nonpayable";
}

// Functions of other kinds get neither a selector nor an ABI entry; test actions get both, but
// only when `include_tests` is set.
bool has_selector(ir::FunctionKind kind, bool include_tests) {
  return kind == ir::FunctionKind::Action || kind == ir::FunctionKind::View || kind == ir::FunctionKind::Reveal ||
         static_cast<std::uint8_t>(kind) == kSynthesizedViewKind ||
         (include_tests && kind == ir::FunctionKind::TestAction);
}

std::vector<FunctionSelector> compute_selectors(const ir::IrModule& module, bool include_tests) {
  std::vector<FunctionSelector> selectors;
  for (const ir::IrFunction& function : module.functions) {
    if (!has_selector(function.kind, include_tests)) continue;
    std::string text = function_signature(function, module.structs);
    // Computed before `text` is moved into the result on the next line; the other order would hash
    // a moved-from string.
    Selector selector = selector_of(text);
    selectors.push_back({std::move(text), function.name.name, selector});
  }
  return selectors;
}

std::string emit_abi(const ir::IrModule& module, bool include_tests) {
  std::string out = "[";
  bool first = true;
  // Shared by the three loops, so commas come out right even when a module has no functions or no
  // events; with no entries at all the result is "[]".
  auto separate = [&] {
    if (!first) out += ',';
    first = false;
  };
  for (const ir::IrFunction& function : module.functions) {
    if (!has_selector(function.kind, include_tests)) continue;
    separate();
    append_function_entry(out, function, module.structs);
  }
  for (const ir::IrEvent& event : module.events) {
    separate();
    append_event_entry(out, event, module.structs);
  }
  for (const ir::IrError& error : module.errors) {
    separate();
    append_error_entry(out, error, module.structs);
  }
  out += ']';
  return out;
}

}  // namespace zerlinth::evm
