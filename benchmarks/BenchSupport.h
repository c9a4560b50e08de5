#pragma once

// Names shared between the benchmarks and the summary printed after the run.
namespace bench
{
inline constexpr const char* engineLexiphon = "Lexiphon";
inline constexpr const char* engineStock = "StockSampler";
inline constexpr const char* engineIdeal = "IdealMix";

// Seconds of CPU per output sample frame; the summary shows it in nanoseconds.
inline constexpr const char* perSampleCounter = "per_sample";
inline constexpr const char* perVoiceSampleCounter = "per_voice_sample";

// Minor page faults (fresh pages from the kernel) per paint.
inline constexpr const char* minorFaultsCounter = "minor_faults";
} // namespace bench
