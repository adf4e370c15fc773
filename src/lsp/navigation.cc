/*
 * Answers outline, go to definition and hover queries over one source text. For definition and
 * hover the text is parsed, resolved and type checked once into a FrontEnd; a byte offset is then
 * widened to the word around it, whose span is the key into the resolver's bindings, and the
 * binding leads to a declaration or local and so to a span or a Markdown text. The outline needs
 * the syntax tree alone and converts its spans to ranges at the end. Spans are byte offsets, so a
 * query must be given the same text that the tree was built from.
 */
#include "lsp/navigation.h"

#include "lexer/transform.h"
#include "lsp/analysis.h"
#include "parser/parser.h"
#include "resolver/resolver.h"
#include "support/overloaded.h"

namespace zerlinth::lsp {
namespace {

using parser::TopLevelDecl;

// LSP symbol kinds used by the outline.
enum SymbolKind : int { Module = 2, Class = 5, Method = 6, Field = 8, Interface = 11, Function = 12, Struct = 23, Event = 24 };

// The end is exclusive: the span 5 to 8 holds the offsets 5, 6 and 7, so a cursor just behind the
// last letter of a name is outside it, and an empty span holds nothing.
bool contains(const diag::Span& span, std::uint32_t offset) { return span.start <= offset && offset < span.end; }

// Bytes of a multi-byte UTF-8 character lie outside these ASCII ranges whether `char` is signed or
// not, so such a character ends a word.
bool is_word_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// `to` of type address and `n` of type amount give `to: address, n: amount`. An empty list gives
// an empty string, which leaves bare parentheses in the callers' texts.
std::string args_text(const std::vector<parser::Arg>& args) {
  std::string text;
  for (const parser::Arg& arg : args) {
    // Each entry adds at least `: `, so a non-empty text proves that an entry precedes this one
    // and a separator is due.
    if (!text.empty()) text += ", ";
    text += arg.name.name + ": " + type_to_string(arg.ty);
  }
  return text;
}

// " → T" for a view with a return type, else nothing.
std::string returns_text(const std::optional<parser::Type>& returns) {
  // The escapes are the three UTF-8 bytes of the arrow. The space after them also ends the last
  // hex escape, which would otherwise take in a following hex digit.
  return returns ? " \xE2\x86\x92 " + type_to_string(*returns) : std::string();
}

// The name of a declaration that go to definition may jump to: fields, errors, events,
// actions and views (structs and credentials are not targets).
const parser::Ident* definition_candidate(const TopLevelDecl& decl) {
  // The pointer returned leads into `decl` itself, so it is valid only while the tree stays alive
  // and unmoved. decl_named_at skips a declaration with a null result and find_hover_at uses it as
  // its filter, so this list must agree with the cases of hover_for_decl that return text.
  if (const auto* d = decl.as<parser::FieldDecl>()) return &d->name;
  if (const auto* d = decl.as<parser::ErrorDecl>()) return &d->name;
  if (const auto* d = decl.as<parser::EventDecl>()) return &d->name;
  if (const auto* d = decl.as<parser::ActionDecl>()) return &d->name;
  if (const auto* d = decl.as<parser::ViewDecl>()) return &d->name;
  return nullptr;
}

// A symbol whose ranges are still byte spans, so that a whole outline is converted in one
// pass over the text: a range each, found alone, would scan the text from its start.
struct PendingSymbol {
  // Its `range` and `selection_range` hold defaults until a caller converts the two spans below
  // and writes them in; the symbol is not to be handed out before that.
  protocol::DocumentSymbol symbol;
  diag::Span span;
  diag::Span name_span;
};

// The two empty braces are the ranges, filled in later. `children` starts absent, and only
// collect_symbols sets it, for the root.
PendingSymbol leaf_symbol(const parser::Ident& name, std::string detail, int kind, const diag::Span& span) {
  return PendingSymbol{protocol::DocumentSymbol{name.name, std::move(detail), kind, {}, {}, std::nullopt}, span, name.span};
}

std::optional<PendingSymbol> pending_symbol(const TopLevelDecl& decl) {
  using Result = std::optional<PendingSymbol>;
  // An error is listed with the same kind as a struct, so only the detail text tells the two
  // apart.
  return decl.visit(Overloaded{
      [&](const parser::FieldDecl& d) -> Result {
        return leaf_symbol(d.name, type_to_string(d.ty), SymbolKind::Field, d.span);
      },
      [&](const parser::StructDecl& d) -> Result { return leaf_symbol(d.name, "struct", SymbolKind::Struct, d.span); },
      [&](const parser::ErrorDecl& d) -> Result { return leaf_symbol(d.name, "error", SymbolKind::Struct, d.span); },
      [&](const parser::EventDecl& d) -> Result { return leaf_symbol(d.name, "event", SymbolKind::Event, d.span); },
      [&](const parser::ActionDecl& d) -> Result {
        // One parameter `n` of type amount gives the detail `action(n: amount)`; without
        // parameters it is `action()`.
        return leaf_symbol(d.name, "action(" + args_text(d.args) + ")", SymbolKind::Method, d.span);
      },
      [&](const parser::ViewDecl& d) -> Result {
        // A view without a return type has the plain detail `view`.
        return leaf_symbol(d.name, "view" + returns_text(d.returns), SymbolKind::Function, d.span);
      },
      [](const parser::MetadataDecl&) -> Result { return std::nullopt; },
      [](const parser::CredentialDecl&) -> Result { return std::nullopt; },
      [](const parser::RevealDecl&) -> Result { return std::nullopt; },
      [](const parser::VersionDecl&) -> Result { return std::nullopt; },
      [](const parser::MigrateDecl&) -> Result { return std::nullopt; },
      [](const parser::OnDestroyBlock&) -> Result { return std::nullopt; },
      [](const parser::SelectiveDisclosureDecl&) -> Result { return std::nullopt; },
  });
}

// The span of the identifier-like word under `offset` (ASCII letters, digits and `_`), or
// nothing when the byte there is none of those or the word begins with a digit.
std::optional<diag::Span> word_at(std::string_view text, std::uint32_t offset) {
  // The size test comes first because it keeps the read of `text[offset]` in bounds; a cursor at
  // the very end of the text gets no word.
  if (offset >= text.size() || !is_word_byte(text[offset])) return std::nullopt;
  // Grows both ways from the cursor. In `x = foo1;` offset 6 moves `start` back to 4 and `end`
  // forward to 8, so the span 4 to 8 covers `foo1` with an exclusive end.
  std::size_t start = offset;
  while (start > 0 && is_word_byte(text[start - 1])) --start;
  std::size_t end = offset;
  while (end < text.size() && is_word_byte(text[end])) ++end;
  // Checked only once the start is known: on the `1` of `foo1` the word begins with `f` and is
  // kept, while each offset in `12ab` gives nothing.
  if (text[start] >= '0' && text[start] <= '9') return std::nullopt;
  // Source 0 is the id that parse_source passes to the lexer and the parser, so this span can be
  // looked up among theirs.
  return diag::Span{diag::SourceId{0}, static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end)};
}

// The binding of the name use under `offset`, found by the use's own span: built-in
// principal words recorded at their declaration's span are not uses of the word there.
std::optional<resolver::Binding> use_at(const FrontEnd& front, std::string_view text, std::uint32_t offset) {
  const std::optional<diag::Span> word = word_at(text, offset);
  if (!word) return std::nullopt;
  // The lookup goes by the exact span and not by the spelling, so two uses spelled alike can have
  // different bindings.
  return front.bindings().get(*word);
}

// The declaration among `decls` (versions included) whose name has `name_span`.
const TopLevelDecl* decl_named_at(const std::vector<TopLevelDecl>& decls, const diag::Span& name_span) {
  // Compares spans and not names, so two versions that each declare the same name are kept apart.
  for (const TopLevelDecl& decl : decls) {
    if (const auto* version = decl.as<parser::VersionDecl>()) {
      // Searches the version's own declarations by recursion and goes on to the next sibling when
      // they hold no match; the version itself is never the answer.
      if (const TopLevelDecl* found = decl_named_at(version->decls, name_span)) return found;
      continue;
    }
    const parser::Ident* name = definition_candidate(decl);
    // `name` is null for the kinds that definition_candidate does not list, so the span of a
    // struct's name finds nothing here.
    if (name && name->span == name_span) return &decl;
  }
  return nullptr;
}

// A type as hover shows it: the checker's text, with struct and credential names bare.
std::string hover_type_text(const types::Ty& ty, const types::TypeTable& table) {
  // typed_hover puts the result between backticks, where a backtick of its own would end the
  // Markdown code early; hence the closing backtick has to go along with the prefix.
  std::string rendered = ty.render(table);
  for (std::string_view prefix : {std::string_view("struct `"), std::string_view("credential `")}) {
    // Each pass removes one prefix and searches on from the same position, so the text shrinks and
    // the loop ends. In "struct `Bid`" the 8 bytes at 0 are erased, the closing backtick is then
    // found at 3, and "Bid" remains.
    for (std::size_t at = rendered.find(prefix); at != std::string::npos; at = rendered.find(prefix, at)) {
      rendered.erase(at, prefix.size());
      const std::size_t close = rendered.find('`', at);
      if (close != std::string::npos) rendered.erase(close, 1);
    }
  }
  return rendered;
}

// "**local** `t`: `bool`", without the type when the checker could not find one (or when it
// is the namespace of `msg` or `block`, which has no text of its own).
std::string typed_hover(std::string_view what, std::string_view name, const types::Ty& ty,
                        const types::TypeTable& table) {
  std::string text = "**" + std::string(what) + "** `" + std::string(name) + "`";
  if (!ty.is_unknown() && !ty.is<types::Ty::Namespace>()) text += ": `" + hover_type_text(ty, table) + "`";
  return text;
}

// One line on what a language-provided value is.
std::string_view builtin_value_meaning(resolver::BuiltinValueKind value) {
  using V = resolver::BuiltinValueKind;
  // There is no `default`, so a compiler that checks switches over enumerations can report a new
  // kind that has no text here.
  switch (value) {
    case V::Caller: return "the address that sent the current call (in a field initialiser, the deployer)";
    case V::Now: return "the time of the current block (in a field initialiser, the time of deployment)";
    case V::CurrentBlock: return "the number of the current block";
    case V::Block: return "the current block: `block.number`, `block.timestamp`, `block.hash`";
    case V::Msg: return "the current call: `msg.sender`, `msg.value`, `msg.data`";
    case V::Deployer: return "the address that deployed the contract";
    case V::This: return "the contract's own address";
    case V::ZeroAddress: return "the address 0";
    case V::Owner: return "the contract's owner";
    case V::ThisChain: return "the chain this side of the bridge runs on";
    case V::OtherChain: return "the chain on the other side of the bridge";
    case V::Phase: return "the ceremony's current phase";
    case V::ProofPayload: return "the proof the `verified_by` qualifier checks";
    case V::OpensAt: return "the time the construct opens";
    case V::ClosesAt: return "the time the construct closes";
    case V::OpenedAt: return "the time the ballot opened";
    case V::Parties: return "the parties of the construct";
    case V::Guardians: return "the guardians of the construct";
    case V::Admin: return "the administrator of the construct";
    case V::Holders: return "the holders of the token";
    case V::Tally: return "the ballot's tally of votes";
    case V::Posts: return "the board's posts";
  }
  // Reached only by a value that matches no case; the empty view then leaves the hover with
  // nothing after its dash.
  return {};
}

// The hover of a name use bound to `binding` at `use`; nothing for what has no hover of its
// own (structs, credentials, reveals, disclosures, external contracts, unresolved names).
std::optional<std::string> hover_for_binding(const FrontEnd& front, const resolver::Binding& binding,
                                             const diag::Span& use) {
  using Result = std::optional<std::string>;
  using B = resolver::Binding;
  const resolver::BindingTable& table = front.bindings();
  // The table gives a declaration's name span, not its tree node, so the node is found again by
  // that span, inside versions too. When no node is found there is no hover.
  const auto declared = [&](resolver::DeclId id) -> Result {
    const TopLevelDecl* decl = decl_named_at(front.file().top_level.decls, table.decl(id).name_span);
    return decl ? hover_for_decl(*decl) : std::nullopt;
  };
  // `std::visit` does not compile when an alternative has no matching case, so a new kind of
  // binding forces a decision here.
  return std::visit(
      Overloaded{
          [&](B::Field b) { return declared(b.id); },
          [](B::Struct) -> Result { return std::nullopt; },
          [](B::Credential) -> Result { return std::nullopt; },
          [&](B::Error b) { return declared(b.id); },
          [&](B::Event b) { return declared(b.id); },
          [&](B::Action b) { return declared(b.id); },
          [&](B::View b) { return declared(b.id); },
          [](B::Reveal) -> Result { return std::nullopt; },
          [](B::SelectiveDisclosure) -> Result { return std::nullopt; },
          [&](B::Local b) -> Result {
            // The type is looked up by the local's id, so its uses and its declaring name show the
            // same one. A local of a kind other than `Param` is labelled `local`.
            const resolver::LocalInfo& local = table.local(b.id);
            const bool parameter = local.kind == resolver::LocalKind::Param;
            return typed_hover(parameter ? "parameter" : "local", local.name, front.types().local_ty(b.id),
                               front.types());
          },
          [&](B::BuiltinValue b) -> Result {
            // A built-in value has no id to look up, so its type is the one recorded for the
            // expression at `use`. Without a record the unknown type is passed on, and typed_hover
            // leaves the type out.
            const std::optional<types::Ty> ty = front.types().get_expr(use);
            const std::string_view name = resolver::builtin_value_name(b.value);
            return typed_hover("built-in", name, ty ? *ty : types::Ty::unknown(), front.types()) + " \xE2\x80\x94 " +
                   std::string(builtin_value_meaning(b.value));
          },
          [](B::Predicate b) -> Result {
            return "**built-in predicate** `" + std::string(b.predicate.name()) + "`";
          },
          [](B::StdlibModule b) -> Result {
            return "**standard-library module** `" + std::string(resolver::stdlib_module_name(b.module)) + "`";
          },
          [](B::StdlibFn b) -> Result {
            return "**built-in function** `" + std::string(resolver::stdlib_fn_name(b.function)) + "`";
          },
          [](B::ExternalContract) -> Result { return std::nullopt; },
          [](B::Unresolved) -> Result { return std::nullopt; },
      },
      binding.value);
}

// The hover of the declaring name of a parameter or local under `offset`.
std::optional<std::string> hover_for_local_name(const FrontEnd& front, std::string_view text, std::uint32_t offset) {
  const std::optional<diag::Span> word = word_at(text, offset);
  if (!word) return std::nullopt;
  // A declaring name is not among the bound uses, so it needs this second lookup, again by the
  // exact span of the word.
  const resolver::LocalInfo* local = front.bindings().local_declared_at(*word);
  if (local == nullptr) return std::nullopt;
  // Wraps the id as if the name were a use, so that a declaration and its uses give the same text.
  return hover_for_binding(front, resolver::Binding::Local{local->id}, *word);
}

}  // namespace

