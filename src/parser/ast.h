#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "diag/diagnostic.h"
#include "lexer/token.h"
#include "support/box.h"
#include "support/construct.h"
#include "support/u128.h"

// The syntax tree: a plain, owning tree of values produced by `parse` and read by every
// later stage. Fields are in source order and variant alternatives in their fixed order.
// Every compound node carries the span from its first token to its end; a parenthesised
// expression has none of its own (see `Expr::span`).
namespace zerlinth::parser {

using zerlinth::diag::Span;

struct Expr;
struct Stmt;
struct Type;
struct TopLevelDecl;

// Statements and declarations keep each kind behind its own box, so that one costs its own
// size rather than that of the largest kind, and lists of them move cheaply. The accessors
// reach through the box: the kind itself (or null for another kind), and a visit of it.
template <class... Kinds>
struct BoxedKinds {
  using Node = std::variant<Box<Kinds>...>;
  Node node;

  template <class Kind>
  const Kind* as() const {
    const auto* boxed = std::get_if<Box<Kind>>(&node);
    return boxed ? &**boxed : nullptr;
  }
  template <class Kind>
  Kind* as() {
    auto* boxed = std::get_if<Box<Kind>>(&node);
    return boxed ? &**boxed : nullptr;
  }
  template <class Kind>
  bool is() const { return std::holds_alternative<Box<Kind>>(node); }
  // The kind itself; throws std::bad_variant_access for another kind.
  template <class Kind>
  const Kind& get() const { return *std::get<Box<Kind>>(node); }
  template <class Visitor>
  decltype(auto) visit(Visitor&& visitor) const {
    return std::visit([&](const auto& boxed) -> decltype(auto) { return visitor(*boxed); }, node);
  }
  template <class Visitor>
  decltype(auto) visit(Visitor&& visitor) {
    return std::visit([&](auto& boxed) -> decltype(auto) { return visitor(*boxed); }, node);
  }
};

// ---------------------------------------------------------------------------------------
// Leaf records

// A name with the span of its token.
struct Ident {
  std::string name;
  Span span;
};

// A text literal outside expressions (the chain names of `anchored_on`).
struct TextLit {
  std::string value;
  Span span;
};

// One value of a `choice` list: a text literal's text or an identifier's name.
struct ChoiceValue {
  std::string value;
  Span span;
};

// ---------------------------------------------------------------------------------------
// Expressions

// Packed to 8-byte alignment: u128's natural 16 would pad every expression node by 16 bytes.
struct __attribute__((packed, aligned(8))) IntLiteral {
  u128 value = 0;
};
struct BytesLiteral {
  std::vector<std::uint8_t> value;
};
struct TextLiteral {
  std::string value;
};
struct BoolLiteral {
  bool value = false;
};
// Kept in its written unit: `30 days` stays {30, Days}.
struct DurationLiteral {
  std::uint64_t amount = 0;
  lexer::DurationUnit unit = lexer::DurationUnit::Seconds;
};
// Alternatives in order: Int, Bytes, Text, Bool, Duration.
using Literal = std::variant<IntLiteral, BytesLiteral, TextLiteral, BoolLiteral, DurationLiteral>;

enum class BinaryOp : std::uint8_t {
  Add, Sub, Mul, Div, Mod, Eq, Ne, Lt, Le, Gt, Ge, And, Or, BitAnd, BitOr, BitXor, Shl, Shr, Concat, In
};
// "+", "-", ..., "++", "in": the operator as written; shared with type messages.
std::string_view to_string(BinaryOp op);

enum class UnaryOp : std::uint8_t { Not, Neg, BitNot };
// "!", "-", "~".
std::string_view to_string(UnaryOp op);

struct LiteralExpr {
  Literal value;
  Span span;
};
struct BinaryExpr {
  BinaryOp op = BinaryOp::Add;
  Box<Expr> lhs;
  Box<Expr> rhs;
  Span span;
};
struct UnaryExpr {
  UnaryOp op = UnaryOp::Not;
  Box<Expr> operand;
  Span span;
};
struct CallExpr {
  Box<Expr> callee;
  std::vector<Expr> args;
  Span span;
};
// The name is kept out of line here and in `LambdaExpr`, the two kinds that would
// otherwise make every expression node 16 bytes larger.
struct FieldExpr {
  Box<Expr> object;
  Box<Ident> field;
  Span span;
};
struct IndexExpr {
  Box<Expr> object;
  Box<Expr> index;
  Span span;
};
struct SliceExpr {
  Box<Expr> object;
  Box<Expr> start_index;
  Box<Expr> end_index;
  Span span;
};
struct ListExpr {
  std::vector<Expr> elements;
  Span span;
};
// Parentheses kept for faithfulness; they have no span of their own.
struct ParenExpr {
  Box<Expr> inner;
};
struct IfExpr {
  Box<Expr> cond;
  Box<Expr> then_branch;
  Box<Expr> else_branch;
  Span span;
};
struct MatchExprArm;
struct MatchExpr {
  Box<Expr> scrutinee;
  std::vector<MatchExprArm> arms;
  Span span;
};
struct EncryptedExpr {
  Box<Expr> inner;
  Span span;
};
struct LambdaExpr {
  Box<Ident> param;
  Box<Expr> body;
  Span span;
};

// An expression. Copying and destroying are iterative, so a left-nested chain of any
// length (a million `+`) neither overflows the stack when copied nor when destroyed.
struct Expr {
  using Node = std::variant<LiteralExpr, Ident, BinaryExpr, UnaryExpr, CallExpr, FieldExpr, IndexExpr, SliceExpr,
                            ListExpr, ParenExpr, IfExpr, MatchExpr, EncryptedExpr, LambdaExpr>;
  Node node;

