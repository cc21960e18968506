// The modules the linux32 loader has mapped, in the order it mapped them:
// the one list both the loader (to unload them, to name the one that
// faulted) and its Windows functions (module handles, file names,
// resources, page protections) answer from. A module's handle is its base
// address.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/pe/pe_file.h"

struct MappedModule {
  uint32_t base = 0;
  uint32_t size = 0;  // whole pages
  std::string path = {};
  // Where each resource lies in the mapped image.
  std::vector<PeResource> resources = {};
  // The loader's own: the file name for fault messages, the entry point
  // and the TLS callbacks to call for process detach, the module's TLS
  // block and its index.
  std::string name = {};
  uint32_t entry_point = 0;
  std::vector<uint32_t> tls_callbacks = {};
  std::vector<uint8_t> tls_data = {};
  int tls_index = -1;
};

// Held by pointer, so that a module and its resources stay put (resource
// handles point at them) while others come and go.
const std::vector<std::unique_ptr<MappedModule>>& mapped_modules();

// Adds a module, replacing one at the same base.
MappedModule& add_mapped_module(const MappedModule& module);
// Removes it, with the page protections recorded for its pages.
void remove_mapped_module(uint32_t base);
MappedModule* find_mapped_module(uint32_t base);
const MappedModule* mapped_module_containing(uint32_t address);
// By file name, without regard to case; a name without extension also
// names a ".dll" or ".gau" file.
const MappedModule* mapped_module_named(const std::string& name);
// The module mapped last, or null.
const MappedModule* last_mapped_module();
