// What the framework tests ask of JUCE, answered by either copy of it in one process. FrameworkSides.cpp is
// compiled twice: against the project's JUCE tree (namespace patched) and against JUCE 8.0.6's own modules
// with the series taken off, whose namespace is renamed there (namespace stock). A speed-up is proven by
// asking both the same thing and comparing the bytes. Nothing of either framework crosses this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lexiphon::sides
{
enum class Format
{
    singleChannel,
    rgb,
    argb
};

// Pixels as the framework stores them (premultiplied, in its own order), rows packed without padding.
struct Bitmap
{
    Format format = Format::argb;
    int width = 0, height = 0;
    std::vector<std::uint8_t> bytes;

    int bytesPerPixel() const { return format == Format::singleChannel ? 1 : format == Format::rgb ? 3 : 4; }
};

struct IntRect
{
    int x = 0, y = 0, width = 0, height = 0;
};

struct Rect
{
    float x = 0, y = 0, width = 0, height = 0;
};

struct Transform
{
    float mat00 = 1, mat01 = 0, mat02 = 0, mat10 = 0, mat11 = 1, mat12 = 0;
};

// A path as the framework writes it to a stream, which reads back to the same floats.
struct PathData
{
    std::vector<std::uint8_t> bytes;
};

struct Stroke
{
    enum class Joint
    {
        mitered,
        curved,
        beveled
    };
    enum class End
    {
        butt,
        square,
        rounded
    };

    float thickness = 1.0f;
    Joint joint = Joint::mitered;
    End end = End::butt;
};

enum class Quality
{
    low,
    medium,
    high
};

// One call on a Graphics, with what it needs; Drawing below builds them.
struct Operation
{
    enum class Kind
    {
        reduceClipRegion,
        clipToPath,
        addTransform,
        setColour,
        setLinearGradient,
        setImageResamplingQuality,
        fillRect,
        fillRectReplacing,
        fillRoundedRectangle,
        drawRoundedRectangle,
        strokePath,
        drawImageTransformed,
    };

    Kind kind = Kind::fillRect;
    IntRect area{};
    Rect shape{};
    float corner = 0, thickness = 0;
    std::uint32_t colour = 0, colour2 = 0;
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    Transform transform{};
    PathData path{};
    Stroke stroke{};
    Quality quality = Quality::medium;
    Bitmap image{};
    bool flag = false;
};

class Drawing
{
public:
    using Kind = Operation::Kind;

    Drawing& reduceClipRegion (IntRect r)
    {
        add (Kind::reduceClipRegion).area = r;
        return *this;
    }
    Drawing& clipToPath (PathData p, Transform t = {})
    {
        auto& op = add (Kind::clipToPath);
        op.path = std::move (p);
        op.transform = t;
        return *this;
    }
    Drawing& addTransform (Transform t)
    {
        add (Kind::addTransform).transform = t;
        return *this;
    }
    Drawing& setColour (std::uint32_t argb)
    {
        add (Kind::setColour).colour = argb;
        return *this;
    }
    Drawing& setLinearGradient (std::uint32_t colour1, float x1, float y1, std::uint32_t colour2, float x2, float y2)
    {
        auto& op = add (Kind::setLinearGradient);
        op.colour = colour1;
        op.x1 = x1;
        op.y1 = y1;
        op.colour2 = colour2;
        op.x2 = x2;
        op.y2 = y2;
        return *this;
    }
    Drawing& setImageResamplingQuality (Quality q)
    {
        add (Kind::setImageResamplingQuality).quality = q;
        return *this;
    }
    Drawing& fillRect (IntRect r)
    {
        add (Kind::fillRect).area = r;
        return *this;
    }
    // Straight to the renderer: replacing what lies below instead of blending with it.
    Drawing& fillRectReplacing (IntRect r)
    {
        add (Kind::fillRectReplacing).area = r;
        return *this;
    }
    Drawing& fillRoundedRectangle (Rect r, float corner)
    {
        auto& op = add (Kind::fillRoundedRectangle);
        op.shape = r;
        op.corner = corner;
        return *this;
    }
    Drawing& drawRoundedRectangle (Rect r, float corner, float thickness)
    {
        auto& op = add (Kind::drawRoundedRectangle);
        op.shape = r;
        op.corner = corner;
        op.thickness = thickness;
        return *this;
    }
    Drawing& strokePath (PathData p, Stroke s, Transform t = {})
    {
        auto& op = add (Kind::strokePath);
        op.path = std::move (p);
        op.stroke = s;
        op.transform = t;
        return *this;
    }
    Drawing& drawImageTransformed (Bitmap image, Transform t, bool fillAlphaChannelWithCurrentBrush)
    {
        auto& op = add (Kind::drawImageTransformed);
        op.image = std::move (image);
        op.transform = t;
        op.flag = fillAlphaChannelWithCurrentBrush;
        return *this;
    }

    std::vector<Operation> operations;

private:
    Operation& add (Kind kind)
    {
        operations.emplace_back();
        operations.back().kind = kind;
        return operations.back();
    }
};

struct Span
{
    int x, width;
};
} // namespace lexiphon::sides

