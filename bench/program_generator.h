// Generated valid Zerlinth programs of a chosen size, shared by the pipeline benchmarks.
#pragma once

#include <cstddef>
#include <string>

namespace zerlinth::bench {

// A token contract of about `lines` lines that compiles without error: a repeated section
// of fields, an event, an error, actions with guards, branches and loops, and views.
inline std::string generated_program(std::size_t lines) {
  static constexpr std::string_view kSection =
      "  -- Section $: balances and transfers.\n"
      "  public balances_$: map<address, amount>\n"
      "  total_$: amount\n"
      "  event Moved_$(sender: address indexed, recipient: address indexed, value: amount)\n"
      "  error Short_$(needed: amount, available: amount)\n"
      "\n"
      "  @gas_budget(60000)\n"
      "  action send_$(recipient: address, value: amount)\n"
      "    when value > 0\n"
      "  {\n"
      "    let available = balances_$[caller]\n"
      "    if available < value {\n"
      "      revert_with Short_$(value, available)\n"
      "    }\n"
      "    balances_$[caller] -= value\n"
      "    balances_$[recipient] += value * 2 / 2 + (value % 1)\n"
      "    total_$ += value\n"
      "    emit Moved_$(caller, recipient, value)\n"
      "  }\n"
      "\n"
      "  view balance_of_$(holder: address) returns amount { balances_$[holder] }\n"
      "\n";
  constexpr std::size_t kSectionLines = 22;
  std::string text = "token Bench {\n  name: \"Benchmark Token\"\n  supply: 1000000 to owner\n\n";
  for (std::size_t section = 0; section * kSectionLines < lines; ++section) {
    const std::string number = std::to_string(section);
    for (char c : kSection) {
      if (c == '$') {
        text += number;
      } else {
        text += c;
      }
    }
  }
  return text + "}\n";
}

}  // namespace zerlinth::bench
