// The resolver's entry point: the root, file and construct scopes, then the two passes
// over the declarations (collect the names, then resolve every use).
#include "resolver/resolver.h"

#include <string>
#include <vector>

#include "resolver/diag.h"
#include "resolver/resolver_state.h"

namespace zerlinth::resolver {

namespace {

// The values bound in the construct scope besides deployer, this, zero_address and owner.
std::vector<BuiltinValueKind> construct_values(ConstructKind kind) {
  using V = BuiltinValueKind;
  // There is no default case, so a compiler that checks enum switches can point out a kind that
  // was left out.
  switch (kind) {
    case ConstructKind::Ballot: return {V::OpensAt, V::ClosesAt, V::OpenedAt, V::Tally};
    case ConstructKind::Board: return {V::Posts};
    case ConstructKind::Market:
    case ConstructKind::Vault: return {V::OpensAt, V::ClosesAt};
    case ConstructKind::Bridge: return {V::ThisChain, V::OtherChain};
    case ConstructKind::Ceremony: return {V::Phase, V::OpensAt, V::ClosesAt};
    case ConstructKind::Module:
    case ConstructKind::Record:
    case ConstructKind::Token:
    case ConstructKind::Counter:
    case ConstructKind::Registry:
    case ConstructKind::Nft:
    case ConstructKind::Test: return {};
  }
  // Reached only when `kind` holds a value none of the cases names; it adds no values.
  return {};
}

// Joins the segments with dots, so the path `a`, `b`, `c` gives "a.b.c"; an empty path gives an
// empty string.
std::string dotted(const std::vector<Ident>& path) {
  std::string out;
  for (const Ident& segment : path) {
    if (!out.empty()) out += '.';
    out += segment.name;
  }
  return out;
}

}  // namespace

// `file` is moved from first, so the kind is read from `file_`; this relies on `file_` being
// declared before `construct_kind_`.
Resolver::Resolver(parser::File file, SourceId source)
    : file_(std::move(file)), source_(source), construct_kind_(file_.top_level.kind) {
  // The root must be the first scope pushed, since scope 0 is the root.
  root_ = scopes_.push(std::nullopt, ScopeKind::Root{}, Span{source_, 0, 0});
  // The casts here and below need the enumerators to run from 0 without gaps.
  for (std::size_t i = 0; i < kStdlibModuleCount; ++i) {
    const auto module = static_cast<StdlibModuleKind>(i);
    scopes_.bind(root_, stdlib_module_name(module), Binding::StdlibModule{module});
  }
  for (std::size_t i = 0; i < kStdlibFnCount; ++i) {
    const auto function = static_cast<StdlibFnKind>(i);
    scopes_.bind(root_, stdlib_fn_name(function), Binding::StdlibFn{function});
  }
}

// Moves the members out at the end, hence the `&&`: a resolver can be run once.
std::pair<ResolvedFile, std::vector<Diagnostic>> Resolver::run() && {
  const parser::TopLevel& top = file_.top_level;
  const ScopeId file_scope = scopes_.push(root_, ScopeKind::File{}, Span{source_, 0, top.span.end});
  // An import binds no name here; each one is only reported.
  for (const parser::Import& import : file_.imports) {
    diagnostics_.push_back(diag::unsupported_import(import.span, dotted(import.path)));
  }

  const ScopeId construct = scopes_.push(file_scope, ScopeKind::Construct{construct_kind_}, top.span);
  bind_value(construct, BuiltinValueKind::Deployer);
  bind_value(construct, BuiltinValueKind::This);
  bind_value(construct, BuiltinValueKind::ZeroAddress);
  for (BuiltinValueKind value : construct_values(construct_kind_)) bind_value(construct, value);
  bind_value(construct, BuiltinValueKind::Owner);

  for (const parser::ExternalContractDecl& external : file_.externals) {
    // The built-in values are bound by now, so an external contract named `deployer` counts as a
    // duplicate too. Outer scopes are not searched, so it may reuse a standard-library name.
    if (scopes_.lookup_here(external.name.name, construct)) {
      diagnostics_.push_back(diag::duplicate_declaration(external.name.span, external.name.name));
    } else {
      register_decl(external.name, DeclKind::ExternalContract, construct);
    }
  }

  // Must come before the resolving below, so that a use may stand ahead of its declaration.
  pass1_register_decls(top.decls, construct);
  // An external function's parameters and result may name the construct's structs.
  for (const parser::ExternalContractDecl& external : file_.externals) {
    for (const parser::ExternalFunctionDecl& function : external.functions) {
      for (const parser::ExternalParam& param : function.params) walk_type(param.ty, construct);
      if (function.returns) walk_type(*function.returns, construct);
    }
  }
  if (top.upgradeable_by) {
    resolve_principal(top.upgradeable_by->principal, construct, top.upgradeable_by->span);
  }
  for (const TopLevelDecl& decl : top.decls) resolve_decl(decl, construct);

  // The table lives on through lowering, the peak of a compile.
  table_.shrink_to_fit();
  // `top` refers into `file_` and must not be used after this move.
  return {ResolvedFile{std::move(file_), std::move(scopes_), std::move(table_)}, std::move(diagnostics_)};
}

// The resolver is a temporary; the returned pair owns all that outlives it.
std::pair<ResolvedFile, std::vector<Diagnostic>> resolve(parser::File file, zerlinth::diag::SourceId source) {
  return Resolver(std::move(file), source).run();
}

}  // namespace zerlinth::resolver
