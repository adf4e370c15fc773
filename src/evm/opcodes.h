/*
 * Names EVM instructions by byte and describes each one in a table of 256 entries built at compile
 * time. The unnumbered instructions are listed by hand, while the PUSH, DUP, SWAP and LOG families
 * are computed from their position in the family; both end up in one array indexed by byte.
 * Lookups go through a function that turns an unassigned byte into null. The assertions at the end
 * stop the build when the enum, the list and the computed entries disagree.
 */
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zerlinth::evm {

// The EVM instructions the back end emits or lists, by their byte (Shanghai: PUSH0 exists).
enum EvmOp : std::uint8_t {
  // The enum is unscoped, so its names convert to integers and can index the table directly. Only
  // some members of the numbered families have a name here: PUSH3, for one, is absent, yet its
  // entry exists in the table.
  STOP = 0x00, ADD = 0x01, MUL = 0x02, SUB = 0x03, DIV = 0x04, SDIV = 0x05, MOD = 0x06, SMOD = 0x07,
  ADDMOD = 0x08, MULMOD = 0x09, EXP = 0x0A, SIGNEXTEND = 0x0B,
  LT = 0x10, GT = 0x11, SLT = 0x12, SGT = 0x13, EQ = 0x14, ISZERO = 0x15, AND = 0x16, OR = 0x17, XOR = 0x18,
  NOT = 0x19, BYTE = 0x1A, SHL = 0x1B, SHR = 0x1C, SAR = 0x1D,
  KECCAK256 = 0x20,
  ADDRESS = 0x30, BALANCE = 0x31, ORIGIN = 0x32, CALLER = 0x33, CALLVALUE = 0x34, CALLDATALOAD = 0x35,
  CALLDATASIZE = 0x36, CALLDATACOPY = 0x37, CODESIZE = 0x38, CODECOPY = 0x39, GASPRICE = 0x3A,
  EXTCODESIZE = 0x3B, EXTCODECOPY = 0x3C, RETURNDATASIZE = 0x3D, RETURNDATACOPY = 0x3E, EXTCODEHASH = 0x3F,
  BLOCKHASH = 0x40, COINBASE = 0x41, TIMESTAMP = 0x42, NUMBER = 0x43, PREVRANDAO = 0x44, GASLIMIT = 0x45,
  CHAINID = 0x46, SELFBALANCE = 0x47, BASEFEE = 0x48,
  POP = 0x50, MLOAD = 0x51, MSTORE = 0x52, MSTORE8 = 0x53, SLOAD = 0x54, SSTORE = 0x55, JUMP = 0x56,
  JUMPI = 0x57, PC = 0x58, MSIZE = 0x59, GAS = 0x5A, JUMPDEST = 0x5B, PUSH0 = 0x5F,
  PUSH1 = 0x60, PUSH2 = 0x61, PUSH4 = 0x63, PUSH20 = 0x73, PUSH32 = 0x7F,
  DUP1 = 0x80, DUP2 = 0x81, DUP3 = 0x82, DUP4 = 0x83, DUP5 = 0x84, DUP6 = 0x85, DUP7 = 0x86, DUP16 = 0x8F,
  SWAP1 = 0x90, SWAP2 = 0x91, SWAP3 = 0x92, SWAP16 = 0x9F,
  LOG0 = 0xA0, LOG1 = 0xA1, LOG2 = 0xA2, LOG3 = 0xA3, LOG4 = 0xA4,
  CREATE = 0xF0, CALL = 0xF1, CALLCODE = 0xF2, RETURN = 0xF3, DELEGATECALL = 0xF4, CREATE2 = 0xF5,
  STATICCALL = 0xFA, REVERT = 0xFD, INVALID = 0xFE, SELFDESTRUCT = 0xFF,
};

// The fixed facts of one instruction: mnemonic, byte, immediate bytes after it, and the stack
// items it takes and leaves.
struct EvmOpInfo {
  // Empty in a default-built entry, which is how a byte without an instruction is recognised.
  std::string_view mnemonic;
  std::uint8_t byte = 0;
  // Code that walks bytecode has to step over 1 + `immediate` bytes, or it would read pushed data
  // as instructions.
  std::uint8_t immediate = 0;
  // For DUP and SWAP this is the stack depth required, not the items lost; the change in height is
  // `pushes` - `pops` throughout, so +1 for DUP and 0 for SWAP.
  std::uint8_t pops = 0;
  std::uint8_t pushes = 0;
};

namespace detail {

// Position i names byte 0x60 + i, so the order matters and PUSH0, at 0x5F, must not be put here.
// The DUP, SWAP and LOG names below follow the same rule from their own first bytes.
inline constexpr std::string_view kPushNames[] = {
    "PUSH1",  "PUSH2",  "PUSH3",  "PUSH4",  "PUSH5",  "PUSH6",  "PUSH7",  "PUSH8",  "PUSH9",  "PUSH10", "PUSH11",
    "PUSH12", "PUSH13", "PUSH14", "PUSH15", "PUSH16", "PUSH17", "PUSH18", "PUSH19", "PUSH20", "PUSH21", "PUSH22",
    "PUSH23", "PUSH24", "PUSH25", "PUSH26", "PUSH27", "PUSH28", "PUSH29", "PUSH30", "PUSH31", "PUSH32"};
inline constexpr std::string_view kDupNames[] = {"DUP1",  "DUP2",  "DUP3",  "DUP4",  "DUP5",  "DUP6",
                                                 "DUP7",  "DUP8",  "DUP9",  "DUP10", "DUP11", "DUP12",
                                                 "DUP13", "DUP14", "DUP15", "DUP16"};
inline constexpr std::string_view kSwapNames[] = {"SWAP1",  "SWAP2",  "SWAP3",  "SWAP4",  "SWAP5",  "SWAP6",
                                                  "SWAP7",  "SWAP8",  "SWAP9",  "SWAP10", "SWAP11", "SWAP12",
                                                  "SWAP13", "SWAP14", "SWAP15", "SWAP16"};
inline constexpr std::string_view kLogNames[] = {"LOG0", "LOG1", "LOG2", "LOG3", "LOG4"};

// Every instruction other than the numbered families, in byte order.
inline constexpr EvmOpInfo kSingles[] = {
    {"STOP", 0x00, 0, 0, 0},         {"ADD", 0x01, 0, 2, 1},           {"MUL", 0x02, 0, 2, 1},
    {"SUB", 0x03, 0, 2, 1},          {"DIV", 0x04, 0, 2, 1},           {"SDIV", 0x05, 0, 2, 1},
    {"MOD", 0x06, 0, 2, 1},          {"SMOD", 0x07, 0, 2, 1},          {"ADDMOD", 0x08, 0, 3, 1},
    {"MULMOD", 0x09, 0, 3, 1},       {"EXP", 0x0A, 0, 2, 1},           {"SIGNEXTEND", 0x0B, 0, 2, 1},
    {"LT", 0x10, 0, 2, 1},           {"GT", 0x11, 0, 2, 1},            {"SLT", 0x12, 0, 2, 1},
    {"SGT", 0x13, 0, 2, 1},          {"EQ", 0x14, 0, 2, 1},            {"ISZERO", 0x15, 0, 1, 1},
    {"AND", 0x16, 0, 2, 1},          {"OR", 0x17, 0, 2, 1},            {"XOR", 0x18, 0, 2, 1},
    {"NOT", 0x19, 0, 1, 1},          {"BYTE", 0x1A, 0, 2, 1},          {"SHL", 0x1B, 0, 2, 1},
    {"SHR", 0x1C, 0, 2, 1},          {"SAR", 0x1D, 0, 2, 1},           {"KECCAK256", 0x20, 0, 2, 1},
    {"ADDRESS", 0x30, 0, 0, 1},      {"BALANCE", 0x31, 0, 1, 1},       {"ORIGIN", 0x32, 0, 0, 1},
    {"CALLER", 0x33, 0, 0, 1},       {"CALLVALUE", 0x34, 0, 0, 1},     {"CALLDATALOAD", 0x35, 0, 1, 1},
    {"CALLDATASIZE", 0x36, 0, 0, 1}, {"CALLDATACOPY", 0x37, 0, 3, 0},  {"CODESIZE", 0x38, 0, 0, 1},
    {"CODECOPY", 0x39, 0, 3, 0},     {"GASPRICE", 0x3A, 0, 0, 1},      {"EXTCODESIZE", 0x3B, 0, 1, 1},
    {"EXTCODECOPY", 0x3C, 0, 4, 0},  {"RETURNDATASIZE", 0x3D, 0, 0, 1}, {"RETURNDATACOPY", 0x3E, 0, 3, 0},
    {"EXTCODEHASH", 0x3F, 0, 1, 1},  {"BLOCKHASH", 0x40, 0, 1, 1},     {"COINBASE", 0x41, 0, 0, 1},
    {"TIMESTAMP", 0x42, 0, 0, 1},    {"NUMBER", 0x43, 0, 0, 1},        {"PREVRANDAO", 0x44, 0, 0, 1},
    {"GASLIMIT", 0x45, 0, 0, 1},     {"CHAINID", 0x46, 0, 0, 1},       {"SELFBALANCE", 0x47, 0, 0, 1},
    {"BASEFEE", 0x48, 0, 0, 1},      {"POP", 0x50, 0, 1, 0},           {"MLOAD", 0x51, 0, 1, 1},
    {"MSTORE", 0x52, 0, 2, 0},       {"MSTORE8", 0x53, 0, 2, 0},       {"SLOAD", 0x54, 0, 1, 1},
    {"SSTORE", 0x55, 0, 2, 0},       {"JUMP", 0x56, 0, 1, 0},          {"JUMPI", 0x57, 0, 2, 0},
    {"PC", 0x58, 0, 0, 1},           {"MSIZE", 0x59, 0, 0, 1},         {"GAS", 0x5A, 0, 0, 1},
    {"JUMPDEST", 0x5B, 0, 0, 0},     {"PUSH0", 0x5F, 0, 0, 1},         {"CREATE", 0xF0, 0, 3, 1},
    {"CALL", 0xF1, 0, 7, 1},         {"CALLCODE", 0xF2, 0, 7, 1},      {"RETURN", 0xF3, 0, 2, 0},
    {"DELEGATECALL", 0xF4, 0, 6, 1}, {"CREATE2", 0xF5, 0, 4, 1},       {"STATICCALL", 0xFA, 0, 6, 1},
    {"REVERT", 0xFD, 0, 2, 0},       {"INVALID", 0xFE, 0, 0, 0},       {"SELFDESTRUCT", 0xFF, 0, 1, 0},
};

// Being constexpr, this runs in the compiler, which lets the static assertions below inspect the
// finished table.
constexpr std::array<EvmOpInfo, 256> build_table() {
  std::array<EvmOpInfo, 256> table{};
  // Bytes not listed keep their default entry. A byte listed twice would silently keep the later
  // entry, which is why the order check in `table_consistent` matters.
  for (const EvmOpInfo& info : kSingles) table[info.byte] = info;
  for (std::uint8_t i = 0; i < 32; ++i) {
    // PUSH1 is i = 0, so the immediate is i + 1 bytes: PUSH20 has i = 19, byte 0x73 and 20
    // immediate bytes.
    table[0x60 + i] = {kPushNames[i], static_cast<std::uint8_t>(0x60 + i), static_cast<std::uint8_t>(i + 1), 0, 1};
  }
  for (std::uint8_t i = 0; i < 16; ++i) {
    // DUPn reads n items and leaves n + 1; SWAPn reorders n + 1.
    table[0x80 + i] = {kDupNames[i], static_cast<std::uint8_t>(0x80 + i), 0, static_cast<std::uint8_t>(i + 1),
                       static_cast<std::uint8_t>(i + 2)};
    // SWAPn exchanges the top with the item n below it, so n + 1 items must exist: SWAP16 has i =
    // 15 and gives 17 for both counts.
    table[0x90 + i] = {kSwapNames[i], static_cast<std::uint8_t>(0x90 + i), 0, static_cast<std::uint8_t>(i + 2),
                       static_cast<std::uint8_t>(i + 2)};
  }
  // LOGn takes a memory offset, a length and n topics and leaves nothing. Here i is n itself, as
  // the family starts at zero: LOG4 takes 6.
  for (std::uint8_t i = 0; i < 5; ++i) {
    table[0xA0 + i] = {kLogNames[i], static_cast<std::uint8_t>(0xA0 + i), 0, static_cast<std::uint8_t>(i + 2), 0};
  }
  return table;
}

}  // namespace detail

// Indexed by byte; bytes that are no instruction have an empty mnemonic.
inline constexpr std::array<EvmOpInfo, 256> kEvmOps = detail::build_table();

// The facts of `byte`, or null when no instruction has it.
constexpr const EvmOpInfo* evm_op_info(std::uint8_t byte) {
  // A `uint8_t` cannot exceed 255, so the index needs no bounds check. The pointer refers to the
  // static table and stays valid for the whole run.
  return kEvmOps[byte].mnemonic.empty() ? nullptr : &kEvmOps[byte];
}

namespace detail {

constexpr bool table_consistent() {
  for (std::size_t i = 0; i < kEvmOps.size(); ++i) {
    // Empty entries are skipped because their byte is 0 wherever they sit.
    if (!kEvmOps[i].mnemonic.empty() && kEvmOps[i].byte != i) return false;
  }
  // Strictly ascending order also rules out duplicates, which the loop above cannot see: the
  // surviving entry would still match its index. Starting at 1 gives each entry a predecessor.
  for (std::size_t i = 1; i < std::size(kSingles); ++i) {
    if (kSingles[i - 1].byte >= kSingles[i].byte) return false;
  }
  return true;
}
static_assert(table_consistent(), "every entry sits at its own byte, singles in byte order");
// PUSH0 comes from the hand-written list, outside the loop that gives the other pushes their
// immediate.
static_assert(kEvmOps[PUSH0].mnemonic == "PUSH0" && kEvmOps[PUSH0].immediate == 0);
static_assert(kEvmOps[PUSH1].immediate == 1 && kEvmOps[PUSH2].immediate == 2 && kEvmOps[PUSH32].immediate == 32);
static_assert(kEvmOps[PUSH20].mnemonic == "PUSH20" && kEvmOps[PUSH4].mnemonic == "PUSH4");
// The last member of a family is where an off-by-one in the computed counts or names would show.
static_assert(kEvmOps[DUP16].mnemonic == "DUP16" && kEvmOps[SWAP16].pops == 17);
static_assert(kEvmOps[LOG4].mnemonic == "LOG4" && kEvmOps[LOG4].pops == 6);
static_assert(kEvmOps[CALL].pops == 7 && kEvmOps[STATICCALL].pops == 6 && kEvmOps[KECCAK256].pops == 2);
static_assert(kEvmOps[SHL].mnemonic == "SHL" && kEvmOps[JUMPDEST].mnemonic == "JUMPDEST");
// Two gaps, just after SIGNEXTEND and just before CREATE, must stay empty so that `evm_op_info`
// answers null for them.
static_assert(kEvmOps[0x0C].mnemonic.empty() && kEvmOps[0xEF].mnemonic.empty());

}  // namespace detail

}  // namespace zerlinth::evm