std::optional<parser::File> parse_source(std::string_view text) {
  // `lexical` and `syntax` are bound only to be dropped, and the parser runs whatever the lexer
  // reported.
  auto [tokens, lexical] = lexer::tokenize(text, diag::SourceId{0});
  auto [file, syntax] = parser::parse(std::move(tokens), diag::SourceId{0});
  // A name from a structured binding is not moved implicitly on return; the explicit move spares a
  // copy of the tree.
  return std::move(file);
}

// Each stage takes over the result of the one before, and the FrontEnd returned owns the tree, the
// bindings and the types together. The one early exit is for a text without a tree.
std::optional<FrontEnd> analyze_front_end(std::string_view text) {
  std::optional<parser::File> file = parse_source(text);
  if (!file) return std::nullopt;
  // `*file` is moved from here and must not be read again; the tree lives on inside `resolved` and
  // then inside the typed file.
  auto [resolved, names] = resolver::resolve(std::move(*file), diag::SourceId{0});
  return FrontEnd{types::typecheck(std::move(resolved))};
}

// Builds the entries with byte spans, converts all the spans in one call, then writes the ranges
// back by position.
std::vector<protocol::DocumentSymbol> collect_symbols(const parser::File& file, std::string_view text) {
  const parser::TopLevel& construct = file.top_level;
  std::vector<PendingSymbol> children;
  for (const TopLevelDecl& decl : construct.decls) {
    // Kinds without an outline entry are skipped. A version is one of them, and its own
    // declarations are not visited.
    if (auto symbol = pending_symbol(decl)) children.push_back(std::move(*symbol));
  }
  // Class stands for each construct kind that the tests below do not single out.
  int kind = SymbolKind::Class;
  if (construct.kind == parser::ConstructKind::Module) kind = SymbolKind::Module;
  if (construct.kind == parser::ConstructKind::Token || construct.kind == parser::ConstructKind::Nft) {
    kind = SymbolKind::Interface;
  }
  PendingSymbol root = leaf_symbol(construct.name, std::string(parser::to_string(construct.kind)), kind, construct.span);

  // A flat list with two places per symbol, the whole span and then the name: the root takes 0 and
  // 1, child `i` takes `2 * i + 2` and `2 * i + 3`. Two children make 6 entries, with the second
  // child at 4 and 5. The reads below depend on this order.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> spans;
  spans.reserve(2 * children.size() + 2);
  const auto add = [&spans](const PendingSymbol& pending) {
    spans.emplace_back(pending.span.start, pending.span.end);
    spans.emplace_back(pending.name_span.start, pending.name_span.end);
  };
  add(root);
  for (const PendingSymbol& child : children) add(child);
  // Read by the same indexes as `spans`, so it has to hold one range per span in the order given.
  const std::vector<protocol::Range> ranges = spans_to_ranges(spans, text);
  root.symbol.range = ranges[0];
  root.symbol.selection_range = ranges[1];
  std::vector<protocol::DocumentSymbol> ranged;
  ranged.reserve(children.size());
  for (std::size_t i = 0; i < children.size(); ++i) {
    children[i].symbol.range = ranges[2 * i + 2];
    children[i].symbol.selection_range = ranges[2 * i + 3];
    ranged.push_back(std::move(children[i].symbol));
  }
  // A construct with no listed declarations keeps `children` unset, and to_json then writes no
  // such key.
  if (!ranged.empty()) root.symbol.children = std::move(ranged);
  return {std::move(root.symbol)};
}

