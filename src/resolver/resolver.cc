#include "resolver/resolver.h"

#include <array>
#include <set>
#include <string>
#include <string_view>

#include "resolver/diag.h"
#include "resolver/suggest.h"
#include "support/overloaded.h"
#include "support/limits.h"

namespace zerlinth::resolver {
namespace {

using parser::ConstructKind;
using parser::Expr;
using parser::Ident;
using parser::Stmt;
using parser::TopLevelDecl;
using zerlinth::diag::Diagnostic;
using zerlinth::diag::SourceId;
using zerlinth::diag::Span;

// The action annotations a later stage acts on; any other name is reported.
constexpr std::array<std::string_view, 6> kActionAnnotations = {
    "precompute", "batch_up_to", "prove_offchain", "gas_budget", "non_reentrant", "initializer",
};


// The values seeded into every behavior scope (except selective disclosures), in order.
constexpr std::array<BuiltinValueKind, 5> kBehaviorValues = {
    BuiltinValueKind::Caller, BuiltinValueKind::Now, BuiltinValueKind::CurrentBlock, BuiltinValueKind::Block,
    BuiltinValueKind::Msg,
};

// The values bound in the construct scope besides deployer, this, zero_address and owner.
std::vector<BuiltinValueKind> construct_values(ConstructKind kind) {
  using V = BuiltinValueKind;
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
  return {};
}

BuiltinValueKind principal_value(parser::BuiltinPrincipal word) {
  using P = parser::BuiltinPrincipal;
  using V = BuiltinValueKind;
  switch (word) {
    case P::Owner: return V::Owner;
    case P::Deployer: return V::Deployer;
    case P::Admin: return V::Admin;
    case P::Caller: return V::Caller;
    case P::Guardians: return V::Guardians;
    case P::Parties: return V::Parties;
    case P::Holders: return V::Holders;
  }
  return V::Owner;
}

std::string dotted(const std::vector<Ident>& path) {
  std::string out;
  for (const Ident& segment : path) {
    if (!out.empty()) out += '.';
    out += segment.name;
  }
  return out;
}

bool is_action_annotation(std::string_view name) {
  for (std::string_view known : kActionAnnotations) {
    if (known == name) return true;
  }
  return false;
}

class Resolver {
 public:
  Resolver(parser::File file, SourceId source)
      : file_(std::move(file)), source_(source), construct_kind_(file_.top_level.kind) {
    root_ = scopes_.push(std::nullopt, ScopeKind::Root{}, Span{source_, 0, 0});
    for (std::size_t i = 0; i < kStdlibModuleCount; ++i) {
      const auto module = static_cast<StdlibModuleKind>(i);
      scopes_.bind(root_, stdlib_module_name(module), Binding::StdlibModule{module});
    }
    for (std::size_t i = 0; i < kStdlibFnCount; ++i) {
      const auto function = static_cast<StdlibFnKind>(i);
      scopes_.bind(root_, stdlib_fn_name(function), Binding::StdlibFn{function});
    }
  }

  std::pair<ResolvedFile, std::vector<Diagnostic>> run() && {
    const parser::TopLevel& top = file_.top_level;
    const ScopeId file_scope = scopes_.push(root_, ScopeKind::File{}, Span{source_, 0, top.span.end});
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
      if (scopes_.lookup_here(external.name.name, construct)) {
        diagnostics_.push_back(diag::duplicate_declaration(external.name.span, external.name.name));
      } else {
        register_decl(external.name, DeclKind::ExternalContract, construct);
      }
    }

    pass1_register_decls(top.decls, construct);
    if (top.upgradeable_by) {
      resolve_principal(top.upgradeable_by->principal, construct, top.upgradeable_by->span);
    }
    for (const TopLevelDecl& decl : top.decls) resolve_decl(decl, construct);

    return {ResolvedFile{std::move(file_), std::move(scopes_), std::move(table_)}, std::move(diagnostics_)};
  }

 private:
  // ---- Declarations ------------------------------------------------------------------

  void bind_value(ScopeId scope, BuiltinValueKind value) {
    scopes_.bind(scope, builtin_value_name(value), Binding::BuiltinValue{value});
  }

