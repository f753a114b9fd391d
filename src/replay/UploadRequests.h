#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace vg {

// The replay service's request descriptions ("upload", "onError", "onUploaded") come from outside:
// before one reaches the HTTP layer it must name an https address (http only on this machine's
// loopback, where the tests' content server runs), GET or POST, no header that the HTTP layer
// sets itself (nor one that could split a header line), and a time-out within the HTTP layer's
// own (1 to 20 seconds). The answer is what is wrong, or nothing for a description that may go.
std::string CheckUploadRequest(const nlohmann::json& description);

}  // namespace vg
