/*
 * Keeps one list of mapped modules, created on first call, and answers lookups by base, by an
 * address inside a module, by file name and by recency, each with a linear scan in mapping order.
 * Adding first removes any module at the same base, so each base appears at most once. Removing a
 * module also drops the page protections recorded for its range.
 */
#include "host/loader/mapped_modules.h"

#include <cctype>

#include "host/loader/win32/win32.h"

namespace {

std::vector<std::unique_ptr<MappedModule>>& modules() {
  static std::vector<std::unique_ptr<MappedModule>> mapped;
  return mapped;
}

// Goes through unsigned char, since std::tolower of a negative char is undefined.
std::string lower(const std::string& text) {
  std::string result = text;
  for (char& c : result)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return result;
}

// Keeps what follows the last backslash, slash or colon: "C:\\g\\B.GAU" gives "B.GAU", and
// "C:x.dll" gives "x.dll".
std::string file_name(const std::string& path) {
  const size_t slash = path.find_last_of("\\/:");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

const std::vector<std::unique_ptr<MappedModule>>& mapped_modules() {
  return modules();
}

MappedModule& add_mapped_module(const MappedModule& module) {
  remove_mapped_module(module.base);
  modules().push_back(std::make_unique<MappedModule>(module));
  return *modules().back();
}

void remove_mapped_module(uint32_t base) {
  auto& mapped = modules();
  for (auto it = mapped.begin(); it != mapped.end(); ++it) {
    if ((*it)->base != base) continue;
    // Runs before erase, since erasing destroys the record that holds the size.
    win32_forget_protections(base, (*it)->size);
    mapped.erase(it);
    return;
  }
}

MappedModule* find_mapped_module(uint32_t base) {
  for (const auto& module : modules())
    if (module->base == base) return module.get();
  return nullptr;
}

const MappedModule* mapped_module_containing(uint32_t address) {
  // Unsigned wrap covers both bounds in one test: with base 0x400000 and size 0x2000, 0x401FFF
  // gives 0x1FFF and matches, while 0x3FFFFF gives 0xFFFFFFFF and fails.
  for (const auto& module : modules())
    if (address - module->base < module->size) return module.get();
  return nullptr;
}

const MappedModule* mapped_module_named(const std::string& name) {
  const std::string wanted = lower(file_name(name));
  // A name that ends in a separator leaves nothing to compare, so it matches no module.
  if (wanted.empty()) return nullptr;
  const bool has_extension = wanted.find('.') != std::string::npos;
  for (const auto& module : modules()) {
    const std::string mapped = lower(file_name(module->path));
    if (mapped == wanted) return module.get();
    if (!has_extension &&
        (mapped == wanted + ".dll" || mapped == wanted + ".gau"))
      return module.get();
  }
  return nullptr;
}

const MappedModule* last_mapped_module() {
  return modules().empty() ? nullptr : modules().back().get();
}
