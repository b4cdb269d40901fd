#pragma once
// Marks a function as an export of a deliverable library: C linkage, C calling
// convention, visible. Everything else in a library stays hidden.
#define KL_EXPORT extern "C" __attribute__((visibility("default")))
