#include "parser/print.h"

#include <variant>
#include <vector>

#include "support/overloaded.h"
#include "support/u128.h"
#include "support/hex.h"

namespace zerlinth::parser {

namespace {

std::string concat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view part : parts) out += part;
  return out;
}

std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

std::string hex(const std::vector<std::uint8_t>& bytes) { return "0x" + hex_string(bytes); }

std::string literal_text(const Literal& literal) {
  return std::visit(Overloaded{
                        [](const IntLiteral& l) { return u128_to_string(l.value); },
                        [](const BytesLiteral& l) { return hex(l.value); },
                        [](const TextLiteral& l) { return quoted(l.value); },
                        [](const BoolLiteral& l) { return std::string(l.value ? "true" : "false"); },
                        [](const DurationLiteral& l) {
                          return concat({"(duration ", std::to_string(l.amount), " ", lexer::to_string(l.unit), ")"});
                        },
                    },
                    literal);
}

std::string_view unary_name(UnaryOp op) {
  switch (op) {
    case UnaryOp::Not: return "not";
    case UnaryOp::Neg: return "neg";
    case UnaryOp::BitNot: return "bitnot";
  }
  return "?";
}

// Prints an expression with an explicit stack: left-nested chains of any length print
// without recursion.
void append_expr(std::string& out, const Expr& root) {
  using Item = std::variant<const Expr*, std::string>;
  std::vector<Item> stack;
  stack.emplace_back(&root);
  // Pushes "(head a b c)" so that it pops in order.
  auto push_form = [&stack](std::string head, std::vector<const Expr*> children) {
    stack.emplace_back(std::string(")"));
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
      stack.emplace_back(*child);
      stack.emplace_back(std::string(" "));
    }
    stack.emplace_back(concat({"(", head}));
  };
  auto all = [](const Box<Expr>& first, const std::vector<Expr>& rest) {
    std::vector<const Expr*> children{&*first};
    for (const Expr& e : rest) children.push_back(&e);
    return children;
  };
  while (!stack.empty()) {
    Item item = std::move(stack.back());
    stack.pop_back();
    if (auto* text = std::get_if<std::string>(&item)) {
      out += *text;
      continue;
    }
    const Expr& expr = *std::get<const Expr*>(item);
    std::visit(Overloaded{
                   [&](const LiteralExpr& n) { out += literal_text(n.value); },
                   [&](const Ident& n) { out += n.name; },
                   [&](const BinaryExpr& n) { push_form(std::string(to_string(n.op)), {&*n.lhs, &*n.rhs}); },
                   [&](const UnaryExpr& n) { push_form(std::string(unary_name(n.op)), {&*n.operand}); },
                   [&](const CallExpr& n) { push_form("call", all(n.callee, n.args)); },
                   [&](const FieldExpr& n) {
                     stack.emplace_back(concat({" ", n.field->name, ")"}));
                     stack.emplace_back(&*n.object);
                     stack.emplace_back(std::string("(. "));
                   },
                   [&](const IndexExpr& n) { push_form("index", {&*n.object, &*n.index}); },
                   [&](const SliceExpr& n) { push_form("slice", {&*n.object, &*n.start_index, &*n.end_index}); },
                   [&](const ListExpr& n) {
                     std::vector<const Expr*> elements;
                     for (const Expr& e : n.elements) elements.push_back(&e);
                     push_form("list", std::move(elements));
                   },
                   [&](const ParenExpr& n) { push_form("paren", {&*n.inner}); },
                   [&](const IfExpr& n) { push_form("if", {&*n.cond, &*n.then_branch, &*n.else_branch}); },
                   [&](const MatchExpr& n) {
                     stack.emplace_back(std::string(")"));
                     for (auto arm = n.arms.rbegin(); arm != n.arms.rend(); ++arm) {
                       stack.emplace_back(std::string(")"));
                       stack.emplace_back(&arm->result);
                       stack.emplace_back(std::string(" "));
                       stack.emplace_back(&arm->pattern);
                       stack.emplace_back(std::string(" (arm "));
                     }
                     stack.emplace_back(&*n.scrutinee);
                     stack.emplace_back(std::string("(match "));
                   },
                   [&](const EncryptedExpr& n) { push_form("encrypted", {&*n.inner}); },
                   [&](const LambdaExpr& n) { push_form(concat({"lambda ", n.param->name}), {&*n.body}); },
               },
               expr.node);
  }
}

