/*
 * Holds the fixed type signatures of the built-in functions and standard-library methods, as
 * lookups that keep no state and build a new `Signature` on each call. A function is found by its
 * enum value; a method is found in two steps, first the module tag, then an exact, case-sensitive
 * comparison of the name. `Unknown` stands where the table does not pin a type down. Several
 * callables appear both as a function and as a method, so a change to one row usually needs the
 * same change in the other.
 */
#include "types/stdlib.h"

namespace zerlinth::types {
namespace {

using resolver::StdlibFnKind;

Ty u() { return Ty::unknown(); }
// A ciphertext whose plaintext type is left open, for operations that do not name what is
// encrypted.
Ty cipher_u() { return Ty::ciphertext(Ty::unknown()); }
Ty cipher_amount() { return Ty::ciphertext(Ty::amount()); }
Ty list_of_bytes() { return Ty::list(Ty::bytes()); }
Ty list_of_amounts() { return Ty::list(Ty::amount()); }

Signature sig(std::vector<Ty> params, Ty ret) { return Signature{std::move(params), std::move(ret), false}; }
// The flag, not the empty list, is what lets arguments through: `sig({}, ...)` also has no
// parameters but declares a callable that takes none.
Signature any_args(Ty ret) { return Signature{{}, std::move(ret), true}; }

std::optional<Signature> pq_keys_method(std::string_view m) {
  if (m == "rand_pq") return sig({Ty::bytes()}, Ty::hash());
  if (m == "validate") return sig({Ty::pq_key()}, Ty::boolean());
  if (m == "encapsulate") return sig({Ty::bytes()}, Ty::bytes());
  // The hash comes last here but second in `verify_dilithium` below; parameter order is part of
  // each row.
  if (m == "hybrid_verify") return sig({Ty::pq_key(), Ty::bytes(), Ty::hash()}, Ty::boolean());
  if (m == "verify_dilithium") return sig({Ty::pq_key(), Ty::hash(), Ty::bytes()}, Ty::boolean());
  return std::nullopt;
}

std::optional<Signature> encrypted_tokens_method(std::string_view m) {
  if (m == "serialize") return sig({cipher_u()}, Ty::bytes());
  if (m == "key_switch") return sig({cipher_u(), Ty::hash(), Ty::bytes()}, cipher_u());
  // Plain bytes do not say what was encrypted, so a value passed through `serialize` and back has
  // an open plaintext type.
  if (m == "deserialize") return sig({Ty::bytes()}, cipher_u());
  if (m == "encrypt_with") return sig({Ty::pq_key(), Ty::amount()}, cipher_amount());
  if (m == "add_encrypted") return sig({cipher_amount(), cipher_amount()}, cipher_amount());
  // The answer is itself encrypted, a ciphertext of a boolean, which matches what comparison
  // operators give over ciphertexts in `dispatch_binary`.
  if (m == "compare_encrypted") return sig({cipher_amount(), cipher_amount()}, Ty::ciphertext(Ty::boolean()));
  return std::nullopt;
}

std::optional<Signature> fhe_verification_method(std::string_view m) {
  if (m == "prove") return sig({Ty::text(), Ty::bytes(), Ty::bytes()}, Ty::bytes());
  if (m == "verify") return sig({Ty::bytes(), Ty::hash(), Ty::bytes()}, Ty::boolean());
  // Takes one list of bytes, not several separate values.
  if (m == "aggregate") return sig({list_of_bytes()}, Ty::bytes());
  if (m == "verify_vdf") return sig({Ty::hash(), Ty::bytes(), Ty::bytes(), Ty::duration()}, Ty::boolean());
  if (m == "extract_outputs") return sig({Ty::bytes(), Ty::hash()}, Ty::bytes());
  return std::nullopt;
}

std::optional<Signature> amnesia_method(std::string_view m) {
  if (m == "reconstruct") return sig({list_of_bytes(), Ty::hash()}, Ty::bytes());
  // The hash is first here, while `verify_share` takes the bytes first and adds an amount.
  if (m == "submit_share") return sig({Ty::hash(), Ty::bytes()}, Ty::unit());
  if (m == "verify_share") return sig({Ty::bytes(), Ty::hash(), Ty::amount()}, Ty::boolean());
  if (m == "begin_destruction") return sig({Ty::pq_key()}, Ty::hash());
  if (m == "finalize_destruction") return sig({Ty::hash()}, Ty::boolean());
  return std::nullopt;
}

std::optional<Signature> math_method(std::string_view m) {
  // These rows and the next match `Min`, `Max`, `Pow`, `Abs` and `Sqrt` in `stdlib_fn_signature`;
  // the list methods below them have no case there.
  if (m == "min" || m == "max" || m == "pow") return sig({Ty::amount(), Ty::amount()}, Ty::amount());
  if (m == "abs" || m == "sqrt") return sig({Ty::amount()}, Ty::amount());
  if (m == "sum" || m == "avg" || m == "median") return sig({list_of_amounts()}, Ty::amount());
  return std::nullopt;
}

std::optional<Signature> crypto_method(std::string_view m) {
  if (m == "hmac") return sig({Ty::bytes(), Ty::bytes()}, Ty::hash());
  // Accepts any arguments, unlike `sha256` and `blake2b`, which take exactly one bytes value.
  if (m == "keccak") return any_args(Ty::hash());
  if (m == "sha256" || m == "blake2b") return sig({Ty::bytes()}, Ty::hash());
  if (m == "poseidon") return sig({list_of_amounts()}, Ty::hash());
  if (m == "verify_ecdsa") return sig({Ty::hash(), Ty::bytes(), Ty::address()}, Ty::boolean());
  if (m == "verify_ed25519") return sig({Ty::hash(), Ty::bytes(), Ty::bytes()}, Ty::boolean());
  return std::nullopt;
}

std::optional<Signature> encoding_method(std::string_view m) {
  if (m == "encode" || m == "abi_pack" || m == "rlp_encode") return any_args(Ty::bytes());
  // The result type cannot be read from a bytes argument, so it stays `Unknown`.
  if (m == "decode" || m == "rlp_decode") return sig({Ty::bytes()}, u());
  return std::nullopt;
}

std::optional<Signature> testing_method(std::string_view m) {
  if (m == "deploy") return sig({Ty::text(), list_of_bytes()}, Ty::address());
  if (m == "as_caller") return sig({Ty::address()}, Ty::unit());
  if (m == "measure_gas") return sig({}, u());
  if (m == "advance_time") return sig({Ty::duration()}, Ty::unit());
  if (m == "expect_revert") return sig({u()}, Ty::unit());
  if (m == "random_address") return sig({}, Ty::address());
  if (m == "decrypt_in_test") return sig({cipher_u()}, u());
  // The one method of this module without a counterpart in `stdlib_fn_signature`.
  if (m == "expect_revert_containing") return sig({Ty::text()}, Ty::unit());
  return std::nullopt;
}

}  // namespace

Signature stdlib_fn_signature(StdlibFnKind function) {
  switch (function) {
    // A fixed row cannot tie the result to the argument, so encrypting an amount is described here
    // as a ciphertext of `Unknown`, not of `amount`.
    case StdlibFnKind::Encrypted: return sig({u()}, cipher_u());
    case StdlibFnKind::CiphertextHashOf: return sig({cipher_u()}, Ty::hash());
    case StdlibFnKind::Keccak: return any_args(Ty::hash());
    case StdlibFnKind::Encode: return any_args(Ty::bytes());
    case StdlibFnKind::Decode: return sig({Ty::bytes()}, u());
    case StdlibFnKind::Destroy:
    case StdlibFnKind::Freeze: return sig({u()}, Ty::unit());
    case StdlibFnKind::RandPq: return sig({Ty::bytes()}, Ty::hash());
    case StdlibFnKind::Min:
    case StdlibFnKind::Max:
    case StdlibFnKind::Pow: return sig({Ty::amount(), Ty::amount()}, Ty::amount());
    case StdlibFnKind::Abs:
    case StdlibFnKind::Sqrt: return sig({Ty::amount()}, Ty::amount());
    case StdlibFnKind::DecryptInTest: return sig({cipher_u()}, u());
    case StdlibFnKind::MeasureGas: return sig({}, u());
    case StdlibFnKind::ExpectRevert: return sig({u()}, Ty::unit());
    case StdlibFnKind::AsCaller: return sig({Ty::address()}, Ty::unit());
    case StdlibFnKind::AdvanceTime: return sig({Ty::duration()}, Ty::unit());
    case StdlibFnKind::Deploy: return sig({Ty::text(), list_of_bytes()}, Ty::address());
    case StdlibFnKind::RandomAddress: return sig({}, Ty::address());
  }
  // Reached only by a value that matches no case above. The switch has no default, so compilers
  // can warn when a new enumerator lacks a row.
  return sig({}, u());
}

std::optional<Signature> stdlib_method_signature(StdlibModuleTag module, std::string_view method) {
  switch (module) {
    case StdlibModuleTag::PQKeys: return pq_keys_method(method);
    case StdlibModuleTag::EncryptedTokens: return encrypted_tokens_method(method);
    case StdlibModuleTag::FHEVerification: return fhe_verification_method(method);
    case StdlibModuleTag::Amnesia: return amnesia_method(method);
    case StdlibModuleTag::Math: return math_method(method);
    case StdlibModuleTag::Crypto: return crypto_method(method);
    case StdlibModuleTag::Encoding: return encoding_method(method);
    case StdlibModuleTag::Testing: return testing_method(method);
  }
  // An unmatched tag ends like an unlisted method name: the caller gets nothing, not a placeholder
  // signature.
  return std::nullopt;
}

}  // namespace zerlinth::types
