// A panel file's configuration and a loaded module made into a running
// panel: the other modules it names loaded, its windows sized, the host
// created and a renderer for its windows. Runs, their edits and the live
// panel (its edits and reloads) all build through here.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "host/core/host.h"
#include "host/loader/other_modules.h"
#include "host/panel_file/panel_config.h"
#include "host/render/render.h"

struct BuiltPanel {
  std::unique_ptr<Host> host;
  std::unique_ptr<WindowRenderer> renderer;
};

struct BuildPanelOptions {
  int64_t first_frame = 0;
  // Each other module as load_module_copy loads it, leaving its file free
  // to be rebuilt.
  bool module_copies = false;
  // A note in the panel for each other module that cannot be used.
  bool with_notes = true;
};

// The running panel of `panel` on `module`, or the reason there is none.
// `others` keeps the other modules loaded and must outlive the panel.
std::variant<BuiltPanel, std::string> build_panel(
    const LoadedModule& module, PanelConfig panel,
    const std::vector<std::string>& gauge_folders, OtherModules& others,
    BuildPanelOptions options);
