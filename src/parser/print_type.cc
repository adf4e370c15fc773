// Types as prefix forms: `[amount]` is `(list amount)`.
#include <string>
#include <variant>

#include "parser/tree_printer.h"
#include "support/overloaded.h"

namespace zerlinth::parser::printing {

// Simple types and named types print as one bare word; types with parts print as a parenthesised
// form and recurse into each part, so a map from address to a list of amounts gives "(map address
// (list amount))". The visitor has no catch-all, so a new type kind must be given a form before
// this compiles.
void TreePrinter::type(const Type& ty) {
  std::visit(Overloaded{
                 [&](const AmountType&) { out_ += "amount"; },
                 [&](const TimeType&) { out_ += "time"; },
                 [&](const DurationType&) { out_ += "duration"; },
                 [&](const HashType&) { out_ += "hash"; },
                 [&](const TextType&) { out_ += "text"; },
                 [&](const AddressType&) { out_ += "address"; },
                 [&](const ChoiceType& t) {
                   // Without values the bare word is printed rather than an empty form. With
                   // values each one is quoted, as in (choice "a" "b"), so a value containing
                   // spaces still reads as one item.
                   if (t.values.empty()) {
                     out_ += "choice";
                     return;
                   }
                   out_ += "(choice";
                   for (const ChoiceValue& value : t.values) {
                     out_ += ' ';
                     out_ += quoted(value.value);
                   }
                   out_ += ")";
                 },
                 [&](const PqKeyType&) { out_ += "pq_key"; },
                 [&](const BytesType&) { out_ += "bytes"; },
                 [&](const BoolType&) { out_ += "bool"; },
                 [&](const EncryptedType& t) {
                   out_ += "(encrypted ";
                   type(*t.inner);
                   out_ += ")";
                 },
                 [&](const ListType& t) {
                   out_ += "(list ";
                   type(*t.element);
                   out_ += ")";
                 },
                 [&](const MapType& t) {
                   out_ += "(map ";
                   type(*t.key);
                   out_ += " ";
                   type(*t.value);
                   out_ += ")";
                 },
                 [&](const PriorityQueueType& t) {
                   out_ += "(priority_queue ";
                   type(*t.key);
                   out_ += " ";
                   type(*t.value);
                   // The ordering closes the form after key and value; any ordering other than Max
                   // prints as min.
                   out_ += t.ordering == Ordering::Max ? " max)" : " min)";
                 },
                 [&](const SharesType& t) {
                   // The parties are an expression rather than a type, so they go through expr and
                   // take the expression prefix form.
                   put({"(shares ", std::to_string(t.n), " ", std::to_string(t.k), " "});
                   expr(*t.parties);
                   out_ += ")";
                 },
                 [&](const NamedType& t) { out_ += t.name.name; },
             },
             ty.node);
}

}  // namespace zerlinth::parser::printing