  void register_decl(const Ident& name, DeclKind kind, ScopeId scope) {
    const DeclId id{static_cast<std::uint32_t>(table_.decls.size())};
    table_.add_decl(DeclInfo{name.name, name.span, id, scope, name.span, kind});
    scopes_.bind(scope, name.name, decl_binding(kind, id));
  }

  // Registers unless the name is already bound in `scope` itself (outer scopes may hold it).
  void register_unique(const Ident& name, DeclKind kind, ScopeId scope) {
    if (scopes_.lookup_here(name.name, scope)) {
      diagnostics_.push_back(diag::duplicate_declaration(name.span, name.name));
      return;
    }
    register_decl(name, kind, scope);
  }

  void pass1_register_decls(const std::vector<TopLevelDecl>& decls, ScopeId scope) {
    for (const TopLevelDecl& decl : decls) {
      decl.visit(Overloaded{
          [](const parser::MetadataDecl&) {},
          [&](const parser::FieldDecl& field) {
            // A field may take the place of a language-provided value of the
            // construct scope, but not of another declaration.
            const std::optional<Binding> here = scopes_.lookup_here(field.name.name, scope);
            if (here && !here->is<Binding::BuiltinValue>()) {
              diagnostics_.push_back(diag::duplicate_declaration(field.name.span, field.name.name));
              return;
            }
            register_decl(field.name, DeclKind::Field, scope);
          },
          [&](const parser::StructDecl& d) { register_unique(d.name, DeclKind::Struct, scope); },
          [&](const parser::CredentialDecl& d) { register_unique(d.name, DeclKind::Credential, scope); },
          [&](const parser::ErrorDecl& d) {
            error_names_.insert(d.name.name);
            register_unique(d.name, DeclKind::Error, scope);
          },
          [&](const parser::EventDecl& d) {
            event_names_.insert(d.name.name);
            register_unique(d.name, DeclKind::Event, scope);
          },
          [&](const parser::ActionDecl& d) { register_unique(d.name, DeclKind::Action, scope); },
          [&](const parser::ViewDecl& d) { register_unique(d.name, DeclKind::View, scope); },
          [&](const parser::RevealDecl& d) {
            if (d.body) register_unique(d.name, DeclKind::Reveal, scope);
          },
          [&](const parser::VersionDecl& d) {
            const ScopeId version = scopes_.push(scope, ScopeKind::Version{d.number}, d.span);
            pass1_register_decls(d.decls, version);
          },
          [](const parser::MigrateDecl&) {},
          [](const parser::OnDestroyBlock&) {},
          [&](const parser::SelectiveDisclosureDecl& d) {
            register_unique(d.name, DeclKind::SelectiveDisclosure, scope);
          },
      });
    }
  }

  void resolve_decl(const TopLevelDecl& decl, ScopeId s) {
    decl.visit(Overloaded{
        [&](const parser::MetadataDecl& d) {
          std::visit(Overloaded{
                         [&](const parser::PlainMetadata& plain) { resolve_expr(plain.value, s); },
                         [&](const parser::AllocationMetadata& allocation) {
                           resolve_expr(allocation.amount, s);
                           resolve_principal(allocation.recipient, s, d.span);
                         },
                     },
                     d.value);
        },
        [&](const parser::FieldDecl& d) { resolve_field(d, s); },
        [&](const parser::StructDecl& d) {
          for (const parser::FieldDecl& field : d.fields) resolve_field(field, s);
        },
        [&](const parser::CredentialDecl& d) {
          for (const parser::FieldDecl& field : d.fields) resolve_field(field, s);
        },
        [&](const parser::ErrorDecl& d) {
          for (const parser::ErrorField& field : d.fields) walk_type(field.ty, s);
        },
        [&](const parser::EventDecl& d) {
          for (const parser::EventArg& arg : d.args) walk_type(arg.ty, s);
        },
        [&](const parser::ActionDecl& d) { resolve_action(d, s); },
        [&](const parser::ViewDecl& d) {
          const ScopeId b = push_behavior(BehaviorKind::View, s, d.span);
          register_args(d.args, b);
          walk_arg_types(d.args, b);
          if (d.returns) walk_type(*d.returns, b);
          resolve_guards(d.guards, b, d.span);
          resolve_expr(d.body, b);
        },
        [&](const parser::RevealDecl& d) { resolve_reveal(d, s); },
        [&](const parser::VersionDecl& d) {
          // Pass 1 already registered these names once in a scope of its own;
          // the version's body binds to this second registration.
          const ScopeId version = scopes_.push(s, ScopeKind::Version{d.number}, d.span);
          pass1_register_decls(d.decls, version);
          for (const TopLevelDecl& nested : d.decls) resolve_decl(nested, version);
        },
        [&](const parser::MigrateDecl& d) {
          resolve_statements(d.body, push_behavior(BehaviorKind::Migrate, s, d.span));
        },
        [&](const parser::OnDestroyBlock& d) {
          resolve_statements(d.body, push_behavior(BehaviorKind::OnDestroy, s, d.span));
        },
        [&](const parser::SelectiveDisclosureDecl& d) {
          // Disclosures run outside any transaction: nothing is seeded, and the
          // circuit name after `using` is not a name of this file.
          const ScopeId b = scopes_.push(s, ScopeKind::Behavior{BehaviorKind::SelectiveDisclosure}, d.span);
          register_args(d.args, b);
          walk_arg_types(d.args, b);
          resolve_expr(d.body, b);
        },
    });
  }

