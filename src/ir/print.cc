/*
 * Turns an IR module, or one function of it, into text by walking the structures in a fixed order
 * and changing nothing. `print_module` builds one `RecordNames`, writes the module-level records,
 * then gives that table to a fresh `FunctionPrinter` for each function; `print_function` goes
 * straight to the printer without a table. The small helpers return strings, and the printer
 * collects them in its own stream until `run` hands the text back. The variant visits list their
 * alternatives without a catch-all, so a new alternative stops the build until it gets a text
 * here. Any change of spacing or order changes the printed form.
 */
#include "ir/print.h"

#include <sstream>

#include "support/overloaded.h"

namespace zerlinth::ir {
namespace {

// The names of the module's structs and credentials by the type checker's numbers.
struct RecordNames {
  // Both tables are indexed by number and may have gaps; a gap holds an empty string, which
  // `named` treats as no name.
  std::vector<std::string> structs;
  std::vector<std::string> credentials;

  // The index comes from the id inside `record.ty`, not from the record's position in
  // `module.structs`. Structs and credentials are numbered apart, so each kind fills its own
  // table.
  explicit RecordNames(const IrModule& module) {
    auto name = [](std::vector<std::string>& names, std::uint32_t index, const std::string& text) {
      // Records may come in any order. If the first struct has index 2, the table grows to three
      // entries and 0 and 1 stay empty until their records arrive.
      if (index >= names.size()) names.resize(index + 1);
      names[index] = text;
    };
    for (const IrStruct& record : module.structs) {
      if (const auto* s = record.ty.get_if<types::Ty::Struct>()) name(structs, s->id.index, record.name);
      if (const auto* c = record.ty.get_if<types::Ty::Credential>()) name(credentials, c->id.index, record.name);
    }
  }
};

// Falls back to the type's own stream text when the index is past the end or its entry is empty,
// so a record the module does not list still prints.
std::string named(const std::vector<std::string>& names, std::uint32_t index, const types::Ty& ty) {
  if (index < names.size() && !names[index].empty()) return names[index];
  std::ostringstream out;
  out << ty;
  return out.str();
}

// The type as the checker writes it, except that a struct or credential of the module shows as
// its name: "[Item]", "map<address, Item>". Without `names` a record shows as "struct#N", the
// type checker's number; a choice always shows as "choice#N", the number of its `choice` line.
std::string ty_text(const types::Ty& ty, const RecordNames* names = nullptr) {
  using types::Ty;
  // Containers are taken apart here because the stream operator knows no names: it would print the
  // record inside a list by its number. A container type that can hold records needs its own case
  // in this block, or its inner records lose their names.
  if (names != nullptr) {
    // Types nest only as deep as the parser allows, so plain recursion is bounded.
    if (const auto* s = ty.get_if<Ty::Struct>()) return named(names->structs, s->id.index, ty);
    if (const auto* c = ty.get_if<Ty::Credential>()) return named(names->credentials, c->id.index, ty);
    if (const auto* c = ty.get_if<Ty::Ciphertext>()) return "ciphertext<" + ty_text(c->inner, names) + ">";
    if (const auto* l = ty.get_if<Ty::List>()) return "[" + ty_text(l->element, names) + "]";
    if (const auto* m = ty.get_if<Ty::Map>()) {
      return "map<" + ty_text(m->key, names) + ", " + ty_text(m->value, names) + ">";
    }
    // The ordering is part of the type's text, so two queues that differ only in ordering print
    // differently.
    if (const auto* q = ty.get_if<Ty::PriorityQueue>()) {
      return "priority_queue<" + ty_text(q->key, names) + ", " + ty_text(q->value, names) + ", " +
             std::string(types::to_string(q->ordering)) + ">";
    }
  }
  // Reached without `names`, and with them for the types that have no case above, such as a
  // choice.
  std::ostringstream out;
  out << ty;
  return out.str();
}

// The separator goes before each item but the first, so an empty list gives an empty string and
// callers decide whether to write brackets or a space around it.
std::string value_list(const std::vector<Value>& values) {
  std::string out;
  for (std::size_t i = 0; i < values.size(); ++i) out += (i ? ", " : "") + to_string(values[i]);
  return out;
}

// "b3" or "b3(v1, v2)".
std::string target_text(BlockId block, const std::vector<Value>& args) {
  return args.empty() ? to_string(block) : to_string(block) + "(" + value_list(args) + ")";
}

// Names as written; an address literal or any other expression shows as "<expr>".
std::string principal_text(const IrPrincipal& principal) {
  return std::visit(Overloaded{
                        [](const IrPrincipal::Builtin& p) { return p.name; },
                        [](const IrPrincipal::Field& p) { return p.name; },
                        [](const IrPrincipal::AddressConstant&) { return std::string("<expr>"); },
                        [](const IrPrincipal::Predicate& p) { return p.name + "(...)"; },
                        [](const IrPrincipal::Expression&) { return std::string("<expr>"); },
                    },
                    principal.node);
}

// A list calls back into this function for its items, so nested lists print as nested brackets.
// Text, hex and duration values borrow the debug form of the matching `IrConstant`, which keeps
// metadata and constants looking alike.
std::string metadata_text(const IrMetadataValue& value) {
  return std::visit(
      Overloaded{
          [](const IrMetadataValue::Integer& v) { return "Integer(" + u128_to_string(v.value) + ")"; },
          [](const IrMetadataValue::Text& v) { return IrConstant(IrConstant::Text{v.value}).debug(); },
          [](const IrMetadataValue::Bytes& v) {
            // Swaps the first three characters of the hex constant's debug text for "Bytes". This
            // depends on that text starting with a three-character tag; `substr` throws if the
            // text is shorter than that.
            std::string hex = IrConstant(IrConstant::Hex{v.value}).debug();
            return "Bytes" + hex.substr(3);
          },
          [](const IrMetadataValue::Duration& v) { return IrConstant(IrConstant::Duration{v.n, v.unit}).debug(); },
          [](const IrMetadataValue::Bool& v) { return std::string(v.value ? "Bool(true)" : "Bool(false)"); },
          [](const IrMetadataValue::List& v) {
            std::string out = "[";
            for (std::size_t i = 0; i < v.items.size(); ++i) out += (i ? ", " : "") + metadata_text(v.items[i]);
            return out + "]";
          },
          [](const IrMetadataValue::Allocation& v) {
            return "Allocation(" + u128_to_string(v.amount) + " to " + principal_text(v.recipient) + ")";
          },
      },
      value.node);
}

// An absent field adds nothing, so an owner guard without a field prints as plain "Owner", with no
// empty brackets.
std::string optional_field(const std::optional<GlobalId>& field) {
  return field ? "(" + to_string(*field) + ")" : "";
}

std::string guard_text(const IrGuard& guard) {
  return std::visit(
      Overloaded{
          [](const IrGuard::Caller&) { return std::string("Caller"); },
          [](const IrGuard::Deployer&) { return std::string("Deployer"); },
          [](const IrGuard::Owner& g) { return "Owner" + optional_field(g.field); },
          [](const IrGuard::Admin& g) { return "Admin" + optional_field(g.field); },
          [](const IrGuard::Parties& g) { return "Parties" + optional_field(g.field); },
          [](const IrGuard::Guardians& g) { return "Guardians" + optional_field(g.field); },
          [](const IrGuard::Holders&) { return std::string("Holders"); },
          [](const IrGuard::Predicate& g) {
            // The comma is written only when arguments follow: a predicate p prints as
            // "Predicate(p)" without arguments and as "Predicate(p, v1, v2)" with two.
            return "Predicate(" + std::string(g.predicate.name()) + (g.args.empty() ? "" : ", ") +
                   value_list(g.args) + ")";
          },
          [](const IrGuard::Address& g) { return "Address(" + to_string(g.value) + ")"; },
          [](const IrGuard::Unresolved&) { return std::string("Unresolved"); },
          [](const IrGuard::When& g) { return "When(" + to_string(g.cond) + ")"; },
          [](const IrGuard::Given& g) { return "Given(" + to_string(g.cond) + ")"; },
      },
      guard.node);
}

std::string annotation_text(const IrAnnotation& annotation) {
  return std::visit(Overloaded{
                        [](const IrAnnotation::GasBudget&) { return std::string("GasBudget"); },
                        [](const IrAnnotation::Precompute& a) { return "Precompute(" + to_string(a.value) + ")"; },
                        [](const IrAnnotation::BatchUpTo& a) { return "BatchUpTo(" + std::to_string(a.limit) + ")"; },
                        [](const IrAnnotation::ProveOffchain&) { return std::string("ProveOffchain"); },
                        [](const IrAnnotation::Named& a) { return "Named(\"" + a.name + "\")"; },
                    },
                    annotation.node);
}

// The switch has no default, so a compiler that checks enum switches can point out a new kind. A
// value outside the list still prints, by number: 9 would give "kind_9".
std::string kind_text(FunctionKind kind) {
  switch (kind) {
    case FunctionKind::Action: return "action";
    case FunctionKind::View: return "view";
    case FunctionKind::Reveal: return "reveal";
    case FunctionKind::OnDestroy: return "on_destroy";
    case FunctionKind::FieldInitializer: return "field_initializer";
    case FunctionKind::TestAction: return "test_action";
    case FunctionKind::TryBody: return "try_body";
  }
  return "kind_" + std::to_string(static_cast<unsigned>(kind));
}

std::string_view qualifier_text(QualifierKind kind) {
  switch (kind) {
    case QualifierKind::ProofVerified: return "ProofVerified";
    case QualifierKind::PqSigned: return "PqSigned";
    case QualifierKind::DelayLocked: return "DelayLocked";
  }
  // Reached only by a value outside the enumerators above; it keeps the function returning a valid
  // view.
  return "Qualifier";
}

// Serves one function and one call of `run`: the stream is never cleared, so a second call would
// return the first text followed by the second. Both callers use a temporary printer.
class FunctionPrinter {
 public:
  FunctionPrinter(const IrFunction& function, const RecordNames* names) : function_(function), names_(names) {}

