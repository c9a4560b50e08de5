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
} // namespace bench