  void resolve_field(const parser::FieldDecl& field, ScopeId s) {
    walk_type(field.ty, s);
    if (field.init) resolve_expr(*field.init, s);
  }

  void resolve_action(const parser::ActionDecl& action, ScopeId s) {
    for (const parser::Annotation& annotation : action.annotations) {
      if (!is_action_annotation(annotation.name.name)) {
        diagnostics_.push_back(diag::unknown_annotation(annotation.name.span, annotation.name.name));
      }
      for (const parser::AnnotationArg& arg : annotation.args) {
        std::visit(Overloaded{
                       [&](const Expr& positional) { resolve_expr(positional, s); },
                       [&](const parser::NamedAnnotationArg& named) { resolve_expr(named.value, s); },
                   },
                   arg);
      }
    }

    const ScopeId b = push_behavior(BehaviorKind::Action, s, action.span);
    for (const parser::ActionQualifier& qualifier : action.qualifiers) {
      if (std::holds_alternative<parser::VerifiedByQualifier>(qualifier)) {
        bind_value(b, BuiltinValueKind::ProofPayload);
        break;
      }
    }
    register_args(action.args, b);
    walk_arg_types(action.args, b);
    resolve_guards(action.guards, b, action.span);
    for (const parser::ActionQualifier& qualifier : action.qualifiers) {
      std::visit(Overloaded{
                     [&](const parser::VerifiedByQualifier& q) { resolve_expr(q.verifier, b); },
                     [&](const parser::PqSignedQualifier& q) {
                       resolve_expr(q.key, b);
                       resolve_expr(q.message, b);
                       resolve_expr(q.signature, b);
                     },
                     [&](const parser::VdfLockedQualifier& q) { resolve_expr(q.delay, b); },
                 },
                 qualifier);
    }
    // The body shares the behavior scope: parameters and body locals live side by side.
    resolve_statements(action.body, b);
  }

  void resolve_reveal(const parser::RevealDecl& reveal, ScopeId s) {
    const ScopeId b = push_behavior(BehaviorKind::Reveal, s, reveal.span);
    register_args(reveal.args, b);
    walk_arg_types(reveal.args, b);
    if (reveal.returns) walk_type(*reveal.returns, b);
    if (reveal.target) {
      std::visit(Overloaded{
                     [&](parser::RevealRecipient recipient) {
                       switch (recipient) {
                         case parser::RevealRecipient::Caller:
                           table_.record(reveal.span, Binding::BuiltinValue{BuiltinValueKind::Caller});
                           break;
                         case parser::RevealRecipient::Owner:
                           record_word(reveal.span, "owner", BuiltinValueKind::Owner, b);
                           break;
                         case parser::RevealRecipient::Parties:
                           record_word(reveal.span, "parties", BuiltinValueKind::Parties, b);
                           break;
                       }
                     },
                     [&](const Expr& target) { resolve_expr(target, b); },
                 },
                 *reveal.target);
    }
    // A reveal without a body names the field it reveals.
    if (!reveal.body) resolve_ident(reveal.name, s);
    resolve_guards(reveal.guards, b, reveal.span);
    if (reveal.body) resolve_expr(*reveal.body, b);
  }

