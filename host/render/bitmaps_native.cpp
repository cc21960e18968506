// The native build's module has no resources: its bitmaps are the generated
// artwork files. A module loaded from a shared library finds its own bitmaps
// as <id>.bmp beside its file first, so that another maker's module built
// natively draws its own pictures.
#include <filesystem>

#include "host/render/bitmaps.h"

#ifndef CORVELAIN_ARTWORK_DIR
#define CORVELAIN_ARTWORK_DIR "generated/artwork"
#endif

namespace {

class BesideThenArtwork : public BitmapSource {
 public:
  explicit BesideThenArtwork(std::string beside)
      : beside_(std::move(beside)), artwork_(CORVELAIN_ARTWORK_DIR) {}

 protected:
  bool load(int32_t id, Image& image, std::string& why) override {
    std::string not_beside;
    const Image* found = beside_.find(id, not_beside);
    if (found == nullptr) found = artwork_.find(id, why);
    if (found == nullptr) return false;
    image = *found;
    return true;
  }

 private:
  FolderBitmaps beside_;
  FolderBitmaps artwork_;
};

}  // namespace

std::unique_ptr<BitmapSource> module_bitmaps(const LoadedModule& module) {
  if (module.file.empty())
    return std::make_unique<FolderBitmaps>(CORVELAIN_ARTWORK_DIR);
  const std::filesystem::path folder =
      std::filesystem::path(module.file).parent_path();
  return std::make_unique<BesideThenArtwork>(folder.empty() ? std::string(".")
                                                            : folder.string());
}