  std::string run() {
    header();
    for (const auto& guard : function_.guards) out_ << "  guard " << guard_text(guard) << "\n";
    for (const auto& qualifier : function_.qualifiers) {
      out_ << "  qualifier " << qualifier_text(qualifier.kind) << "(" << value_list(qualifier.values) << ")\n";
    }
    for (const auto& annotation : function_.annotations) out_ << "  annotation " << annotation_text(annotation) << "\n";
    // Constants have no instruction that defines them, so they are listed from the value table
    // ahead of the blocks, in the order that table iterates. Values of other kinds are skipped
    // here.
    for (const auto& [value, info] : function_.values) {
      if (const auto* constant = info.get_if<ValueInfo::Const>()) {
        out_ << "  const " << to_string(value) << " = " << constant->constant->debug() << typed(value) << "\n";
      }
    }
    for (const IrBlock& block : function_.blocks) print_block(block);
    return out_.str();
  }

 private:
  void header() {
    out_ << kind_text(function_.kind) << " " << function_.name.name << "(";
    for (std::size_t i = 0; i < function_.params.size(); ++i) {
      const IrParam& param = function_.params[i];
      out_ << (i ? ", " : "") << to_string(param.value) << " " << param.name << ": " << ty_text(param.ty, names_);
    }
    out_ << ")";
    // A function without a return type prints no arrow at all.
    if (function_.ret) out_ << " -> " << ty_text(*function_.ret, names_);
    out_ << "\n";
  }