  // ---- Behavior scopes and locals ----------------------------------------------------

  ScopeId push_behavior(BehaviorKind kind, ScopeId parent, Span span) {
    const ScopeId behavior = scopes_.push(parent, ScopeKind::Behavior{kind}, span);
    seed_behavior_idents(behavior, parent);
    return behavior;
  }

  // A construct declaration of the same name takes the place of the seeded value.
  void seed_behavior_idents(ScopeId behavior, ScopeId parent) {
    for (BuiltinValueKind value : kBehaviorValues) {
      if (!scopes_.lookup(builtin_value_name(value), parent)) bind_value(behavior, value);
    }
  }

  void register_args(const std::vector<parser::Arg>& args, ScopeId behavior) {
    for (const parser::Arg& arg : args) {
      if (scopes_.lookup_here(arg.name.name, behavior)) {
        diagnostics_.push_back(diag::duplicate_declaration(arg.name.span, arg.name.name));
        continue;
      }
      add_local(arg.name, LocalKind::Param, behavior);
    }
  }

  void walk_arg_types(const std::vector<parser::Arg>& args, ScopeId behavior) {
    for (const parser::Arg& arg : args) walk_type(arg.ty, behavior);
  }

  void add_local(const Ident& name, LocalKind kind, ScopeId scope) {
    const LocalId id{static_cast<std::uint32_t>(table_.locals.size())};
    table_.add_local(LocalInfo{name.name, name.span, id, scope, name.span, kind});
    scopes_.bind(scope, name.name, Binding::Local{id});
  }

  void introduce_local(const Ident& name, LocalKind kind, ScopeId s) {
    if (const std::optional<Binding> outer = scopes_.lookup(name.name, s)) {
      std::visit(Overloaded{
                     [&](Binding::Field) { warn_shadows_outer(name); },
                     [&](Binding::Struct) { warn_shadows_outer(name); },
                     [&](Binding::Credential) { warn_shadows_outer(name); },
                     [&](Binding::Error) { warn_shadows_outer(name); },
                     [&](Binding::Event) { warn_shadows_outer(name); },
                     [&](Binding::Action) { warn_shadows_outer(name); },
                     [&](Binding::View) { warn_shadows_outer(name); },
                     [&](Binding::Reveal) { warn_shadows_outer(name); },
                     [](Binding::SelectiveDisclosure) {},
                     [&](Binding::Local) { warn_shadows_outer(name); },
                     [&](Binding::BuiltinValue) {
                       diagnostics_.push_back(diag::shadows_builtin(name.span, name.name));
                     },
                     [](Binding::Predicate) {},
                     [&](Binding::StdlibModule) { warn_shadows_outer(name); },
                     [&](Binding::StdlibFn) { warn_shadows_outer(name); },
                     [](Binding::ExternalContract) {},
                     [](Binding::Unresolved) {},
                 },
                 outer->value);
    }
    add_local(name, kind, s);
  }

  void warn_shadows_outer(const Ident& name) { diagnostics_.push_back(diag::shadows_outer(name.span, name.name)); }

  // ---- Statements --------------------------------------------------------------------

  void resolve_statements(const parser::Block& block, ScopeId s) {
    for (const Stmt& stmt : block) resolve_stmt(stmt, s);
  }

  ScopeId push_block(ScopeId parent, Span span) { return scopes_.push(parent, ScopeKind::Block{}, span); }

