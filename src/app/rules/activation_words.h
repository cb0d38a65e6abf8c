#pragma once
// What the status line says after activating or deactivating fonts.

#include <cstddef>
#include <string>
#include <vector>

#include "activation.h"

namespace quirelle::rules {

// "Activated 12 families (31 files)", "Deactivated 1 family (1 file)"; a refusal follows as
// "could not activate: <file> — <reason>" (the first one, with how many more); nothing
// changed and nothing refused: "Already active" / "Already inactive".
std::string activation_status(bool activate, std::size_t families, std::size_t files,
                              const std::vector<activation::Refusal>& refused);

// A change that could not be written at all.
std::string activation_failure(bool activate, const std::string& reason);

}  // namespace quirelle::rules