// Converts the two spans of a single declaration one by one; for a whole outline collect_symbols
// does it in one batch.
std::optional<protocol::DocumentSymbol> decl_to_symbol(const TopLevelDecl& decl, std::string_view text) {
  std::optional<PendingSymbol> pending = pending_symbol(decl);
  if (!pending) return std::nullopt;
  pending->symbol.range = span_to_range(pending->span.start, pending->span.end, text);
  pending->symbol.selection_range = span_to_range(pending->name_span.start, pending->name_span.end, text);
  return std::move(pending->symbol);
}

// Goes from the cursor to the word, to its binding and to the span of the bound name; a step that
// comes up empty ends the query.
std::optional<std::pair<std::uint32_t, std::uint32_t>> find_definition_at(const FrontEnd& front,
                                                                          std::string_view text,
                                                                          std::uint32_t offset) {
  // The resolver binds uses only: a declaring name, the construct's name included, has no
  // entry and so no target.
  const std::optional<resolver::Binding> binding = use_at(front, text, offset);
  if (!binding) return std::nullopt;
  const resolver::BindingTable& table = front.bindings();
  std::optional<diag::Span> target;
  // Locals and declarations are looked up separately with ids of their own, so the kind of binding
  // decides which lookup to use. A binding that is neither leaves `target` empty.
  if (const auto* local = binding->get_if<resolver::Binding::Local>()) {
    target = table.local(local->id).name_span;
  } else if (const std::optional<resolver::DeclId> id = binding->decl_id()) {
    target = table.decl(*id).name_span;
  }
  if (!target) return std::nullopt;
  // These are byte offsets into the text; turning them into lines and characters is left to the
  // caller.
  return std::pair{target->start, target->end};
}

