/*
 * Estimates gas risk from the shape of the IR: loops, operations over whole collections, storage
 * writes in loop blocks and plain instruction counts. The detectors work independently and keep no
 * state. The unbounded-iteration check and the two size checks give at most one finding per
 * function, at the function's span, while the store check gives one per offending instruction.
 * Counts are static, so an instruction inside a loop is counted once however often it would run.
 */
#include "lint/detectors/gas.h"

#include <algorithm>
#include <string>

#include "lint/detectors/queries.h"
#include "lint/ir_utils.h"
#include "support/fill.h"

namespace zerlinth::lint {
namespace {

constexpr DetectorInfo kC1100{
    "C1100", "unbounded_loop", LintSeverity::Critical, Category::GasDos,
    "Loop or collection iteration without a `@batch_up_to` bound — DOS via gas exhaustion.",
    "Add `@batch_up_to(N)` annotation to bound the number of iterations"};
constexpr DetectorInfo kW1101{
    "W1101", "expensive_view", LintSeverity::Warning, Category::GasDos,
    "View function has a high instruction count — callers may hit gas limits.",
    "Split or cache results to reduce computation per call"};
constexpr DetectorInfo kW1102{
    "W1102", "store_in_loop", LintSeverity::Warning, Category::GasDos,
    "Storage write inside a loop — gas cost grows linearly with input size.",
    "Accumulate changes in memory and write once after the loop"};
constexpr DetectorInfo kI1103{
    "I1103", "high_instruction_count", LintSeverity::Info, Category::GasDos,
    "Function has an unusually high total instruction count — review for complexity.",
    "Consider decomposing into smaller functions"};

// Counts above these report; equal counts do not.
constexpr std::size_t kViewInstructionLimit = 150;
constexpr std::size_t kFunctionInstructionLimit = 500;

// Operations whose cost grows with the size of a collection.
bool iterates_collection(const ir::Instr& instr) {
  // The list is explicit and the default is false, so a new collection opcode goes unnoticed by
  // C1100 until it is added here.
  switch (instr.opcode.kind()) {
    case ir::Opcode::MapLength:
    case ir::Opcode::MapKeys:
    case ir::Opcode::MapValues:
    case ir::Opcode::ListLength:
    case ir::Opcode::ListSlice:
    case ir::Opcode::ListArgMax:
    case ir::Opcode::ListArgMin:
    case ir::Opcode::PqPop:
      return true;
    default:
      return false;
  }
}

// Looks at every block, whether or not it lies in a loop: a single `MapKeys` in straight-line code
// is enough.
bool contains_collection_iteration(const ir::IrFunction& function) {
  for (const ir::IrBlock& block : function.blocks) {
    if (std::any_of(block.instrs.begin(), block.instrs.end(), iterates_collection)) return true;
  }
  return false;
}

// Tests only that the annotation is present; its bound is not read.
bool has_batch_limit(const ir::IrFunction& function) {
  return std::any_of(function.annotations.begin(), function.annotations.end(), [](const ir::IrAnnotation& annotation) {
    return annotation.get_if<ir::IrAnnotation::BatchUpTo>() != nullptr;
  });
}

}  // namespace

C1100UnboundedLoop::C1100UnboundedLoop() : TabledDetector(kC1100) {}

std::vector<Finding> C1100UnboundedLoop::analyze(const ir::IrModule& module, std::string_view) const {
  std::vector<Finding> findings;
  for (const ir::IrFunction& function : module.functions) {
    if (has_batch_limit(function)) continue;
    // Either a loop or a collection operation is enough to go on. With both, or with several
    // loops, the function still gets a single finding.
    if (loop_blocks(function).empty() && !contains_collection_iteration(function)) continue;
    findings.push_back(report(
        fill("function `{}` has an unbounded iteration without `@batch_up_to`", {function.name.name}), function.span));
  }
  return findings;
}

W1101ExpensiveView::W1101ExpensiveView() : TabledDetector(kW1101) {}

std::vector<Finding> W1101ExpensiveView::analyze(const ir::IrModule& module, std::string_view) const {
  std::vector<Finding> findings;
  for (const ir::IrFunction& function : module.functions) {
    // Restricts the lower limit to views. The instructions are counted after this test, so other
    // functions cost nothing here.
    if (!is_view(function)) continue;
    const std::size_t count = instruction_count(function);
    if (count <= kViewInstructionLimit) continue;
    findings.push_back(report(fill("view `{}` has {} instructions (threshold: {})",
                                   {function.name.name, std::to_string(count), std::to_string(kViewInstructionLimit)}),
                              function.span));
  }
  return findings;
}

W1102StoreInLoop::W1102StoreInLoop() : TabledDetector(kW1102) {}

std::vector<Finding> W1102StoreInLoop::analyze(const ir::IrModule& module, std::string_view) const {
  std::vector<Finding> findings;
  for (const ir::IrFunction& function : module.functions) {
    for (std::size_t b : loop_blocks(function)) {
      for (const ir::Instr& instr : function.blocks[b].instrs) {
        // Scalar stores and map writes are the two kinds counted. Two of them in the same loop
        // block give two findings, each at its own instruction.
        if (has_opcode(instr, ir::Opcode::SStore) || has_opcode(instr, ir::Opcode::MapSet)) {
          findings.push_back(report("storage write inside a loop — unbounded gas cost", instr.span));
        }
      }
    }
  }
  return findings;
}

I1103HighInstructionCount::I1103HighInstructionCount() : TabledDetector(kI1103) {}

std::vector<Finding> I1103HighInstructionCount::analyze(const ir::IrModule& module, std::string_view) const {
  std::vector<Finding> findings;
  for (const ir::IrFunction& function : module.functions) {
    const std::size_t count = instruction_count(function);
    // Applies to every function, views included: a view of 501 instructions exceeds both limits
    // and is reported under W1101 and I1103, while one of 200 gets W1101 alone.
    if (count <= kFunctionInstructionLimit) continue;
    findings.push_back(report(fill("function `{}` has {} instructions (threshold: {})",
                                   {function.name.name, std::to_string(count), std::to_string(kFunctionInstructionLimit)}),
                              function.span));
  }
  return findings;
}

}  // namespace zerlinth::lint
