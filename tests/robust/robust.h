// Helpers of the robustness tests that run the built viewer: the fault library and the figures it writes.
#pragma once

#include <string>
#include <vector>

#include "client.h"
#include "e2e.h"

namespace robust {

// Whether this build has AddressSanitizer, where an address-space limit cannot be used.
bool sanitized();

// Whether the viewer runs under a user-mode emulator (qemu-user for the device build), which
// accepts an address-space limit but enforces none.
bool emulated();

// The options of with_faults with the heap budget library preloaded as well.
harness::run_options with_heap_limit(const e2e::data_folder &data, const std::string &script,
                                     const std::vector<std::string> &env);

// Options that preload the fault library after the harness, with its variables added.
harness::run_options with_faults(const e2e::data_folder &data, const std::string &script,
                                 const std::vector<std::string> &fault_env);

// A field "NAME value" that the fault library wrote at exit, in kB; -1 when there is none.
long peak_field(const std::string &path, const std::string &name);

// Lines of out equal to line.
int count_lines(const harness::run_result &r, const std::string &line);

}  // namespace robust
