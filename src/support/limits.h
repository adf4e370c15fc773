#pragma once

#include <cstdint>

// How deep each stage lets a tree nest. The parser bounds what source text can build; the
// later stages bound their own walks too, so that no tree, however it was built, can exhaust
// the stack. Every limit of that kind is here, once.
namespace zerlinth::limits {

// Guarded expressions and blocks the parser accepts nested; one level more is E031.
inline constexpr std::uint32_t kMaxParseNesting = 96;
// Type expressions the parser accepts nested; one level more is E032.
inline constexpr std::uint32_t kMaxTypeNesting = 96;
// Expression levels the resolver binds (E113 beyond) and the type checker types (E232 beyond,
// with `Unknown` for what lies deeper).
inline constexpr std::uint32_t kMaxExprDepth = 96;
// Statement levels the resolver, the type checker, the privacy analysis and the lowering
// walk. Blocks are bounded by the parser; a chain of single-statement match arms is not.
inline constexpr std::uint32_t kMaxStmtDepth = 256;
// Expression levels the lowering lowers; deeper ones give 0 (the type checker reported them).
inline constexpr std::uint32_t kMaxLoweringDepth = 256;
// Values the lowering may create by compiling views into their callers, over one compile;
// a call beyond it is E441. Code this large would be many times over the EVM's size limit.
inline constexpr std::uint32_t kMaxInlinedViewValues = 200'000;
// Expression levels the tree's destructor frees by recursion before it switches to its own
// stack; each level costs a few hundred bytes of the thread's stack.
inline constexpr std::uint32_t kRecursiveDestroyDepth = 512;

}  // namespace zerlinth::limits