// Declarations, statements and types nest only as deep as the parser's limits allow, so
// they print recursively.
class TreePrinter {
 public:
  explicit TreePrinter(bool multiline) : multiline_(multiline) {}

  std::string take() { return std::move(out_); }

  void expr(const Expr& e) { append_expr(out_, e); }

  void type(const Type& ty) {
    std::visit(Overloaded{
                   [&](const AmountType&) { out_ += "amount"; },
                   [&](const TimeType&) { out_ += "time"; },
                   [&](const DurationType&) { out_ += "duration"; },
                   [&](const HashType&) { out_ += "hash"; },
                   [&](const TextType&) { out_ += "text"; },
                   [&](const AddressType&) { out_ += "address"; },
                   [&](const ChoiceType& t) {
                     if (t.values.empty()) {
                       out_ += "choice";
                       return;
                     }
                     out_ += "(choice";
                     for (const ChoiceValue& value : t.values) {
                       out_ += ' ';
                       out_ += quoted(value.value);
                     }
                     out_ += ")";
                   },
                   [&](const PqKeyType&) { out_ += "pq_key"; },
                   [&](const BytesType&) { out_ += "bytes"; },
                   [&](const BoolType&) { out_ += "bool"; },
                   [&](const EncryptedType& t) {
                     out_ += "(encrypted ";
                     type(*t.inner);
                     out_ += ")";
                   },
                   [&](const ListType& t) {
                     out_ += "(list ";
                     type(*t.element);
                     out_ += ")";
                   },
                   [&](const MapType& t) {
                     out_ += "(map ";
                     type(*t.key);
                     out_ += " ";
                     type(*t.value);
                     out_ += ")";
                   },
                   [&](const PriorityQueueType& t) {
                     out_ += "(priority_queue ";
                     type(*t.key);
                     out_ += " ";
                     type(*t.value);
                     out_ += t.ordering == Ordering::Max ? " max)" : " min)";
                   },
                   [&](const SharesType& t) {
                     put({"(shares ", std::to_string(t.n), " ", std::to_string(t.k), " "});
                     expr(*t.parties);
                     out_ += ")";
                   },
                   [&](const NamedType& t) { out_ += t.name.name; },
               },
               ty.node);
  }

  void principal(const Principal& p) {
    std::visit(Overloaded{
                   [&](const BuiltinPrincipal& b) { out_ += to_string(b); },
                   [&](const Ident& name) { put({"(named ", name.name, ")"}); },
                   [&](const Expr& e) {
                     out_ += "(expr ";
                     expr(e);
                     out_ += ")";
                   },
                   [&](const PredicatePrincipal& pred) {
                     put({"(predicate ", pred.name.name});
                     exprs(pred.args);
                     out_ += ")";
                   },
               },
               p.node);
  }

  void lvalue(const LValue& target) {
    // Targets can be long `.field` chains: walk to the root first, then print outwards.
    std::vector<const LValue*> chain;
    for (const LValue* step = &target;;) {
      chain.push_back(step);
      if (const auto* field = std::get_if<FieldLValue>(&step->node)) {
        step = &*field->base;
      } else if (const auto* index = std::get_if<IndexLValue>(&step->node)) {
        step = &*index->base;
      } else {
        break;
      }
    }
    for (auto step = chain.rbegin(); step != chain.rend(); ++step) {
      std::visit(Overloaded{
                     [&](const Ident& n) { out_ += n.name; },
                     [&](const FieldLValue& n) { put({".", n.field.name}); },
                     [&](const IndexLValue& n) {
                       out_ += "[";
                       expr(n.index);
                       out_ += "]";
                     },
                 },
                 (*step)->node);
    }
  }

  void block(const Block& stmts) {
    out_ += "(block";
    ++indent_;
    for (const Stmt& s : stmts) {
      line();
      stmt(s);
    }
    --indent_;
    out_ += ")";
  }

