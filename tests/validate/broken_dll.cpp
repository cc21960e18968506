// A module copy for the Windows build whose gauges leave sound objects
// behind at kill, one a device and one a buffer: the validator must name
// each from the counts of the real DirectSound objects it hands the module.
#include "tests/fixture_module.h"
#include "tests/validate/broken_gauges.h"

extern "C" {

constinit ImportTableRecord ImportTable = fixture_import_table();

constinit LinkageRecord Linkage =
    fixture_linkage(no_module_routine, &leaky_sound_gauge, &leaky_buffer_gauge);
}