  void resolve_stmt(const Stmt& stmt, ScopeId s) {
    ++stmt_depth_;
    if (stmt_depth_ > limits::kMaxStmtDepth) {
      if (stmt_depth_ == limits::kMaxStmtDepth + 1) diagnostics_.push_back(diag::expression_too_deep(stmt.span()));
      --stmt_depth_;
      return;
    }
    stmt.visit(
        Overloaded{
            [&](const parser::LetStmt& st) {
              resolve_expr(st.value, s);
              if (st.ty) walk_type(*st.ty, s);
              introduce_local(st.name, LocalKind::Let, s);
            },
            [&](const parser::AssignStmt& st) {
              resolve_lvalue(st.target, s);
              resolve_expr(st.value, s);
            },
            [&](const parser::ExprStmt& st) { resolve_expr(st.expr, s); },
            [&](const parser::MatchStmt& st) {
              resolve_expr(st.scrutinee, s);
              for (const parser::MatchArm& arm : st.arms) {
                resolve_expr(arm.pattern, s);
                const ScopeId arm_scope = push_block(s, arm.span);
                std::visit(Overloaded{
                               [&](const parser::Block& block) { resolve_statements(block, arm_scope); },
                               [&](const Box<Stmt>& single) { resolve_stmt(*single, arm_scope); },
                           },
                           arm.body);
              }
            },
            [&](const parser::IfStmt& st) {
              resolve_expr(st.cond, s);
              resolve_statements(st.then_branch, push_block(s, st.span));
              for (const auto& [cond, block] : st.else_ifs) {
                resolve_expr(cond, s);
                resolve_statements(block, push_block(s, st.span));
              }
              if (st.else_block) resolve_statements(*st.else_block, push_block(s, st.span));
            },
            [&](const parser::EncryptedWhenStmt& st) {
              resolve_expr(st.cond, s);
              resolve_statements(st.then_branch, push_block(s, st.span));
              if (st.otherwise) resolve_statements(*st.otherwise, push_block(s, st.span));
            },
            [&](const parser::ForStmt& st) {
              resolve_expr(st.iterable, s);
              const ScopeId body = push_block(s, st.span);
              introduce_local(st.var, LocalKind::LoopVar, body);
              resolve_statements(st.body, body);
            },
            [&](const parser::TryActionStmt& st) {
              resolve_statements(st.body, push_block(s, st.span));
              const ScopeId handler = push_block(s, st.span);
              if (st.binding) introduce_local(*st.binding, LocalKind::CatchBinding, handler);
              resolve_statements(st.handler, handler);
            },
            [&](const parser::EmitStmt& st) {
              resolve_declared_name(st.event, s, event_names_, &diag::unknown_event);
              for (const Expr& arg : st.args) resolve_expr(arg, s);
            },
            [&](const parser::TransferStmt& st) {
              resolve_expr(st.amount, s);
              if (st.from) resolve_expr(*st.from, s);
              resolve_expr(st.to, s);
            },
            [&](const parser::AppendStmt& st) {
              resolve_ident(st.collection, s);
              for (const parser::FieldAssignment& field : st.fields) resolve_expr(field.value, s);
            },
            [&](const parser::DiscardStmt& st) { resolve_lvalue(st.target, s); },
            [&](const parser::DeleteStmt& st) { resolve_lvalue(st.target, s); },
            [&](const parser::ReturnStmt& st) {
              if (st.value) resolve_expr(*st.value, s);
            },
            [&](const parser::RevertWithStmt& st) {
              resolve_declared_name(st.error, s, error_names_, &diag::unknown_error);
              for (const Expr& arg : st.args) resolve_expr(arg, s);
            },
        });
    --stmt_depth_;
  }

  using UndeclaredBuilder = Diagnostic (*)(Span, std::string_view, const std::optional<std::string>&);

  // The event of `emit` and the error of `revert_with`. Only `module` and `record`
  // constructs must declare them: the other kinds get theirs from the standard interfaces
  // synthesized later, so an unknown name there is left Unresolved without a report.
  void resolve_declared_name(const Ident& name, ScopeId s, const std::set<std::string>& declared,
                             UndeclaredBuilder report) {
    if (const std::optional<Binding> found = scopes_.lookup(name.name, s)) {
      table_.record(name.span, *found);
      return;
    }
    if (construct_kind_ == ConstructKind::Module || construct_kind_ == ConstructKind::Record) {
      const std::vector<std::string> candidates(declared.begin(), declared.end());
      diagnostics_.push_back(report(name.span, name.name, suggest(name.name, candidates)));
    }
    table_.record(name.span, Binding::Unresolved{});
  }

