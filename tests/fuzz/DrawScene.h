// The drawing fuzzer's scene, as both of its players see it. DrawScene.cpp is compiled twice: into the
// fuzzer against the project's JUCE tree (namespace patched), and into LexiphonDrawSceneStock against JUCE 8.0.6's
// own modules, whose namespace is renamed there (namespace stock). Nothing of either framework shows here,
// so the fuzzer can hold both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace lexiphon::drawfuzz
{
// The canvas as it stands: a pixel's bytes as the framework stores them, in its own order.
struct Pixels
{
    const uint8_t* data = nullptr;
    int width = 0, height = 0, pixelStride = 0, lineStride = 0, bytesPerPixel = 0;
};

// Who drew an operation. Values past the stock renderer's integer range, as far as JUCE's own code (which the
// patched renderer runs too) stays defined, are drawn by the patched renderer alone, under the sanitizers but
// not compared, and its canvas is then put back as it was. Values no code of JUCE's is defined for (not a
// number, infinite, past int) are read and drawn by neither.
enum class DrawnBy
{
    nobody, // a change of state, or nothing to draw
    both,
    patchedAlone
};

// One operation as a side decoded it: both sides must decode the same list.
struct Operation
{
    const char* name = nullptr; // nullptr once the scene is over
    DrawnBy drawnBy = DrawnBy::nobody;
    bool changesPixels = false; // whether the canvas can differ afterwards, so it is worth comparing
    uint64_t digest = 0;        // of the values decoded: its shapes, transforms, colours and images
};
} // namespace lexiphon::drawfuzz

#define LEXIPHON_DECLARE_DRAW_SIDE(side)                                                                               \
    namespace lexiphon::drawfuzz::side                                                                                 \
    {                                                                                                                  \
        /* Once per process: what the framework needs before it draws. */                                              \
        void initialise();                                                                                             \
                                                                                                                       \
        /* Decodes the bytes one operation at a time and draws each onto a canvas. */                                  \
        class Scene                                                                                                    \
        {                                                                                                              \
        public:                                                                                                        \
            Scene (const uint8_t* data, size_t size);                                                                  \
            ~Scene();                                                                                                  \
            /* Decodes and draws the next operation; a null name once the scene is over. */                            \
            Operation step();                                                                                          \
            /* Closes open layers and saved states, which may draw too. */                                             \
            void finish();                                                                                             \
            Pixels pixels();                                                                                           \
                                                                                                                       \
        private:                                                                                                       \
            struct Impl;                                                                                               \
            std::unique_ptr<Impl> impl;                                                                                \
        };                                                                                                             \
    }

LEXIPHON_DECLARE_DRAW_SIDE (patched)
LEXIPHON_DECLARE_DRAW_SIDE (stock)
