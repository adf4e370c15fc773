#pragma once

namespace zerlinth {

// Builds one visitor from several lambdas: std::visit(Overloaded{...}, variant).
template <class... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

}  // namespace zerlinth
