#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "diag/diagnostic.h"
#include "ir/id.h"
#include "ir/instr.h"
#include "support/overloaded.h"

namespace zerlinth::ir {

// How a block ends; the alternative's position is its variant number (0-5).
struct Terminator {
  struct Jump {
    BlockId target;
    std::vector<Value> args;
    friend bool operator==(const Jump&, const Jump&) = default;
  };
  // `cond` is a plaintext boolean.
  struct Branch {
    Value cond;
    BlockId then_block;
    BlockId else_block;
    std::vector<Value> then_args;
    std::vector<Value> else_args;
    friend bool operator==(const Branch&, const Branch&) = default;
  };
  // `cond` is an encrypted boolean; both arms continue at `merge`.
  struct FheBranch {
    Value cond;
    BlockId then_block;
    BlockId else_block;
    BlockId merge;
    std::vector<Value> then_args;
    std::vector<Value> else_args;
    friend bool operator==(const FheBranch&, const FheBranch&) = default;
  };
  struct Return {
    std::optional<Value> value;
    friend bool operator==(const Return&, const Return&) = default;
  };
  // `error` names an `IrError` of the module.
  struct RevertWith {
    std::string error;
    std::vector<Value> args;
    friend bool operator==(const RevertWith&, const RevertWith&) = default;
  };
  struct Unreachable {
    friend bool operator==(const Unreachable&, const Unreachable&) = default;
  };

  using Node = std::variant<Jump, Branch, FheBranch, Return, RevertWith, Unreachable>;
  Node node = Unreachable{};

  Terminator() = default;
  template <class Alternative>
    requires types::IsAlternative<Alternative, Node>::value
  Terminator(Alternative alternative) : node(std::move(alternative)) {}

  std::size_t variant_number() const { return node.index(); }
  template <class Alternative>
  bool is() const { return std::holds_alternative<Alternative>(node); }
  template <class Alternative>
  const Alternative* get_if() const { return std::get_if<Alternative>(&node); }

  // The successor blocks: the target of a jump; then and else of a branch; then, else and
  // merge of an encrypted branch; none otherwise.
  std::vector<BlockId> targets() const;
  // Calls `visit` with each of `targets()` in order, without building a list.
  template <class Visit>
  void for_each_target(Visit&& visit) const {
    std::visit(Overloaded{
                   [&](const Jump& t) { visit(t.target); },
                   [&](const Branch& t) {
                     visit(t.then_block);
                     visit(t.else_block);
                   },
                   [&](const FheBranch& t) {
                     visit(t.then_block);
                     visit(t.else_block);
                     visit(t.merge);
                   },
                   [](const Return&) {},
                   [](const RevertWith&) {},
                   [](const Unreachable&) {},
               },
               node);
  }

  friend bool operator==(const Terminator&, const Terminator&) = default;
};

// One basic block: its parameters (instead of phi instructions), instructions and terminator.
struct IrBlock {
  BlockId id;
  std::vector<Value> params;
  std::vector<Instr> instrs;
  Terminator terminator;
  zerlinth::diag::Span span;
  friend bool operator==(const IrBlock&, const IrBlock&) = default;
};

}  // namespace zerlinth::ir