  // ": type", followed by the domain when it is not plaintext.
  std::string typed(Value value) const {
    std::string out = ": " + ty_text(function_.type_of(value), names_);
    // Looks the value up with `find` because the function is const and a missing entry must not be
    // created. A value without an entry prints just like a plaintext one.
    auto domain = function_.value_domains.find(value);
    if (domain != function_.value_domains.end() && domain->second != types::PrivacyDomain::Plaintext) {
      out += " [" + std::string(types::to_string(domain->second)) + "]";
    }
    return out;
  }

  // Writes the label with typed parameters, then the instructions, then the terminator at the same
  // indentation. A block without parameters gets no brackets.
  void print_block(const IrBlock& block) {
    out_ << "  " << to_string(block.id);
    if (!block.params.empty()) {
      out_ << "(";
      for (std::size_t i = 0; i < block.params.size(); ++i) {
        out_ << (i ? ", " : "") << to_string(block.params[i]) << typed(block.params[i]);
      }
      out_ << ")";
    }
    out_ << ":\n";
    for (const Instr& instr : block.instrs) print_instr(instr);
    out_ << "    " << terminator_text(block.terminator) << "\n";
  }

  // The result name and the type suffix appear together or not at all: the type is that of the
  // result, so a store, which has none, prints only its opcode and operands.
  void print_instr(const Instr& instr) {
    out_ << "    ";
    if (instr.result) out_ << to_string(*instr.result) << " = ";
    out_ << instr.opcode.debug();
    if (!instr.operands.empty()) out_ << " " << value_list(instr.operands);
    if (instr.result) out_ << typed(*instr.result);
    // The mark goes last on the line, after the type. A library function shows by its name alone,
    // a method as its module and name joined by a dot.
    if (instr.metadata.stdlib_call) {
      out_ << " !stdlib "
           << std::visit(Overloaded{
                             [](const StdlibCall::Function& f) {
                               return std::string(stdlib_fn_name(f.function));
                             },
                             [](const StdlibCall::Method& m) {
                               return std::string(types::to_string(m.module)) + "." + m.method;
                             },
                         },
                         instr.metadata.stdlib_call->call);
    }
    out_ << "\n";
  }

