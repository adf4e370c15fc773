#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "diag/diagnostic.h"
#include "ir/module.h"
#include "lexer/transform.h"
#include "lower/lower.h"
#include "parser/ast.h"
#include "parser/parser.h"
#include "privacy/analyzer.h"
#include "resolver/resolver.h"
#include "types/checker.h"

// One way for every test to run a source text through the front end. `run_to` instantiates
// only the stages it is asked to reach, so a test links no stage beyond them.
namespace zerlinth::testing {

// The stages a test can run a source text to, in pipeline order.
enum class Stage { Parse, Resolve, Typecheck, Privacy, Lower };

// The product of a stage: the parser's `File`, the resolver's `ResolvedFile`, the checker's
// `TypedFile`, the analysis's `PrivacyCheckedFile`, the lowering's `IrModule`.
template <Stage S>
struct StageProduct;

// A source text run through the real stages up to and including `S`, each stage running
// whatever the earlier ones reported, so that a stage's own rules can be seen in isolation.
template <Stage S>
struct PipelineRun {
  std::vector<diag::Diagnostic> upstream;     // every stage before `S`, lexer first
  std::optional<typename StageProduct<S>::type> product;  // absent when the parser gave no file
  std::vector<diag::Diagnostic> diagnostics;  // `S`'s own
};

// Runs `text` as source 0 up to `S`. `edit` may change the parsed tree before the resolver
// sees it, for shapes the parser never produces.
template <Stage S>
PipelineRun<S> run_to(std::string_view text, const std::function<void(parser::File&)>& edit = {});

template <>
struct StageProduct<Stage::Parse> {
  using type = parser::File;
};
template <>
struct StageProduct<Stage::Resolve> {
  using type = resolver::ResolvedFile;
};
template <>
struct StageProduct<Stage::Typecheck> {
  using type = types::TypedFile;
};
template <>
struct StageProduct<Stage::Privacy> {
  using type = privacy::PrivacyCheckedFile;
};
template <>
struct StageProduct<Stage::Lower> {
  using type = ir::IrModule;
};

namespace detail {

inline void append(std::vector<diag::Diagnostic>& to, std::vector<diag::Diagnostic> from) {
  to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

}  // namespace detail

template <Stage S>
PipelineRun<S> run_to(std::string_view text, const std::function<void(parser::File&)>& edit) {
  const diag::SourceId source{0};
  PipelineRun<S> out;
  auto [tokens, lexed] = lexer::tokenize(text, source);
  auto [file, parsed] = parser::parse(std::move(tokens), source);
  out.upstream = std::move(lexed);
  if constexpr (S == Stage::Parse) {
    out.diagnostics = std::move(parsed);
    out.product = std::move(file);
    return out;
  } else {
    detail::append(out.upstream, std::move(parsed));
    if (!file) return out;
    if (edit) edit(*file);
    auto [resolved, names] = resolver::resolve(std::move(*file), source);
    if constexpr (S == Stage::Resolve) {
      out.diagnostics = std::move(names);
      out.product = std::move(resolved);
      return out;
    } else {
      detail::append(out.upstream, std::move(names));
      types::TypedFile typed = types::typecheck(std::move(resolved));
      if constexpr (S == Stage::Typecheck) {
        out.diagnostics = typed.diagnostics;
        out.product = std::move(typed);
        return out;
      } else {
        detail::append(out.upstream, typed.diagnostics);
        privacy::PrivacyCheckedFile checked = privacy::analyze_privacy(std::move(typed));
        if constexpr (S == Stage::Privacy) {
          out.diagnostics = checked.own_diagnostics();
          out.product = std::move(checked);
          return out;
        } else {
          detail::append(out.upstream, checked.own_diagnostics());
          auto [module, lowering] = lower::build_ir(std::move(checked));
          out.diagnostics = std::move(lowering);
          out.product = std::move(module);
          return out;
        }
      }
    }
  }
}

}  // namespace zerlinth::testing
