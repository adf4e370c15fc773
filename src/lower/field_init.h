#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "diag/diagnostic.h"
#include "ir/instr.h"
#include "ir/module.h"
#include "parser/ast.h"
#include "resolver/table.h"
#include "types/table.h"

namespace zerlinth::lower {

// A field's value at deployment: a constant, or a word only the deployment knows (the
// deployer, the deployment's time plus a constant).
struct InitialValue {
  std::optional<ir::IrConstant> constant;
  ir::InitBase base = ir::InitBase::None;
};

// Evaluates field initialisers at compile time, in declaration order, so that a later
// initialiser may read an earlier field. Anything the constructor cannot compute (a text, a
// call, a value only an action knows) is refused with E436; a negative constant with E438.
class FieldInitialiser {
 public:
  FieldInitialiser(const resolver::BindingTable& bindings, const types::TypeTable& types)
      : bindings_(bindings), types_(types) {}

  // The value of `field`'s initialiser (the field is of type `ty`), or nothing when it has
  // none or it was refused.
  std::optional<InitialValue> evaluate(const parser::FieldDecl& field, const types::Ty& ty,
                                       std::vector<zerlinth::diag::Diagnostic>& out);

 private:
  struct Refusal {
    zerlinth::diag::Span at;
    std::string reason;
    bool negative = false;
  };
  struct Word {
    InitialValue value;
    std::optional<Refusal> refusal;
  };
  Word eval(const parser::Expr& expr, std::uint32_t depth) const;
  Word eval_binary(const parser::BinaryExpr& binary, std::uint32_t depth) const;
  Word eval_ident(const parser::Ident& ident) const;

  const resolver::BindingTable& bindings_;
  const types::TypeTable& types_;
  // The values of the fields evaluated so far, by name.
  std::unordered_map<std::string, InitialValue> known_;
};

}  // namespace zerlinth::lower
