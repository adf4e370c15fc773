// Calls of views inside the contract. A view called by an action, a reveal or another view is
// compiled into its caller: the arguments are evaluated once, in order, the view's guards are
// checked as for a call from outside (a failing guard reverts the whole call), and the view's
// body gives the value, with the view's parameters bound to the arguments.
#include <algorithm>

#include "lower/builder.h"
#include "lower/diag.h"
#include "support/limits.h"

namespace zerlinth::lower {

using namespace ir;

using resolver::Binding;
using types::Ty;

void Builder::collect_views() {
  for (const parser::TopLevelDecl& decl : input_.typed.resolved.file.top_level.decls) {
    const auto* view = decl.as<parser::ViewDecl>();
    if (!view) continue;
    const resolver::DeclInfo* info = bindings().decl_declared_at(view->name.span);
    if (info && info->kind == resolver::DeclKind::View) views_.emplace(info->id, view);
  }
}

Value Builder::lower_user_call(FunctionLowering& fb, const parser::CallExpr& call, const Ty& ty) {
  const auto* callee = std::get_if<parser::Ident>(&call.callee->node);
  const auto binding = callee ? bindings().get(callee->span) : std::nullopt;
  diag::UncallableForm form = diag::UncallableForm::Other;
  if (binding) {
    if (const auto* view = binding->get_if<Binding::View>()) {
      auto found = views_.find(view->id);
      if (found != views_.end()) return lower_view_call(fb, call, view->id, *found->second, ty);
    } else if (binding->is<Binding::Action>()) {
      form = diag::UncallableForm::Action;
    } else if (binding->is<Binding::Reveal>()) {
      form = diag::UncallableForm::Reveal;
    } else if (binding->is<Binding::SelectiveDisclosure>()) {
      form = diag::UncallableForm::SelectiveDisclosure;
    }
  }
  report(diag::user_call_unsupported(call.span, form, callee ? std::string_view(callee->name) : std::string_view()));
  return zero(fb, ty, call.span);
}

Value Builder::lower_view_call(FunctionLowering& fb, const parser::CallExpr& call, resolver::DeclId id,
                               const parser::ViewDecl& view, const Ty& ty) {
  const bool outermost = inlining_.empty();
  // A view that reaches itself would be compiled into itself without end. The cycle is
  // reported where it closes on the view being lowered on its own, at the call written in
  // that view; a cycle among the views compiled here is reported when each of them is lowered
  // on its own, so this call gives 0 without a word of its own.
  if (own_view_ == id) {
    if (outermost) {
      report(diag::view_calls_itself(call.span, view.name.name, {}));
    } else if (!inline_cycle_) {
      std::vector<std::string> through;
      for (resolver::DeclId step : inlining_) through.push_back(views_.at(step)->name.name);
      inline_cycle_ = std::move(through);
    }
    return zero(fb, ty, call.span);
  }
  if (std::find(inlining_.begin(), inlining_.end(), id) != inlining_.end()) return zero(fb, ty, call.span);
  // Calls of calls grow the code with every level (a view calling another twice, which calls
  // a third twice, ...): past the budget the call is refused rather than compiled for ever.
  const std::size_t values = fb.function().values.size();
  if (inlined_values_ + (outermost ? 0 : values - inline_start_values_) >= limits::kMaxInlinedViewValues) {
    if (outermost) {
      report(diag::view_calls_too_large(call.span, view.name.name));
    } else {
      inline_overflow_ = true;
    }
    return zero(fb, ty, call.span);
  }

  // The arguments belong to the caller: evaluated there, once, before anything of the view.
  std::vector<Value> args = lower_args(fb, call.args);
  const std::size_t reported = diagnostics_.size();
  if (outermost) inline_start_values_ = fb.function().values.size();
  // The view's parameters are locals of its own; they are bound for its body only, so the
  // caller's locals are untouched and a second call binds them afresh.
  const std::unordered_map<resolver::LocalId, Value> caller_locals = fb.locals;
  inlining_.push_back(id);
  for (std::size_t i = 0; i < view.args.size() && i < args.size(); ++i) {
    bind_local_declared_at(fb, view.args[i].name.span, args[i]);
  }
  for (const parser::Guard& guard : view.guards) lower_guard(fb, guard);
  Value result = lower_expr(fb, view.body);
  inlining_.pop_back();
  fb.locals = caller_locals;
  if (!outermost) return result;

  // The view's own lowering reports every problem of its guards and body; compiled into a
  // caller they would only be reported again.
  diagnostics_.erase(diagnostics_.begin() + static_cast<std::ptrdiff_t>(reported), diagnostics_.end());
  inlined_values_ += fb.function().values.size() - inline_start_values_;
  if (inline_cycle_) {
    report(diag::view_calls_itself(call.span, views_.at(*own_view_)->name.name, *inline_cycle_));
  } else if (inline_overflow_) {
    report(diag::view_calls_too_large(call.span, view.name.name));
  }
  inline_cycle_.reset();
  inline_overflow_ = false;
  return result;
}

}  // namespace zerlinth::lower