  // The variable first, then the index expressions from the innermost outwards. The chain
  // is walked in a loop: a target may have any number of `.field` and `[i]` steps.
  void resolve_lvalue(const parser::LValue& target, ScopeId s) {
    std::vector<const Expr*> indices;
    const parser::LValue* current = &target;
    const Ident* variable = nullptr;
    while (variable == nullptr) {
      std::visit(Overloaded{
                     [&](const Ident& name) { variable = &name; },
                     [&](const parser::FieldLValue& field) { current = &*field.base; },
                     [&](const parser::IndexLValue& index) {
                       indices.push_back(&index.index);
                       current = &*index.base;
                     },
                 },
                 current->node);
    }
    resolve_ident(*variable, s);
    for (auto it = indices.rbegin(); it != indices.rend(); ++it) resolve_expr(**it, s);
  }

  // ---- Expressions, names, types, principals -----------------------------------------

  void resolve_expr(const Expr& expr, ScopeId s) {
    ++expr_depth_;
    if (expr_depth_ > limits::kMaxExprDepth) {
      // Reported once per expression at the first level beyond the limit; deeper ones are
      // inside it and stay silent.
      if (expr_depth_ == limits::kMaxExprDepth + 1) diagnostics_.push_back(diag::expression_too_deep(expr.span()));
      --expr_depth_;
      return;
    }
    std::visit(Overloaded{
                   [](const parser::LiteralExpr&) {},
                   [&](const Ident& name) { resolve_ident(name, s); },
                   [&](const parser::BinaryExpr& e) {
                     resolve_expr(*e.lhs, s);
                     resolve_expr(*e.rhs, s);
                   },
                   [&](const parser::UnaryExpr& e) { resolve_expr(*e.operand, s); },
                   [&](const parser::CallExpr& e) {
                     resolve_expr(*e.callee, s);
                     for (const Expr& arg : e.args) resolve_expr(arg, s);
                   },
                   // Field and method names belong to the object's type, not to a scope.
                   [&](const parser::FieldExpr& e) { resolve_expr(*e.object, s); },
                   [&](const parser::IndexExpr& e) {
                     resolve_expr(*e.object, s);
                     resolve_expr(*e.index, s);
                   },
                   [&](const parser::SliceExpr& e) {
                     resolve_expr(*e.object, s);
                     resolve_expr(*e.start_index, s);
                     resolve_expr(*e.end_index, s);
                   },
                   [&](const parser::ListExpr& e) {
                     for (const Expr& element : e.elements) resolve_expr(element, s);
                   },
                   [&](const parser::ParenExpr& e) { resolve_expr(*e.inner, s); },
                   [&](const parser::IfExpr& e) {
                     resolve_expr(*e.cond, s);
                     resolve_expr(*e.then_branch, s);
                     resolve_expr(*e.else_branch, s);
                   },
                   [&](const parser::MatchExpr& e) {
                     resolve_expr(*e.scrutinee, s);
                     for (const parser::MatchExprArm& arm : e.arms) {
                       resolve_expr(arm.pattern, s);
                       resolve_expr(arm.result, s);
                     }
                   },
                   [&](const parser::EncryptedExpr& e) { resolve_expr(*e.inner, s); },
                   [&](const parser::LambdaExpr& e) {
                     const ScopeId body = push_block(s, e.span);
                     introduce_local(*e.param, LocalKind::Param, body);
                     resolve_expr(*e.body, body);
                   },
               },
               expr.node);
    --expr_depth_;
  }

  void resolve_ident(const Ident& name, ScopeId s) {
    if (const std::optional<Binding> found = scopes_.lookup(name.name, s)) {
      table_.record(name.span, *found);
      return;
    }
    diagnostics_.push_back(diag::unresolved(name.span, name.name, suggest(name.name, scopes_.visible_names(s))));
    table_.record(name.span, Binding::Unresolved{});
  }