// Tries the most specific answer first: the construct's name, a bound use, the declaring name of a
// local, and last the declaration around the cursor.
std::optional<std::string> find_hover_at(const FrontEnd& front, std::string_view text, std::uint32_t offset) {
  const parser::TopLevel& construct = front.file().top_level;
  // Tested before the lookups because the construct's name is a declaring name without a binding,
  // and the loop at the end covers only the declarations within the construct.
  if (contains(construct.name.span, offset)) {
    return "**" + std::string(parser::to_string(construct.kind)) + "** `" + construct.name.name + "`";
  }
  if (const std::optional<diag::Span> word = word_at(text, offset)) {
    // A bound use settles the query even when it has no hover: on the name of a struct the result
    // is nothing, not the text of the action around it.
    if (const std::optional<resolver::Binding> binding = front.bindings().get(*word)) {
      return hover_for_binding(front, *binding, *word);
    }
    // A word that is neither bound nor declares a local, such as a keyword, goes on to the search
    // below.
    if (auto local = hover_for_local_name(front, text, offset)) return local;
  }
  // Not a name: the declaration around, as before names were bound.
  for (const TopLevelDecl& decl : construct.decls) {
    // The whole span of the declaration counts, so a blank inside an action's body shows that
    // action. The candidate test leaves out kinds for which hover_for_decl has no text.
    if (definition_candidate(decl) && contains(decl.span(), offset)) return hover_for_decl(decl);
  }
  return std::nullopt;
}

