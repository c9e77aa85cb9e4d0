// What other platform areas need of the resource reader: registering the program's compiled
// resources as its module, raw resource bytes, and accelerator tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/api/user.h"

// The program's compiled .res, embedded by the build (qv_resources).
extern "C" const unsigned char qv_resource_data[];
extern "C" const size_t qv_resource_size;

namespace qv::res {

// Reads a compiled .res image (kept by reference, not copied) and makes it a module; the
// first module registered is the program's own (GetModuleHandleW(nullptr)).
HINSTANCE RegisterModule(const uint8_t* data, size_t size);

// The bytes of a resource of that type and name (integer ids as MAKEINTRESOURCEW), language
// 1033 preferred; empty when there is none.
std::span<const uint8_t> Find(HINSTANCE module, LPCWSTR type, LPCWSTR name);

// The entries of an accelerator table made by LoadAcceleratorsW, or nullptr.
const std::vector<ACCEL>* AcceleratorEntries(HACCEL table);

// Back to the start state between in-process runs (no module registered).
void ResetState();

}  // namespace qv::res