  Expr();  // the literal 0 with an empty span; a placeholder
  Expr(Node n);
  Expr(const Expr& other);
  Expr(Expr&& other) noexcept = default;
  Expr& operator=(const Expr& other);
  Expr& operator=(Expr&& other) noexcept;
  ~Expr();

  // The expression's span; for parentheses, that of the innermost non-parenthesised one.
  Span span() const;
};

struct MatchExprArm {
  Expr pattern;
  Expr result;
  Span span;
};

// Defined once MatchExprArm is complete: clang instantiates the variant's destructor here.
inline Expr::Expr(Node n) : node(std::move(n)) {}

// ---------------------------------------------------------------------------------------
// Type expressions

struct AmountType { Span span; };
struct TimeType { Span span; };
struct DurationType { Span span; };
struct HashType { Span span; };
struct TextType { Span span; };
struct AddressType { Span span; };
// `values` is empty as written and filled from a field's `= [ ... ]` list.
struct ChoiceType {
  std::vector<ChoiceValue> values;
  Span span;
};
struct PqKeyType { Span span; };
struct BytesType { Span span; };
struct BoolType { Span span; };
// Both `encrypted T` and `ciphertext<T>`; the span ends with the inner type.
struct EncryptedType {
  Box<Type> inner;
  Span span;
};
struct ListType {
  Box<Type> element;
  Span span;
};
struct MapType {
  Box<Type> key;
  Box<Type> value;
  Span span;
};
enum class Ordering : std::uint8_t { Max, Min };
struct PriorityQueueType {
  Box<Type> key;
  Box<Type> value;
  Ordering ordering = Ordering::Max;
  Span span;
};
// `shares(n of k among parties)`.
struct SharesType {
  std::uint32_t n = 0;
  std::uint32_t k = 0;
  Box<Expr> parties;
  Span span;
};
struct NamedType {
  Ident name;
  Span span;
};

// A type expression; every alternative carries its span.
struct Type {
  using Node = std::variant<AmountType, TimeType, DurationType, HashType, TextType, AddressType, ChoiceType,
                            PqKeyType, BytesType, BoolType, EncryptedType, ListType, MapType, PriorityQueueType,
                            SharesType, NamedType>;
  Node node;

  Span span() const;
};

// The span of a type (every alternative's own span).
Span inner_span(const Type& ty);

// ---------------------------------------------------------------------------------------
// Statements

using Block = std::vector<Stmt>;

enum class AssignOp : std::uint8_t { Set, Add, Sub, Mul, Div, Mod };
// "=", "+=", "-=", "*=", "/=", "%=".
std::string_view to_string(AssignOp op);

struct LValue;
struct FieldLValue {
  Box<LValue> base;
  Ident field;
};
struct IndexLValue {
  Box<LValue> base;
  Expr index;
};
// An assignment target: Var, Field or Index. Copying and destroying are iterative, so a
// target with a million `.field` steps is safe.
struct LValue {
  using Node = std::variant<Ident, FieldLValue, IndexLValue>;
  Node node;

