// Declarations, the file around them, and the parts declarations share: fields,
// annotations, parameters, guards and action qualifiers.
#include <string>
#include <variant>

#include "parser/tree_printer.h"
#include "support/overloaded.h"

namespace zerlinth::parser::printing {

// Opens the `(file` parenthesis but does not close it: `top_level` writes the closing one, so it
// has to run last, after the imports and external contracts.
void TreePrinter::file(const File& f) {
  out_ += "(file";
  ++indent_;
  imports(f.imports);
  for (const ExternalContractDecl& contract : f.externals) external(contract);
  top_level(f.top_level);
  --indent_;
  // `line` breaks before a node, so nothing has ended the last line yet. Single-line output gets
  // no trailing newline.
  if (multiline_) out_ += "\n";
}

void TreePrinter::imports(const std::vector<Import>& list) {
  for (const Import& import : list) {
    line();
    out_ += "(import ";
    // The separator goes in front of each segment but the first, so the path `a`, `b` with alias
    // `c` prints as `(import a.b as c)`.
    for (std::size_t i = 0; i < import.path.size(); ++i) put({i > 0 ? "." : "", import.path[i].name});
    if (import.alias) put({" as ", import.alias->name});
    out_ += ")";
  }
}

// Functions go one level below their contract, each on its own line. A view `f` prints as
// `(function f (params (T x)) view (returns R))`, where `T` and `R` stand for printed types.
void TreePrinter::external(const ExternalContractDecl& contract) {
  line();
  put({"(external ", contract.name.name});
  ++indent_;
  for (const ExternalFunctionDecl& function : contract.functions) {
    line();
    put({"(function ", function.name.name, " (params"});
    for (const ExternalParam& param : function.params) {
      // The type comes first here and the name second, the reverse of `args`, because an external
      // parameter may have no name and then prints as the type alone.
      out_ += " (";
      type(param.ty);
      if (param.name) put({" ", param.name->name});
      out_ += ")";
    }
    // Closes `(params`, which is written even for an empty list; the function's own parenthesis
    // stays open for `view` and the return type.
    out_ += ")";
    if (function.is_view) out_ += " view";
    returns(function.returns);
    out_ += ")";
  }
  --indent_;
  out_ += ")";
}

// The construct closes the file too, hence its two closing parentheses.
void TreePrinter::top_level(const TopLevel& top) {
  line();
  put({"(", to_string(top.kind), " ", top.name.name});
  if (top.modifier) put({" (modifier ", to_string(*top.modifier), ")"});
  // Tests the clause, not its list: a clause without chains still prints as `(anchored_on)` and so
  // differs from no clause.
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
}

// Writes neither a leading space nor a line break, since `decls` has already placed the
// declaration and `print_decl` must start right at the parenthesis.
void TreePrinter::decl(const TopLevelDecl& d) {
  d.visit(Overloaded{
      [&](const MetadataDecl& n) { metadata(n); },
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
          // The flag stays inside the argument's own parentheses, as in `(a T indexed)`, so it
          // cannot be read as belonging to the next argument.
          if (a.indexed) out_ += " indexed";
          out_ += ")";
        }
        out_ += ")";
      },
      [&](const ActionDecl& n) { action(n); },
      [&](const ViewDecl& n) {
        put({"(view ", n.name.name});
        args(n.args);
        returns(n.returns);
        guards(n.guards);
        // `guards` writes nothing for an empty list, so the space before the body has to be
        // written separately.
        out_ += " ";
        expr(n.body);
        out_ += ")";
      },
      [&](const RevealDecl& n) { reveal(n); },
      [&](const VersionDecl& n) {
        put({"(version ", std::to_string(n.number)});
        // Recurses through `decls` back into `decl`, so the contents of a version are indented one
        // level deeper than the version itself.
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

// The value is either a single expression or an allocation, which gets its own group: `(metadata n
// (allocation amount recipient))`.
void TreePrinter::metadata(const MetadataDecl& n) {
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
}

// The parts have a fixed order: annotations, arguments, guards, qualifiers, body. `(args)` is
// printed even when empty, while the guards and qualifiers groups disappear.
void TreePrinter::action(const ActionDecl& n) {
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
}

// Target and body are both optional, and each brings its own leading space, so a reveal without
// them leaves no stray blank before the closing parenthesis.
void TreePrinter::reveal(const RevealDecl& n) {
  put({"(reveal ", n.name.name});
  args(n.args);
  returns(n.returns);
  if (n.target) {
    out_ += " (to ";
    std::visit(Overloaded{
                   [&](const RevealRecipient& r) {
                     // The last branch takes every value other than Owner and Caller, so a new
                     // recipient would print as `parties` until it gets a case here.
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
}

// Each declaration starts with `line`, and no break follows the last one, so the caller's closing
// parenthesis lands on the same line. In single-line mode the list becomes `(version 2 (field ...)
// (field ...))`.
void TreePrinter::decls(const std::vector<TopLevelDecl>& list) {
  ++indent_;
  for (const TopLevelDecl& d : list) {
    line();
    decl(d);
  }
  --indent_;
}

// Name and type are always printed; initializer, visibility, keyword mark and annotations follow
// in that order, only where present.
void TreePrinter::field(const FieldDecl& n) {
  put({"(field ", n.name.name, " "});
  type(n.ty);
  if (n.init) {
    out_ += " (init ";
    expr(*n.init);
    out_ += ")";
  }
  if (n.visibility) put({" ", to_string(*n.visibility)});
  // Keeps two fields apart in the output that differ in nothing but this flag.
  if (n.has_field_keyword) out_ += " keyword";
  annotations(n.annotations);
  out_ += ")";
}

// Shared by structs and credentials, which differ only in the leading word. Fields are separated
// by plain spaces instead of `line`, so they stay on the declaration's line even in multi-line
// output.
void TreePrinter::struct_like(std::string_view keyword, const Ident& name, const std::vector<FieldDecl>& fields) {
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

// Each annotation brings its own leading space, so an empty list adds nothing. Positional and
// named arguments keep their order, as in `(@name x key=y)`.
void TreePrinter::annotations(const std::vector<Annotation>& list) {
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

// The group is printed even for an empty list, so a declaration without arguments shows `(args)`.
void TreePrinter::args(const std::vector<Arg>& list) {
  out_ += " (args";
  for (const Arg& a : list) {
    put({" (", a.name.name, " "});
    type(a.ty);
    out_ += ")";
  }
  out_ += ")";
}

// Without a type nothing is written, not even a space, so callers need no check of their own.
void TreePrinter::returns(const std::optional<Type>& ty) {
  if (!ty) return;
  out_ += " (returns ";
  type(*ty);
  out_ += ")";
}

// Guards keep the order of the list, whatever their kinds: a `when` followed by an `only` prints
// as `(guards (when c) (only p))`. An empty list leaves out the whole group.
void TreePrinter::guards(const std::vector<Guard>& list) {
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

// Writes no leading space; `action` puts one before each qualifier.
void TreePrinter::qualifier(const ActionQualifier& q) {
  std::visit(Overloaded{
                 [&](const VerifiedByQualifier& v) {
                   out_ += "(verified_by ";
                   expr(v.verifier);
                   out_ += ")";
                 },
                 [&](const PqSignedQualifier& p) {
                   // The operands are told apart only by position: key, message, signature.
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

}  // namespace zerlinth::parser::printing