  static std::string terminator_text(const Terminator& terminator) {
    return std::visit(
        Overloaded{
            [](const Terminator::Jump& t) { return "jump " + target_text(t.target, t.args); },
            [](const Terminator::Branch& t) {
              return "branch " + to_string(t.cond) + ", " + target_text(t.then_block, t.then_args) + ", " +
                     target_text(t.else_block, t.else_args);
            },
            [](const Terminator::FheBranch& t) {
              // Same shape as a plain branch, plus the merge block, which is printed without
              // arguments because the terminator holds only its id.
              return "fhe_branch " + to_string(t.cond) + ", " + target_text(t.then_block, t.then_args) + ", " +
                     target_text(t.else_block, t.else_args) + ", merge " + to_string(t.merge);
            },
            [](const Terminator::Return& t) { return t.value ? "return " + to_string(*t.value) : std::string("return"); },
            [](const Terminator::RevertWith& t) { return "revert_with " + t.error + "(" + value_list(t.args) + ")"; },
            [](const Terminator::Unreachable&) { return std::string("unreachable"); },
        },
        terminator.node);
  }

  // Borrowed, like `names_`: both must outlive the printer.
  const IrFunction& function_;
  // Null when a function is printed alone; `ty_text` then shows records by number.
  const RecordNames* names_;
  std::ostringstream out_;
};

}  // namespace

std::string print_function(const IrFunction& function) { return FunctionPrinter(function, nullptr).run(); }

std::string print_module(const IrModule& module) {
  // Built once before anything else is written, since fields, errors, events and functions may all
  // mention a record whose own line comes later or has already passed.
  const RecordNames names(module);
  std::ostringstream out;
  out << "module " << module.name << ": " << zerlinth::to_string(module.kind) << ", "
      << zerlinth::to_string(module.privacy_mode) << "\n";
  // The anchor and upgrade lines are left out entirely when the module has none.
  if (module.anchor) {
    out << "anchored_on [";
    for (std::size_t i = 0; i < module.anchor->chains.size(); ++i) out << (i ? ", " : "") << module.anchor->chains[i];
    out << "]\n";
  }
  if (module.upgradeable) out << "upgradeable_by " << principal_text(module.upgradeable->principal) << "\n";
  for (const auto& [name, value] : module.metadata) out << "metadata " << name << " = " << metadata_text(value) << "\n";
  for (const IrField& field : module.fields) {
    out << "field " << field.id.index << " " << field.name << ": " << ty_text(field.ty, &names) << " ["
        << types::to_string(field.domain) << "]";
    // The base and the constant combine. With a constant X, no base gives " init X" and deployment
    // time gives " init now + X"; deployment time without a constant gives " init now".
    if (field.init_base == InitBase::Deployer) out << " init deployer";
    if (field.init_base == InitBase::DeploymentTime) out << " init now" << (field.init ? " +" : "");
    if (field.init) out << (field.init_base == InitBase::None ? " init " : " ") << field.init->debug();
    // Written only when the field has been given a slot, so the same field can print with or
    // without this part.
    if (field.slot) out << " slot " << *field.slot;
    out << "\n";
  }
  for (const IrStruct& record : module.structs) {
    // Credentials are in this list too and also print as "struct". The number is the record's own
    // id, a different member from the type checker's number that `RecordNames` uses.
    out << "struct " << record.id.index << " " << record.name << " {";
    // The first separator is a single space, so a record without fields prints as "{ }".
    for (std::size_t i = 0; i < record.fields.size(); ++i) {
      out << (i ? ", " : " ") << record.fields[i].name << ": " << ty_text(record.fields[i].ty, &names);
    }
    out << " }\n";
  }
  for (const IrError& error : module.errors) {
    out << "error " << error.name << "(";
    for (std::size_t i = 0; i < error.fields.size(); ++i) out << (i ? ", " : "") << ty_text(error.fields[i], &names);
    out << ")\n";
  }
  for (const IrEvent& event : module.events) {
    out << "event " << event.name << "(";
    for (std::size_t i = 0; i < event.args.size(); ++i) {
      out << (i ? ", " : "") << event.args[i].name << ": " << ty_text(event.args[i].ty, &names)
          << (event.args[i].indexed ? " indexed" : "");
    }
    out << ")\n";
  }
  // A choice has no name; its position in the vector is the number that types refer to, so the
  // vector must be printed in order and without skipping.
  for (std::size_t i = 0; i < module.choices.size(); ++i) {
    out << "choice " << i << " [";
    const auto& variants = module.choices[i].variants;
    for (std::size_t j = 0; j < variants.size(); ++j) out << (j ? ", " : "") << variants[j];
    out << "]\n";
  }
  for (const IrExternalContract& contract : module.external_contracts) {
    out << "external " << contract.name << " {";
    for (std::size_t i = 0; i < contract.functions.size(); ++i) {
      const IrExternalFunc& function = contract.functions[i];
      out << (i ? ", " : " ") << function.abi_sig << (function.is_view ? " view" : "");
    }
    out << " }\n";
  }
  // The newline before each function leaves a blank line between paragraphs, as the text before it
  // already ends its own line.
  for (const IrFunction& function : module.functions) out << "\n" << FunctionPrinter(function, &names).run();
  return out.str();
}

}  // namespace zerlinth::ir
