// The linux32 host's loader on the real module and on modules built to be
// refused: mapped at its base or relocated when the base is taken, two
// copies side by side, unloaded and loaded again, and every refusal naming
// the module and why.
#include "host/loader/loader.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <string>
#include <vector>

#include "host/files/read_file.h"
#include "host/pe/pe_file.h"

namespace {

// Walks the module's null-terminated gauge array and reads each name through the loaded image, so
// a wrong pointer shows up here.
std::vector<std::string> gauge_names(const LoadedModule& module) {
  std::vector<std::string> names;
  for (GaugeHeader* const* gauge = module.linkage->gauges; *gauge != nullptr;
       ++gauge)
    names.emplace_back((*gauge)->name);
  return names;
}

// The preferred base comes from the file's own PE header; 0 means the file could not be read or
// parsed, which the callers assert against.
uint32_t image_base_of(const std::string& path) {
  std::vector<uint8_t> bytes;
  std::string error;
  if (!read_input_file(path, kModuleFile, bytes, error)) return 0;
  const auto read = read_pe_file(bytes, PeReading::kMapping);
  const auto* pe = std::get_if<PeFile>(&read);
  return pe ? pe->image_base : 0;
}

// With the base free, the module is mapped exactly there; it has 60 gauges in a fixed order, and
// unloading clears the handle.
TEST(Loader, MapsTheModuleAtItsBaseAndFindsItsRecords) {
  LoadedModule module;
  std::string error;
  ASSERT_TRUE(load_module(CORVELAIN_GAU, module, error)) << error;
  EXPECT_EQ(reinterpret_cast<uintptr_t>(module.handle),
            image_base_of(CORVELAIN_GAU));
  EXPECT_EQ(module.name, "Corvelain_Instr");
  EXPECT_EQ(module.linkage->module_id, 0x13u);
  const std::vector<std::string> names = gauge_names(module);
  ASSERT_EQ(names.size(), 60u);
  EXPECT_EQ(names.front(), "Shut_Down");
  EXPECT_EQ(names.back(), "Pitot_Heat_Light");
  unload_module(module);
  EXPECT_EQ(module.handle, nullptr);
}

// With its base taken the image is relocated: every pointer in its records
// must then lead into the new image, so the names still read and its
// routines still run.
TEST(Loader, RelocatesWhenTheBaseIsTaken) {
  const uint32_t base = image_base_of(CORVELAIN_GAU);
  ASSERT_NE(base, 0u);
  // MAP_FIXED_NOREPLACE takes the page at exactly the base and fails instead of replacing a
  // mapping that is already there.
  void* squatter =
      mmap(reinterpret_cast<void*>(uintptr_t(base)), 4096, PROT_READ,
           MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  ASSERT_EQ(squatter, reinterpret_cast<void*>(uintptr_t(base)));
  LoadedModule module;
  std::string error;
  ASSERT_TRUE(load_module(CORVELAIN_GAU, module, error)) << error;
  EXPECT_NE(reinterpret_cast<uintptr_t>(module.handle), base);
  const std::vector<std::string> names = gauge_names(module);
  ASSERT_EQ(names.size(), 60u);
  EXPECT_EQ(names[1], "Registration");
  const uintptr_t start = reinterpret_cast<uintptr_t>(module.handle);
  const uintptr_t init = reinterpret_cast<uintptr_t>(module.linkage->init);
  // init must point past the start of the new image, showing that its address was relocated along
  // with the rest.
  EXPECT_GT(init, start);
  module.linkage->init();
  module.linkage->deinit();
  unload_module(module);
  // The squatter page is freed only after unloading, so later tests find the base free again.
  munmap(squatter, 4096);
}

// The second copy cannot share the first one's address; unloading the first must leave the second
// readable, and loading again after an unload must work.
TEST(Loader, TwoCopiesSideBySideAndLoadedAgain) {
  LoadedModule first, second;
  std::string error;
  ASSERT_TRUE(load_module(CORVELAIN_GAU, first, error)) << error;
  ASSERT_TRUE(load_module(CORVELAIN_GAU, second, error)) << error;
  EXPECT_NE(first.handle, second.handle);
  EXPECT_EQ(gauge_names(first), gauge_names(second));
  unload_module(first);
  EXPECT_EQ(gauge_names(second).size(), 60u);
  unload_module(second);
  ASSERT_TRUE(load_module(CORVELAIN_GAU, first, error)) << error;
  EXPECT_EQ(gauge_names(first).size(), 60u);
  unload_module(first);
}

struct RefusalCase {
  const char* name;
  std::string path;
  const char* says;
};

class Refusals : public testing::TestWithParam<RefusalCase> {};

// Each refusal leaves the handle null, and the message contains "cannot load module PATH: "
// followed somewhere by the expected reason.
TEST_P(Refusals, NameTheModuleAndWhy) {
  LoadedModule module;
  std::string error;
  EXPECT_FALSE(load_module(GetParam().path, module, error));
  EXPECT_EQ(module.handle, nullptr);
  EXPECT_NE(error.find("cannot load module " + GetParam().path + ": "),
            std::string::npos)
      << error;
  EXPECT_NE(error.find(GetParam().says), std::string::npos) << error;
}

// The foreign import case names the refused import as DLL!function.
const RefusalCase kRefusals[] = {
    {.name = "missing",
     .path = "/nonexistent/Absent.gau",
     .says = "No such file or directory"},
    {.name = "folder", .path = FIXTURES, .says = ": is a folder"},
    {.name = "not_a_module",
     .path = SOURCE_DIR "/CMakeLists.txt",
     .says = "not a PE module"},
    {.name = "foreign_import",
     .path = FIXTURES "/Imports_BitBlt.gau",
     .says = "it imports what this host does not provide: GDI32.dll!BitBlt"},
};

INSTANTIATE_TEST_SUITE_P(Loader, Refusals, testing::ValuesIn(kRefusals),
                         [](const auto& info) { return info.param.name; });

}  // namespace