  void stmt(const Stmt& s) {
    s.visit(Overloaded{
        [&](const LetStmt& n) {
          put({"(let ", n.name.name});
          if (n.ty) {
            out_ += " : ";
            type(*n.ty);
          }
          out_ += " ";
          expr(n.value);
          out_ += ")";
        },
        [&](const AssignStmt& n) {
          out_ += '(';
          out_ += to_string(n.op);
          out_ += ' ';
          lvalue(n.target);
          out_ += " ";
          expr(n.value);
          out_ += ")";
        },
        [&](const ExprStmt& n) {
          out_ += "(expr ";
          expr(n.expr);
          out_ += ")";
        },
        [&](const MatchStmt& n) {
          out_ += "(match ";
          expr(n.scrutinee);
          ++indent_;
          for (const MatchArm& arm : n.arms) {
            line();
            out_ += "(arm ";
            expr(arm.pattern);
            out_ += " ";
            std::visit(Overloaded{
                           [&](const Block& b) { block(b); },
                           [&](const Box<Stmt>& single) { stmt(*single); },
                       },
                       arm.body);
            out_ += ")";
          }
          --indent_;
          out_ += ")";
        },
        [&](const IfStmt& n) {
          out_ += "(if ";
          expr(n.cond);
          out_ += " ";
          block(n.then_branch);
          for (const auto& [cond, branch] : n.else_ifs) {
            out_ += " (else_if ";
            expr(cond);
            out_ += " ";
            block(branch);
            out_ += ")";
          }
          if (n.else_block) {
            out_ += " (else ";
            block(*n.else_block);
            out_ += ")";
          }
          out_ += ")";
        },
        [&](const EncryptedWhenStmt& n) {
          out_ += "(encrypted_when ";
          expr(n.cond);
          out_ += " ";
          block(n.then_branch);
          if (n.otherwise) {
            out_ += " (otherwise ";
            block(*n.otherwise);
            out_ += ")";
          }
          out_ += ")";
        },
        [&](const ForStmt& n) {
          put({"(for ", n.var.name, " "});
          expr(n.iterable);
          out_ += " ";
          block(n.body);
          out_ += ")";
        },
        [&](const TryActionStmt& n) {
          out_ += "(try_action ";
          block(n.body);
          put({" (catch ", (n.binding ? n.binding->name : std::string("_")), ") "});
          block(n.handler);
          out_ += ")";
        },
        [&](const EmitStmt& n) {
          put({"(emit ", n.event.name});
          exprs(n.args);
          out_ += ")";
        },
        [&](const TransferStmt& n) {
          out_ += "(transfer ";
          expr(n.amount);
          if (n.from) {
            out_ += " (from ";
            expr(*n.from);
            out_ += ")";
          }
          out_ += " (to ";
          expr(n.to);
          out_ += "))";
        },
        [&](const AppendStmt& n) {
          put({"(append ", n.collection.name});
          for (const FieldAssignment& f : n.fields) {
            put({" (", f.name.name, " "});
            expr(f.value);
            out_ += ")";
          }
          out_ += ")";
        },
        [&](const DiscardStmt& n) {
          out_ += "(discard ";
          lvalue(n.target);
          out_ += ")";
        },
        [&](const DeleteStmt& n) {
          out_ += "(delete ";
          lvalue(n.target);
          out_ += ")";
        },
        [&](const ReturnStmt& n) {
          out_ += "(return";
          if (n.value) {
            out_ += " ";
            expr(*n.value);
          }
          out_ += ")";
        },
        [&](const RevertWithStmt& n) {
          put({"(revert_with ", n.error.name});
          exprs(n.args);
          out_ += ")";
        },
    });
  }