#define LEXIPHON_DECLARE_FRAMEWORK_SIDE(side)                                                                          \
    namespace lexiphon::sides::side                                                                                    \
    {                                                                                                                  \
        /* The drawing's operations on a software Graphics over a copy of the canvas, and what they leave there. */    \
        Bitmap draw (const Bitmap& canvas, const Drawing& drawing);                                                    \
                                                                                                                       \
        /* A single-channel box blur into a result of the input's size and format, made once and blurred again by */   \
        /* each call: the input is copied into it first, as the framework does. */                                     \
        class BoxBlur                                                                                                  \
        {                                                                                                              \
        public:                                                                                                        \
            explicit BoxBlur (const Bitmap& input);                                                                    \
            ~BoxBlur();                                                                                                \
            void blur (int radius);                                                                                    \
            Bitmap result() const;                                                                                     \
                                                                                                                       \
        private:                                                                                                       \
            struct Impl;                                                                                               \
            std::unique_ptr<Impl> impl;                                                                                \
        };                                                                                                             \
                                                                                                                       \
        /* A single-channel image sampled under a transform by the renderer's own filler, one span at a time into */   \
        /* a cleared line of the destination: every span of every row, in that order, one byte a pixel. */             \
        std::vector<std::uint8_t> transformedAlphaSpans (const Bitmap& source, Transform transform, Quality quality,   \
            int destWidth, int destHeight, const std::vector<Span>& spans);                                            \
                                                                                                                       \
        /* A double as var::toString and as an XML attribute write it. */                                              \
        std::string doubleAsVarText (double value);                                                                    \
        std::string doubleAsAttribute (double value);                                                                  \
    }

LEXIPHON_DECLARE_FRAMEWORK_SIDE (patched)
LEXIPHON_DECLARE_FRAMEWORK_SIDE (stock)

// The tests' own conversions, on the side their JUCE is (patched): they never meet the stock headers.
#if !defined(LEXIPHON_FRAMEWORK_SIDE) && defined(JUCE_GRAPHICS_H_INCLUDED)
namespace lexiphon::sides
{
inline Format formatOf (const juce::Image& image)
{
    return image.getFormat() == juce::Image::SingleChannel ? Format::singleChannel
           : image.getFormat() == juce::Image::RGB         ? Format::rgb
                                                           : Format::argb;
}

inline Bitmap toBitmap (const juce::Image& image)
{
    Bitmap bitmap{formatOf (image), image.getWidth(), image.getHeight(), {}};
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    const auto rowBytes = static_cast<std::size_t> (bitmap.width * bitmap.bytesPerPixel());
    bitmap.bytes.reserve (rowBytes * static_cast<std::size_t> (bitmap.height));
    for (int y = 0; y < bitmap.height; ++y)
        bitmap.bytes.insert (bitmap.bytes.end(), pixels.getLinePointer (y), pixels.getLinePointer (y) + rowBytes);
    return bitmap;
}

inline PathData toPathData (const juce::Path& path)
{
    juce::MemoryOutputStream out;
    path.writePathToStream (out);
    const auto* begin = static_cast<const std::uint8_t*> (out.getData());
    return {std::vector<std::uint8_t> (begin, begin + out.getDataSize())};
}

inline Transform toTransform (const juce::AffineTransform& t)
{
    return {t.mat00, t.mat01, t.mat02, t.mat10, t.mat11, t.mat12};
}

inline Quality toQuality (juce::Graphics::ResamplingQuality quality)
{
    return quality == juce::Graphics::lowResamplingQuality      ? Quality::low
           : quality == juce::Graphics::mediumResamplingQuality ? Quality::medium
                                                                : Quality::high;
}

// Where two bitmaps first differ, for a failure message; none when they are the same.
inline std::string firstDifference (const Bitmap& actual, const Bitmap& expected)
{
    if (actual.format != expected.format || actual.width != expected.width || actual.height != expected.height)
        return "different size or format";
    const auto rowBytes = static_cast<std::size_t> (expected.width * expected.bytesPerPixel());
    for (std::size_t i = 0; i < expected.bytes.size(); ++i)
        if (actual.bytes[i] != expected.bytes[i])
            return "first difference at byte " + std::to_string (i % rowBytes) + " of line " +
                   std::to_string (i / rowBytes) + ": " + std::to_string (actual.bytes[i]) + " instead of " +
                   std::to_string (expected.bytes[i]);
    return {};
}
} // namespace lexiphon::sides
#endif
