/*
 * Turns a module and a panel configuration into a host and a renderer, or the reason it cannot.
 * The other modules are loaded first, because Host::create is handed others.loaded, and their
 * notes join the panel's when with_notes is set. The module's bitmaps size the windows and then
 * pass to the renderer; when host creation fails its reason is returned and the bitmaps go with
 * the function's scope.
 */
#include "host/script/build_panel.h"

#include <utility>

#include "host/render/bitmaps.h"

std::variant<BuiltPanel, std::string> build_panel(
    const LoadedModule& module, PanelConfig panel,
    const std::vector<std::string>& gauge_folders, OtherModules& others,
    BuildPanelOptions options) {
  load_other_modules(panel, module.name, gauge_folders, others,
                     options.module_copies);
  if (options.with_notes)
    panel.notes.insert(panel.notes.end(), others.notes.begin(),
                       others.notes.end());
  std::unique_ptr<BitmapSource> bitmaps = module_bitmaps(module);
  // The bitmaps are read here, before the pointer is moved into the renderer, and the resized
  // panel is then moved into the host.
  resolve_panel_window_sizes(panel, module, *bitmaps);
  auto created = Host::create(module, std::move(panel), options.first_frame,
                              others.loaded);
  if (auto* why = std::get_if<std::string>(&created)) return *why;
  BuiltPanel built;
  built.host = std::move(std::get<std::unique_ptr<Host>>(created));
  built.renderer = std::make_unique<WindowRenderer>(std::move(bitmaps));
  return built;
}