  void decl(const TopLevelDecl& d) {
    d.visit(Overloaded{
        [&](const MetadataDecl& n) {
          put({"(metadata ", n.name.name, " "});
          std::visit(Overloaded{
                         [&](const PlainMetadata& v) { expr(v.value); },
                         [&](const AllocationMetadata& v) {
                           out_ += "(allocation ";
                           expr(v.amount);
                           out_ += " ";
                           principal(v.recipient);
                           out_ += ")";
                         },
                     },
                     n.value);
          out_ += ")";
        },
        [&](const FieldDecl& n) { field(n); },
        [&](const StructDecl& n) { struct_like("struct", n.name, n.fields); },
        [&](const CredentialDecl& n) { struct_like("credential", n.name, n.fields); },
        [&](const ErrorDecl& n) {
          put({"(error ", n.name.name});
          for (const ErrorField& f : n.fields) {
            put({" (", f.name.name, " "});
            type(f.ty);
            out_ += ")";
          }
          out_ += ")";
        },
        [&](const EventDecl& n) {
          put({"(event ", n.name.name});
          for (const EventArg& a : n.args) {
            put({" (", a.name.name, " "});
            type(a.ty);
            if (a.indexed) out_ += " indexed";
            out_ += ")";
          }
          out_ += ")";
        },
        [&](const ActionDecl& n) {
          put({"(action ", n.name.name});
          annotations(n.annotations);
          args(n.args);
          guards(n.guards);
          if (!n.qualifiers.empty()) {
            out_ += " (qualifiers";
            for (const ActionQualifier& q : n.qualifiers) {
              out_ += " ";
              qualifier(q);
            }
            out_ += ")";
          }
          out_ += " ";
          block(n.body);
          out_ += ")";
        },
        [&](const ViewDecl& n) {
          put({"(view ", n.name.name});
          args(n.args);
          returns(n.returns);
          guards(n.guards);
          out_ += " ";
          expr(n.body);
          out_ += ")";
        },
        [&](const RevealDecl& n) {
          put({"(reveal ", n.name.name});
          args(n.args);
          returns(n.returns);
          if (n.target) {
            out_ += " (to ";
            std::visit(Overloaded{
                           [&](const RevealRecipient& r) {
                             out_ += r == RevealRecipient::Owner    ? "owner"
                                     : r == RevealRecipient::Caller ? "caller"
                                                                    : "parties";
                           },
                           [&](const Expr& e) { expr(e); },
                       },
                       *n.target);
            out_ += ")";
          }
          guards(n.guards);
          if (n.body) {
            out_ += " ";
            expr(*n.body);
          }
          out_ += ")";
        },
        [&](const VersionDecl& n) {
          put({"(version ", std::to_string(n.number)});
          decls(n.decls);
          out_ += ")";
        },
        [&](const MigrateDecl& n) {
          put({"(migrate ", std::to_string(n.from), " ", std::to_string(n.to), " "});
          block(n.body);
          out_ += ")";
        },
        [&](const OnDestroyBlock& n) {
          out_ += "(on_destroy ";
          block(n.body);
          out_ += ")";
        },
        [&](const SelectiveDisclosureDecl& n) {
          put({"(selective_disclosure ", n.name.name});
          args(n.args);
          put({" (using ", n.circuit.name, ") "});
          expr(n.body);
          out_ += ")";
        },
    });
  }

  void file(const File& f) {
    out_ += "(file";
    ++indent_;
    for (const Import& import : f.imports) {
      line();
      out_ += "(import ";
      for (std::size_t i = 0; i < import.path.size(); ++i) put({i > 0 ? "." : "", import.path[i].name});
      if (import.alias) put({" as ", import.alias->name});
      out_ += ")";
    }
    for (const ExternalContractDecl& contract : f.externals) {
      line();
      put({"(external ", contract.name.name});
      ++indent_;
      for (const ExternalFunctionDecl& function : contract.functions) {
        line();
        put({"(function ", function.name.name, " (params"});
        for (const ExternalParam& param : function.params) {
          out_ += " (";
          type(param.ty);
          if (param.name) put({" ", param.name->name});
          out_ += ")";
        }
        out_ += ")";
        if (function.is_view) out_ += " view";
        returns(function.returns);
        out_ += ")";
      }
      --indent_;
      out_ += ")";
    }
    line();
    const TopLevel& top = f.top_level;
    put({"(", to_string(top.kind), " ", top.name.name});
    if (top.modifier) put({" (modifier ", to_string(*top.modifier), ")"});
    if (top.anchored_on) {
      out_ += " (anchored_on";
      for (const TextLit& chain : top.anchored_on->chains) put({" ", quoted(chain.value)});
      out_ += ")";
    }
    if (top.upgradeable_by) {
      out_ += " (upgradeable_by ";
      principal(top.upgradeable_by->principal);
      out_ += ")";
    }
    decls(top.decls);
    out_ += "))";
    --indent_;
    if (multiline_) out_ += "\n";
  }

