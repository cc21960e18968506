// Reads a 32-bit gauge module file as bytes, never loading or running it:
// the PE file as host/pe reads it for a listing (headers, sections, exports,
// resources, each bitmap and recording described), then the records reached
// from `Linkage` by following pointers through the sections with host/pe's
// reader. Every read is checked against the file; the first thing that
// cannot be read stops the reading with an error naming it and where it
// lies.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "host/files/read_file.h"
#include "host/module_file/model.h"
#include "host/pe/pe_format.h"
#include "host/pe/pe_reader.h"

using InspectResult = std::variant<InspectedModule, InspectError>;

InspectResult read_module(std::span<const uint8_t> file,
                          const std::string& file_name);
