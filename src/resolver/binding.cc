#include "resolver/binding.h"

#include <array>

#include "support/overloaded.h"

namespace zerlinth::resolver {
namespace {

// Indexed by the built-in value number; 16 has no name.
constexpr std::array<std::string_view, 23> kBuiltinValueNames = {
    "caller",        "now",         "current_block", "block",    "msg",       "deployer",
    "this",          "zero_address", "owner",        "this_chain", "other_chain", "phase",
    "proof_payload", "opens_at",    "closes_at",     "opened_at", "",          "parties",
    "guardians",     "admin",       "holders",       "tally",    "posts",
};
static_assert(kBuiltinValueNames[static_cast<std::size_t>(BuiltinValueKind::Owner)] == "owner");
static_assert(kBuiltinValueNames[static_cast<std::size_t>(BuiltinValueKind::Parties)] == "parties");
static_assert(kBuiltinValueNames[static_cast<std::size_t>(BuiltinValueKind::Posts)] == "posts");

constexpr std::array<std::string_view, kStdlibModuleCount> kStdlibModuleNames = {
    "PQKeys", "EncryptedTokens", "FHEVerification", "Amnesia", "Math", "Crypto", "Encoding", "Testing",
};
static_assert(kStdlibModuleNames[static_cast<std::size_t>(StdlibModuleKind::Testing)] == "Testing");

constexpr std::array<std::string_view, kStdlibFnCount> kStdlibFnNames = {
    "encrypted", "ciphertext_hash_of", "keccak",          "encode",       "decode",
    "destroy",   "freeze",             "rand_pq",         "min",          "max",
    "abs",       "pow",                "sqrt",            "decrypt_in_test", "measure_gas",
    "expect_revert", "as_caller",      "advance_time",    "deploy",       "random_address",
};
static_assert(kStdlibFnNames[static_cast<std::size_t>(StdlibFnKind::Min)] == "min");
static_assert(kStdlibFnNames[static_cast<std::size_t>(StdlibFnKind::RandomAddress)] == "random_address");

constexpr std::array<std::string_view, BuiltinPredicate::kCount> kPredicateNames = {
    "first_time_caller", "registered_key", "losing_bidder", "known_issuer",   "party",
    "anyone_after_grace", "valid_vdf_proof", "not_deposited", "not_funded",    "not_released",
    "not_drawn",         "not_yet_revealed", "funded",      "released",       "drawn",
    "deposited",         "validator_majority",
};
static_assert(kPredicateNames[static_cast<std::size_t>(BuiltinPredicate::Kind::Party)] == "party");
static_assert(kPredicateNames[static_cast<std::size_t>(BuiltinPredicate::Kind::ValidatorMajority)] ==
              "validator_majority");

std::string number(std::uint32_t n) { return std::to_string(n); }

}  // namespace

std::string_view builtin_value_name(BuiltinValueKind value) {
  const auto n = static_cast<std::size_t>(value);
  return n < kBuiltinValueNames.size() ? kBuiltinValueNames[n] : std::string_view{};
}

std::string_view stdlib_module_name(StdlibModuleKind module) {
  const auto n = static_cast<std::size_t>(module);
  return n < kStdlibModuleNames.size() ? kStdlibModuleNames[n] : std::string_view{};
}

std::string_view stdlib_fn_name(StdlibFnKind function) {
  const auto n = static_cast<std::size_t>(function);
  return n < kStdlibFnNames.size() ? kStdlibFnNames[n] : std::string_view{};
}

std::optional<BuiltinPredicate> BuiltinPredicate::from_name(std::string_view word) {
  for (std::size_t i = 0; i < kPredicateNames.size(); ++i) {
    if (kPredicateNames[i] == word) return BuiltinPredicate{static_cast<Kind>(i)};
  }
  return std::nullopt;
}

std::string_view BuiltinPredicate::name() const {
  const auto n = static_cast<std::size_t>(kind);
  return n < kPredicateNames.size() ? kPredicateNames[n] : std::string_view{};
}

std::optional<DeclId> Binding::decl_id() const {
  return std::visit(Overloaded{
                        [](Field b) -> std::optional<DeclId> { return b.id; },
                        [](Struct b) -> std::optional<DeclId> { return b.id; },
                        [](Credential b) -> std::optional<DeclId> { return b.id; },
                        [](Error b) -> std::optional<DeclId> { return b.id; },
                        [](Event b) -> std::optional<DeclId> { return b.id; },
                        [](Action b) -> std::optional<DeclId> { return b.id; },
                        [](View b) -> std::optional<DeclId> { return b.id; },
                        [](Reveal b) -> std::optional<DeclId> { return b.id; },
                        [](SelectiveDisclosure b) -> std::optional<DeclId> { return b.id; },
                        [](Local) -> std::optional<DeclId> { return std::nullopt; },
                        [](BuiltinValue) -> std::optional<DeclId> { return std::nullopt; },
                        [](Predicate) -> std::optional<DeclId> { return std::nullopt; },
                        [](StdlibModule) -> std::optional<DeclId> { return std::nullopt; },
                        [](StdlibFn) -> std::optional<DeclId> { return std::nullopt; },
                        [](ExternalContract b) -> std::optional<DeclId> { return b.id; },
                        [](Unresolved) -> std::optional<DeclId> { return std::nullopt; },
                    },
                    value);
}

std::string to_string(const Binding& binding) {
  using B = Binding;
  return std::visit(
      Overloaded{
          [](B::Field b) { return "Field(" + number(b.id.index) + ")"; },
          [](B::Struct b) { return "Struct(" + number(b.id.index) + ")"; },
          [](B::Credential b) { return "Credential(" + number(b.id.index) + ")"; },
          [](B::Error b) { return "Error(" + number(b.id.index) + ")"; },
          [](B::Event b) { return "Event(" + number(b.id.index) + ")"; },
          [](B::Action b) { return "Action(" + number(b.id.index) + ")"; },
          [](B::View b) { return "View(" + number(b.id.index) + ")"; },
          [](B::Reveal b) { return "Reveal(" + number(b.id.index) + ")"; },
          [](B::SelectiveDisclosure b) { return "SelectiveDisclosure(" + number(b.id.index) + ")"; },
          [](B::Local b) { return "Local(" + number(b.id.index) + ")"; },
          [](B::BuiltinValue b) {
            return "BuiltinValue(" + std::string(builtin_value_name(b.value)) + ")";
          },
          [](B::Predicate b) { return "Predicate(" + std::string(b.predicate.name()) + ")"; },
          [](B::StdlibModule b) { return "StdlibModule(" + std::string(stdlib_module_name(b.module)) + ")"; },
          [](B::StdlibFn b) { return "StdlibFn(" + std::string(stdlib_fn_name(b.function)) + ")"; },
          [](B::ExternalContract b) { return "ExternalContract(" + number(b.id.index) + ")"; },
          [](B::Unresolved) { return std::string("Unresolved"); },
      },
      binding.value);
}

std::ostream& operator<<(std::ostream& out, const Binding& binding) { return out << to_string(binding); }

}  // namespace zerlinth::resolver