 private:
  void line() {
    if (!multiline_) {
      out_ += " ";
      return;
    }
    out_ += "\n";
    out_.append(2 * indent_, ' ');
  }

  void exprs(const std::vector<Expr>& list) {
    for (const Expr& e : list) {
      out_ += " ";
      expr(e);
    }
  }

  void decls(const std::vector<TopLevelDecl>& list) {
    ++indent_;
    for (const TopLevelDecl& d : list) {
      line();
      decl(d);
    }
    --indent_;
  }

  void field(const FieldDecl& n) {
    put({"(field ", n.name.name, " "});
    type(n.ty);
    if (n.init) {
      out_ += " (init ";
      expr(*n.init);
      out_ += ")";
    }
    if (n.visibility) put({" ", to_string(*n.visibility)});
    if (n.has_field_keyword) out_ += " keyword";
    annotations(n.annotations);
    out_ += ")";
  }

  void struct_like(std::string_view keyword, const Ident& name, const std::vector<FieldDecl>& fields) {
    out_ += '(';
    out_ += keyword;
    out_ += ' ';
    out_ += name.name;
    for (const FieldDecl& f : fields) {
      out_ += " ";
      field(f);
    }
    out_ += ")";
  }

  void annotations(const std::vector<Annotation>& list) {
    for (const Annotation& a : list) {
      put({" (@", a.name.name});
      for (const AnnotationArg& arg : a.args) {
        out_ += " ";
        std::visit(Overloaded{
                       [&](const Expr& e) { expr(e); },
                       [&](const NamedAnnotationArg& named) {
                         put({named.name.name, "="});
                         expr(named.value);
                       },
                   },
                   arg);
      }
      out_ += ")";
    }
  }

  void args(const std::vector<Arg>& list) {
    out_ += " (args";
    for (const Arg& a : list) {
      put({" (", a.name.name, " "});
      type(a.ty);
      out_ += ")";
    }
    out_ += ")";
  }

  void returns(const std::optional<Type>& ty) {
    if (!ty) return;
    out_ += " (returns ";
    type(*ty);
    out_ += ")";
  }

  void guards(const std::vector<Guard>& list) {
    if (list.empty()) return;
    out_ += " (guards";
    for (const Guard& g : list) {
      out_ += " ";
      std::visit(Overloaded{
                     [&](const WhenGuard& w) {
                       out_ += "(when ";
                       expr(w.cond);
                       out_ += ")";
                     },
                     [&](const OnlyGuard& o) {
                       out_ += "(only ";
                       principal(o.principal);
                       out_ += ")";
                     },
                     [&](const GivenGuard& g2) {
                       out_ += "(given ";
                       expr(g2.cond);
                       out_ += ")";
                     },
                 },
                 g);
    }
    out_ += ")";
  }

  void qualifier(const ActionQualifier& q) {
    std::visit(Overloaded{
                   [&](const VerifiedByQualifier& v) {
                     out_ += "(verified_by ";
                     expr(v.verifier);
                     out_ += ")";
                   },
                   [&](const PqSignedQualifier& p) {
                     out_ += "(pq_signed ";
                     expr(p.key);
                     out_ += " ";
                     expr(p.message);
                     out_ += " ";
                     expr(p.signature);
                     out_ += ")";
                   },
                   [&](const VdfLockedQualifier& v) {
                     out_ += "(vdf_locked ";
                     expr(v.delay);
                     out_ += ")";
                   },
               },
               q);
  }

  void put(std::initializer_list<std::string_view> parts) {
    for (std::string_view part : parts) out_ += part;
  }

  bool multiline_;
  int indent_ = 0;
  std::string out_;
};

}  // namespace

std::string print_tree(const File& file) {
  TreePrinter printer(true);
  printer.file(file);
  return printer.take();
}

std::string print_decl(const TopLevelDecl& decl) {
  TreePrinter printer(false);
  printer.decl(decl);
  return printer.take();
}

std::string print_stmt(const Stmt& stmt) {
  TreePrinter printer(false);
  printer.stmt(stmt);
  return printer.take();
}

std::string print_expr(const Expr& expr) {
  std::string out;
  append_expr(out, expr);
  return out;
}

std::string print_type(const Type& ty) {
  TreePrinter printer(false);
  printer.type(ty);
  return printer.take();
}

}  // namespace zerlinth::parser
