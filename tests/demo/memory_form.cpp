/*
 * Keeps an in-memory copy of the form's named widgets. The constructor seeds button captions and
 * field texts from the design tables, gives Combo2 to Combo4 their designed item lists, and starts
 * the other combos and lists empty. Text and SetText treat any name beginning "Combo" or "List" as
 * a choice, so they read and write its selected item.
 */
#include "tests/demo/memory_form.h"

#include "demo/core/form_design.h"

namespace tapbench::testing {
namespace {

template <std::size_t N>
QStringList ItemList(const std::array<const char*, N>& items) {
  QStringList list;
  for (const char* item : items) list.append(QString::fromUtf8(item));
  return list;
}

}  // namespace

MemoryForm::MemoryForm() {
  for (const auto& b : design::kButtons) captions_[b.name] = QString::fromUtf8(b.text);
  for (const auto& f : design::kFields) texts_[f.name] = QString::fromUtf8(f.text);
  items_["Combo2"] = ItemList(design::kListModes);
  items_["Combo3"] = ItemList(design::kDisplayModes);
  items_["Combo4"] = ItemList(design::kChargingModes);
  for (const char* name : {"Combo1", "Combo5", "Combo6", "List1", "List2"}) items_[name] = {};
}

QString MemoryForm::Text(const QString& name) const {
  if (IsChoice(name)) {
    const int i = CurrentIndex(name);
    const QStringList items = Items(name);
    // With no selection (-1) or an index past the items, the text is empty rather than an item.
    return i >= 0 && i < items.size() ? items[i] : QString();
  }
  return texts_.value(name);
}

void MemoryForm::SetText(const QString& name, const QString& text) {
  if (IsChoice(name)) {
    const auto i = Items(name).indexOf(text);
    // Text that matches no item leaves the current selection unchanged instead of clearing it.
    if (i >= 0) index_[name] = static_cast<int>(i);
    return;
  }
  texts_[name] = text;
}

void MemoryForm::SetItems(const QString& name, const QStringList& items) {
  items_[name] = items;
  // New items reset the selection to -1, so an index chosen in the old list never points into the
  // new one.
  index_[name] = -1;
}

bool MemoryForm::SetCurrentIndex(const QString& name, int index) {
  // -1 is accepted as "no selection". An index past the last item is refused with false, and the
  // old index stays.
  if (index < -1 || index >= Items(name).size()) return false;
  index_[name] = index;
  return true;
}

}  // namespace tapbench::testing
