#pragma once

namespace pelmora::bench {

inline constexpr const char *TextStreamBenchmark = "rtf/text: text of 15 MB streamed";

// unrtf's time to turn the same 15 MB into text, a process from start to
// end; -1 when unrtf is not installed (or fails).
double unrtfMilliseconds();

} // namespace pelmora::bench