// Serves both a use traced to its declaration and a cursor somewhere inside one, so the two show
// the same text.
std::optional<std::string> hover_for_decl(const TopLevelDecl& decl) {
  using Result = std::optional<std::string>;
  return decl.visit(Overloaded{
      [](const parser::FieldDecl& d) -> Result {
        return "**field** `" + d.name.name + "`: `" + type_to_string(d.ty) + "`";
      },
      [](const parser::ErrorDecl& d) -> Result { return "**error** `" + d.name.name + "`"; },
      [](const parser::EventDecl& d) -> Result { return "**event** `" + d.name.name + "`"; },
      [](const parser::ActionDecl& d) -> Result {
        // `pay` with one parameter `to` of type address shows as `pay(to: address)` after the
        // label.
        return "**action** `" + d.name.name + "(" + args_text(d.args) + ")`";
      },
      [](const parser::ViewDecl& d) -> Result { return "**view** `" + d.name.name + returns_text(d.returns) + "`"; },
      [](const parser::MetadataDecl&) -> Result { return std::nullopt; },
      [](const parser::StructDecl&) -> Result { return std::nullopt; },
      [](const parser::CredentialDecl&) -> Result { return std::nullopt; },
      [](const parser::RevealDecl&) -> Result { return std::nullopt; },
      [](const parser::VersionDecl&) -> Result { return std::nullopt; },
      [](const parser::MigrateDecl&) -> Result { return std::nullopt; },
      [](const parser::OnDestroyBlock&) -> Result { return std::nullopt; },
      [](const parser::SelectiveDisclosureDecl&) -> Result { return std::nullopt; },
  });
}

