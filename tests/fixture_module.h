// What every test module exports alike: an import table for the host to
// fill with its services, and a linkage record whose gauge table ends with a
// null pointer. A test module that wants nothing of its init routine passes
// `no_module_routine`.
#pragma once

#include <iterator>

#include "module/linkage.h"

inline void GAUGE_CALL no_module_routine() {}

constexpr ImportTableRecord fixture_import_table() {
  return {{{kImportServicesId, nullptr}, {0, nullptr}}};
}

template <typename... Gauges>
constexpr LinkageRecord fixture_linkage(ModuleRoutine init, Gauges*... gauges) {
  static_assert(sizeof...(Gauges) < std::size(LinkageRecord{}.gauges));
  return {.module_id = kModuleId,
          .init = init,
          .deinit = no_module_routine,
          .flags = 0,
          .status = 0,
          .version = kModuleVersion,
          .gauges = {gauges..., nullptr}};
}
