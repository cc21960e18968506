// The gauges a module's linkage lists. The list ends at its first empty
// slot, and a gauge without a name is not one a panel can place.
#pragma once

#include <cstddef>
#include <iterator>
#include <string_view>
#include <vector>

#include "elements/records.h"

// The slots of the named gauges, in the table's order; none without a
// linkage.
inline std::vector<size_t> named_gauge_slots(const LinkageRecord* linkage) {
  std::vector<size_t> slots;
  if (linkage == nullptr) return slots;
  for (size_t g = 0;
       g < std::size(linkage->gauges) && linkage->gauges[g] != nullptr; ++g)
    if (linkage->gauges[g]->name != nullptr) slots.push_back(g);
  return slots;
}

inline std::vector<GaugeHeader*> named_gauges(const LinkageRecord* linkage) {
  std::vector<GaugeHeader*> gauges;
  for (size_t g : named_gauge_slots(linkage))
    gauges.push_back(linkage->gauges[g]);
  return gauges;
}

// The gauge named `name`, or null.
inline GaugeHeader* named_gauge(const LinkageRecord* linkage,
                                std::string_view name) {
  for (size_t g : named_gauge_slots(linkage))
    if (name == linkage->gauges[g]->name) return linkage->gauges[g];
  return nullptr;
}
