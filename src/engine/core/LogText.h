#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace engine {

// Outside text for a log line: control characters escaped ("\n", "\x1b"), cut after `limit`
// bytes on a character boundary, followed by how many bytes were cut ("... (99800 more bytes)").
// Log() passes every line through it with kMaxLogLine, so no outside text (a link, a server's
// answer, a file name) can forge lines or flood the log; callers bound a single field tighter.
std::string LogText(std::string_view outside, size_t limit = 200);
inline constexpr size_t kMaxLogLine = 2048;

}  // namespace engine