  LValue(Node n) : node(std::move(n)) {}
  LValue(const LValue& other);
  LValue(LValue&& other) noexcept = default;
  LValue& operator=(const LValue& other);
  LValue& operator=(LValue&& other) noexcept;
  ~LValue();
};

struct FieldAssignment {
  Ident name;
  Expr value;
  Span span;
};

// A match arm's body: a braced block or one statement.
using MatchBody = std::variant<Block, Box<Stmt>>;

struct MatchArm {
  Expr pattern;
  MatchBody body;
  Span span;
};

struct LetStmt {
  Ident name;
  std::optional<Type> ty;
  Expr value;
  Span span;
};
struct AssignStmt {
  LValue target;
  AssignOp op = AssignOp::Set;
  Expr value;
  Span span;
};
struct ExprStmt {
  Expr expr;
  Span span;
};
struct MatchStmt {
  Expr scrutinee;
  std::vector<MatchArm> arms;
  Span span;
};
// Its span is that of the `if` keyword alone.
struct IfStmt {
  Expr cond;
  Block then_branch;
  std::vector<std::pair<Expr, Block>> else_ifs;
  std::optional<Block> else_block;
  Span span;
};
struct EncryptedWhenStmt {
  Expr cond;
  Block then_branch;
  std::optional<Block> otherwise;
  Span span;
};
struct ForStmt {
  Ident var;
  Expr iterable;
  Block body;
  Span span;
};
// `binding` is absent when the catch clause names `_`.
struct TryActionStmt {
  Block body;
  std::optional<Ident> binding;
  Block handler;
  Span span;
};
struct EmitStmt {
  Ident event;
  std::vector<Expr> args;
  Span span;
};
struct TransferStmt {
  Expr amount;
  std::optional<Expr> from;
  Expr to;
  Span span;
};
struct AppendStmt {
  Ident collection;
  std::vector<FieldAssignment> fields;
  Span span;
};
struct DiscardStmt {
  LValue target;
  Span span;
};
struct DeleteStmt {
  LValue target;
  Span span;
};
struct ReturnStmt {
  std::optional<Expr> value;
  Span span;
};
// `args` is empty when no parenthesised list was written.
struct RevertWithStmt {
  Ident error;
  std::vector<Expr> args;
  Span span;
};

struct Stmt : BoxedKinds<LetStmt, AssignStmt, ExprStmt, MatchStmt, IfStmt, EncryptedWhenStmt, ForStmt, TryActionStmt,
                         EmitStmt, TransferStmt, AppendStmt, DiscardStmt, DeleteStmt, ReturnStmt, RevertWithStmt> {
  Span span() const;
};

// ---------------------------------------------------------------------------------------
// Principals, guards, qualifiers, annotations

enum class BuiltinPrincipal : std::uint8_t { Owner, Deployer, Admin, Caller, Guardians, Parties, Holders };
// "owner", "deployer", ...
std::string_view to_string(BuiltinPrincipal principal);

struct PredicatePrincipal {
  Ident name;
  std::vector<Expr> args;
};

// Who may act: a built-in word, a named principal, an expression or a predicate call.
// `span` covers the principal's tokens.
struct Principal {
  using Node = std::variant<BuiltinPrincipal, Ident, Expr, PredicatePrincipal>;
  Node node;
  Span span;
};

struct WhenGuard {
  Expr cond;
};
struct OnlyGuard {
  Principal principal;
  // From `only` to the end of the principal.
  Span span;
};
struct GivenGuard {
  Expr cond;
};
// Alternatives in order: When, Only, Given.
using Guard = std::variant<WhenGuard, OnlyGuard, GivenGuard>;

struct VerifiedByQualifier {
  Expr verifier;
  Span span;
};
struct PqSignedQualifier {
  Expr key;
  Expr message;
  Expr signature;
  Span span;
};
struct VdfLockedQualifier {
  Expr delay;
  Span span;
};
// Alternatives in order: VerifiedBy, PqSigned, VdfLocked.
using ActionQualifier = std::variant<VerifiedByQualifier, PqSignedQualifier, VdfLockedQualifier>;

struct NamedAnnotationArg {
  Ident name;
  Expr value;
};
// Alternatives in order: Positional, Named.
using AnnotationArg = std::variant<Expr, NamedAnnotationArg>;

// `@name` or `@name(args)`; `name` is without the at sign.
struct Annotation {
  Ident name;
  std::vector<AnnotationArg> args;
  Span span;
};

// ---------------------------------------------------------------------------------------
// Declarations

// The modifier and the construct keyword; shared with the IR.
using Visibility = zerlinth::Visibility;
using ConstructKind = zerlinth::ConstructKind;
using zerlinth::to_string;

struct FieldDecl {
  std::vector<Annotation> annotations;
  Ident name;
  Type ty;
  std::optional<Expr> init;
  std::optional<Visibility> visibility;
  bool has_field_keyword = false;
  Span span;
};

struct ErrorField {
  Ident name;
  Type ty;
  Span span;
};

struct EventArg {
  Ident name;
  Type ty;
  bool indexed = false;
  Span span;
};

struct Arg {
  Ident name;
  Type ty;
  Span span;
};

struct PlainMetadata {
  Expr value;
  Span span;
};
// `supply: 1000 to owner`: `amount` is always an integer literal.
struct AllocationMetadata {
  Expr amount;
  Principal recipient;
  Span span;
};
// Alternatives in order: Plain, Allocation.
using MetadataValue = std::variant<PlainMetadata, AllocationMetadata>;

enum class RevealRecipient : std::uint8_t { Owner, Caller, Parties };
// Alternatives in order: one of the words owner, caller, parties, or an expression.
using RevealTarget = std::variant<RevealRecipient, Expr>;

struct MetadataDecl {
  Ident name;
  MetadataValue value;
  Span span;
};
struct StructDecl {
  Ident name;
  std::vector<FieldDecl> fields;
  Span span;
};
struct CredentialDecl {
  Ident name;
  std::vector<FieldDecl> fields;
  Span span;
};
struct ErrorDecl {
  Ident name;
  std::vector<ErrorField> fields;
  Span span;
};
struct EventDecl {
  Ident name;
  std::vector<EventArg> args;
  Span span;
};
struct ActionDecl {
  std::vector<Annotation> annotations;
  Ident name;
  std::vector<Arg> args;
  std::vector<Guard> guards;
  std::vector<ActionQualifier> qualifiers;
  Block body;
  Span span;
};
// `args` is empty when the view has no parameter list.
struct ViewDecl {
  Ident name;
  std::vector<Arg> args;
  std::optional<Type> returns;
  std::vector<Guard> guards;
  Expr body;
  Span span;
};
// `body` is present in the block form only.
struct RevealDecl {
  Ident name;
  std::vector<Arg> args;
  std::optional<Type> returns;
  std::optional<RevealTarget> target;
  std::vector<Guard> guards;
  std::optional<Expr> body;
  Span span;
};
struct VersionDecl {
  std::uint32_t number = 0;
  std::vector<TopLevelDecl> decls;
  Span span;
};
struct MigrateDecl {
  std::uint32_t from = 0;
  std::uint32_t to = 0;
  Block body;
  Span span;
};
struct OnDestroyBlock {
  Block body;
  Span span;
};
struct SelectiveDisclosureDecl {
  Ident name;
  std::vector<Arg> args;
  Ident circuit;
  Expr body;
  Span span;
};

// One declaration of a construct body (or of a `version` body).
struct TopLevelDecl : BoxedKinds<MetadataDecl, FieldDecl, StructDecl, CredentialDecl, ErrorDecl, EventDecl, ActionDecl,
                                 ViewDecl, RevealDecl, VersionDecl, MigrateDecl, OnDestroyBlock, SelectiveDisclosureDecl> {
  Span span() const;
};

// ---------------------------------------------------------------------------------------
// File and construct

struct Import {
  std::vector<Ident> path;
  std::optional<Ident> alias;
  Span span;
};

struct ExternalParam {
  Type ty;
  std::optional<Ident> name;
  Span span;
};

struct ExternalFunctionDecl {
  Ident name;
  std::vector<ExternalParam> params;
  bool is_view = false;
  std::optional<Type> returns;
  Span span;
};

struct ExternalContractDecl {
  Ident name;
  std::vector<ExternalFunctionDecl> functions;
  Span span;
};

struct AnchorClause {
  std::vector<TextLit> chains;
  Span span;
};

struct UpgradeableClause {
  Principal principal;
  Span span;
};

// The one construct of a file: header, clauses and body.
struct TopLevel {
  std::optional<Visibility> modifier;
  ConstructKind kind = ConstructKind::Module;
  Ident name;
  std::optional<AnchorClause> anchored_on;
  std::optional<UpgradeableClause> upgradeable_by;
  std::vector<TopLevelDecl> decls;
  Span span;
};

struct File {
  std::vector<Import> imports;
  std::vector<ExternalContractDecl> externals;
  TopLevel top_level;
};

}  // namespace zerlinth::parser