  void walk_type(const parser::Type& ty, ScopeId s) {
    std::visit(Overloaded{
                   [](const parser::AmountType&) {},
                   [](const parser::TimeType&) {},
                   [](const parser::DurationType&) {},
                   [](const parser::HashType&) {},
                   [](const parser::TextType&) {},
                   [](const parser::AddressType&) {},
                   [](const parser::ChoiceType&) {},
                   [](const parser::PqKeyType&) {},
                   [](const parser::BytesType&) {},
                   [](const parser::BoolType&) {},
                   [&](const parser::EncryptedType& t) { walk_type(*t.inner, s); },
                   [&](const parser::ListType& t) { walk_type(*t.element, s); },
                   [&](const parser::MapType& t) {
                     walk_type(*t.key, s);
                     walk_type(*t.value, s);
                   },
                   [&](const parser::PriorityQueueType& t) {
                     walk_type(*t.key, s);
                     walk_type(*t.value, s);
                   },
                   [&](const parser::SharesType& t) { resolve_expr(*t.parties, s); },
                   [&](const parser::NamedType& t) { resolve_ident(t.name, s); },
               },
               ty.node);
  }

  void resolve_guards(const std::vector<parser::Guard>& guards, ScopeId s, Span builtin_at) {
    for (const parser::Guard& guard : guards) {
      std::visit(Overloaded{
                     [&](const parser::WhenGuard& g) { resolve_expr(g.cond, s); },
                     [&](const parser::OnlyGuard& g) { resolve_principal(g.principal, s, builtin_at); },
                     [&](const parser::GivenGuard& g) { resolve_expr(g.cond, s); },
                 },
                 guard);
    }
  }

  // Built-in principal words have no span of their own in the tree, so they are recorded at
  // `builtin_at`, the span of the declaration or clause that holds them.
  void resolve_principal(const parser::Principal& principal, ScopeId s, Span builtin_at) {
    std::visit(Overloaded{
                   [&](parser::BuiltinPrincipal word) {
                     record_word(builtin_at, parser::to_string(word), principal_value(word), s);
                   },
                   [&](const Ident& name) {
                     if (const std::optional<BuiltinPredicate> predicate = BuiltinPredicate::from_name(name.name)) {
                       table_.record(name.span, Binding::Predicate{*predicate});
                     } else if (const std::optional<Binding> found = scopes_.lookup(name.name, s)) {
                       table_.record(name.span, *found);
                     } else {
                       report_unknown_predicate(name, s);
                     }
                   },
                   [&](const Expr& expr) { resolve_expr(expr, s); },
                   [&](const parser::PredicatePrincipal& call) {
                     // The call form names a built-in predicate or nothing: scopes are not
                     // consulted, so a declared name called like a predicate is an error.
                     if (const std::optional<BuiltinPredicate> predicate =
                             BuiltinPredicate::from_name(call.name.name)) {
                       table_.record(call.name.span, Binding::Predicate{*predicate});
                     } else {
                       report_unknown_predicate(call.name, s);
                     }
                     for (const Expr& arg : call.args) resolve_expr(arg, s);
                   },
               },
               principal.node);
  }

  void report_unknown_predicate(const Ident& name, ScopeId s) {
    diagnostics_.push_back(
        diag::unknown_predicate(name.span, name.name, suggest(name.name, scopes_.visible_names(s))));
    table_.record(name.span, Binding::Unresolved{});
  }

  // A built-in word: whatever its name is bound to here (a field may have taken its
  // place), else the language-provided value.
  void record_word(Span at, std::string_view word, BuiltinValueKind fallback, ScopeId s) {
    const std::optional<Binding> found = scopes_.lookup(word, s);
    table_.record(at, found ? *found : Binding{Binding::BuiltinValue{fallback}});
  }

  parser::File file_;
  SourceId source_;
  ConstructKind construct_kind_;
  ScopeArena scopes_;
  ScopeId root_;
  BindingTable table_;
  std::vector<Diagnostic> diagnostics_;
  // Ordered sets, so that suggestions for events and errors are stable.
  std::set<std::string> event_names_;
  std::set<std::string> error_names_;
  std::uint32_t expr_depth_ = 0;
  std::uint32_t stmt_depth_ = 0;
};

}  // namespace

std::pair<ResolvedFile, std::vector<Diagnostic>> resolve(parser::File file, zerlinth::diag::SourceId source) {
  return Resolver(std::move(file), source).run();
}

}  // namespace zerlinth::resolver