// Builds nested types from the inside out by calling itself on the parts. The pointers to those
// parts are dereferenced without a test, so a tree passed in must have them set.
std::string type_to_string(const parser::Type& ty) {
  return std::visit(Overloaded{
                        [](const parser::AmountType&) -> std::string { return "amount"; },
                        [](const parser::TimeType&) -> std::string { return "time"; },
                        [](const parser::DurationType&) -> std::string { return "duration"; },
                        [](const parser::HashType&) -> std::string { return "hash"; },
                        [](const parser::TextType&) -> std::string { return "text"; },
                        [](const parser::AddressType&) -> std::string { return "address"; },
                        [](const parser::PqKeyType&) -> std::string { return "pq_key"; },
                        [](const parser::BytesType&) -> std::string { return "bytes"; },
                        [](const parser::BoolType&) -> std::string { return "bool"; },
                        [](const parser::ChoiceType& t) {
                          // The values yes and no give `choice<yes | no>`, and an empty list gives
                          // `choice<>`.
                          std::string values;
                          for (const parser::ChoiceValue& value : t.values) {
                            if (!values.empty()) values += " | ";
                            values += value.value;
                          }
                          return "choice<" + values + ">";
                        },
                        [](const parser::EncryptedType& t) { return "encrypted<" + type_to_string(*t.inner) + ">"; },
                        [](const parser::ListType& t) { return "list<" + type_to_string(*t.element) + ">"; },
                        [](const parser::MapType& t) {
                          return "map<" + type_to_string(*t.key) + ", " + type_to_string(*t.value) + ">";
                        },
                        [](const parser::PriorityQueueType& t) {
                          return "priority_queue<" + type_to_string(*t.key) + ", " + type_to_string(*t.value) + ">";
                        },
                        [](const parser::SharesType& t) {
                          return "shares(" + std::to_string(t.n) + "/" + std::to_string(t.k) + ")";
                        },
                        [](const parser::NamedType& t) { return t.name.name; },
                    },
                    ty.node);
}

}  // namespace zerlinth::lsp
