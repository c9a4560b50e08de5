// A scene decoded from the fuzzer's bytes and drawn with whichever JUCE this file is compiled against
// (LEXIPHON_DRAW_SIDE names the side). Both copies read the same bytes the same way, so they draw the same
// scene: a canvas of any pixel format, clips, transforms, layers and the fills, strokes, images, shadows and
// blurs that the project's patches to the renderer change. An operation whose values would take the stock
// renderer past its own integer arithmetic (huge reaches under huge transforms) is drawn by the patched
// renderer alone, so that the patches' own guards run under the sanitizers, and not compared. Values that
// JUCE's own code, in both renderers, is not defined for (not a number, infinite) are read, not drawn.
//
// The sizes are held small, for speed, but above every size the patches branch on:
// - box-blur-by-lines blurs 8 rows at a time and strips of 64 columns, and copies runs of equal rows and
//   columns: an image of a few hundred pixels a side has several of each;
// - transformed-alpha-by-rows takes spans of 16 pixels and more, and images one and two pixels wide apart.

#include <juce_graphics/juce_graphics.h>

#include "DrawScene.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#ifndef LEXIPHON_DRAW_SIDE
#error "LEXIPHON_DRAW_SIDE names the side this copy draws for"
#endif

namespace lexiphon::drawfuzz::LEXIPHON_DRAW_SIDE
{
namespace
{
    // The patched side alone builds what the stock framework cannot.
#if LEXIPHON_DRAW_PATCHED
    constexpr bool onPatchedSide = true;
#else
    constexpr bool onPatchedSide = false;
#endif

    // How far an operation's area reaches before the transform, after it, and how far the transform scales.
    struct Limits
    {
        float user, device, scale;
    };

    // Where the stock renderer's arithmetic holds, so that both sides draw and are compared: it keeps some
    // edges in 24.8 fixed point in an int, so a few million pixels from the origin, or a scale that takes
    // a pixel there, is its limit.
    constexpr Limits comparedLimits{1.0e6f, 2.0e6f, 1.0e5f};
    // Past that the patched renderer draws alone, as far as JUCE's own code, which it runs too, stays
    // defined: an edge table steps along each edge by its slope, counted in an int, and an edge a 256th of a
    // pixel high can run 8 million pixels across before that overflows.
    constexpr Limits aloneLimits{1.0e9f, 4.0e6f, 1.0e9f};
    // An image through a scale without rotation or shear becomes an edge table of upright and level edges
    // only, with no slope to count, and is sampled back through the inverse: its reach is bounded by the
    // 64 bits of the table's 24.8 fixed point alone.
    constexpr Limits aloneImageLimits{1.0e9f, 1.0e15f, 1.0e15f};
    // A gradient's table has three entries a pixel of its length, counted in an int.
    constexpr Limits aloneGradientLimits{1.0e8f, 1.0e8f, 1.0e5f};
    // A list of rectangles becomes an edge table as tall as the list, not the clip: the framework's own
    // cost, which only the list's reach bounds, so it is never drawn past it.
    constexpr Limits listLimits{1.0e6f, 8192.0f, 1.0e5f};
    constexpr Limits nowhere{0.0f, 0.0f, 0.0f};
    // The sanitizer pools blocks of up to 128 KB with their red zones; a larger one is mapped afresh, and faulted
    // in, every time (the kernel's page faults were a fifth of the fuzzer's time). Canvases, images and masks stay
    // below it.
    constexpr int largestBlock = (1 << 17) - 4096;
    // An edge table is as tall as the canvas at most, and the stock renderer maps every one past the pooled sizes
    // afresh. 128 rows: within the pooled sizes up to 120 edges a line. Up to twice as wide, for the blur's
    // 64-column strips. The area: an ARGB canvas near two 64 KB blocks.
    constexpr int largestCanvasWidth = 256, largestCanvasHeight = 128;
    constexpr int largestCanvasPixels = largestBlock / 4;
    // Images past 256 x 256 and past several 64-column strips of the blur.
    constexpr int largestImageSide = 320;
    // A tiled image is read through a modulo, whatever its size.
    constexpr int largestTileSide = 128;
    // Masks up to the pooled size.
    constexpr long long largestShadowMask = largestBlock;
    constexpr int largestShadowRadius = 20;
    constexpr int largestBlurRadius = 24;

    // The work a scene may do, in pixels visited: a fill visits the pixels it covers, a blur each pixel four
    // times per unit of radius. An operation that alone would take more is read but not drawn, so a scene
    // stays a few milliseconds even under the sanitizers.
    constexpr long long workPerScene = 1LL << 20;
    constexpr long long workPerOperation = 64;
    // Room for saved states and layers nested around several draws; three times as many made the fuzzer 1.7 times
    // slower, measured.
    constexpr int mostOperations = 16;

    class Reader
    {
    public:
        Reader (const uint8_t* d, size_t n)
            : data (d)
            , size (n)
        {
        }

        bool atEnd() const { return pos >= size; }
        uint8_t byte() { return pos < size ? data[pos++] : 0; }
        int u16()
        {
            const int hi = byte();
            return (hi << 8) | byte();
        }
        int s16() { return (int) (int16_t) (uint16_t) u16(); }
        bool flag() { return (byte() & 1) != 0; }
        int below (int n) { return byte() % n; }
        float unit() { return (float) byte() / 255.0f; }

        uint32_t u32()
        {
            uint32_t v = 0;
            for (int i = 0; i < 4; ++i)
                v = (v << 8) | (uint32_t) byte();
            return v;
        }

        // Whole, half and fractional pixels around a canvas of the given extent, with tiny and huge values,
        // and raw ones, which may be infinite or not a number.
        float coordinate (int extent)
        {
            const auto kind = byte() % 8;
            float v = 0.0f;
            switch (kind)
            {
            case 0:
                v = (float) (u16() % (2 * extent + 2) - extent / 2);
                break;
            case 1:
                v = (float) s16() / 64.0f;
                break;
            case 2:
                v = (float) s16() / 4.0f;
                break;
            case 3:
                v = (float) (byte() - 128);
                break;
            case 4:
                v = 0.5f * (float) (u16() % (4 * extent + 4)) - (float) extent / 2;
                break;
            case 5:
                v = (float) s16() * 1.0e-6f;
                break;
            case 6:
                v = (float) s16() * 30.0f;
                break;
            default:
            {
                const auto bits = u32();
                std::memcpy (&v, &bits, sizeof v);
                break;
            }
            }
            return v;
        }

        float length (int extent) { return std::abs (coordinate (extent)); }

        // A coordinate as a whole pixel; the out-of-range ones stay out of range, but no int overflows when a
        // rectangle's position and size are added, or a list's bounds measured.
        int whole (int extent)
        {
            const auto v = coordinate (extent);
            return v == v ? (int) std::clamp (v, -5.0e8f, 5.0e8f) : 0;
        }

        float scale()
        {
            static constexpr float chosen[] = {
                1.0f, 2.0f, 0.5f, 0.75f, 1.25f, 1.5f, 3.0f, -1.0f, 0.0f, 1.0e-4f, 1.0e4f};
            const auto kind = byte() % 13;
            if (kind < (int) std::size (chosen))
                return chosen[kind];
            return kind == 11 ? (float) s16() / 1024.0f : (float) s16() / 8.0f;
        }

    private:
        const uint8_t* data;
        size_t size, pos = 0;
    };

    // What each side decoded, folded into one number for the two to compare.
    class Digest
    {
    public:
        void add (uint64_t v)
        {
            for (int i = 0; i < 8; ++i)
            {
                value ^= (v >> (8 * i)) & 0xff;
                value *= 0x100000001b3ULL;
            }
        }

        void add (float v)
        {
            uint32_t bits;
            std::memcpy (&bits, &v, sizeof bits);
            add ((uint64_t) bits);
        }

        // Eight bytes a step: an image's pixels are many.
        void addBytes (const uint8_t* bytes, size_t n)
        {
            for (; n >= 8; bytes += 8, n -= 8)
            {
                uint64_t word;
                std::memcpy (&word, bytes, sizeof word);
                value = (value ^ word) * 0x100000001b3ULL;
            }
            for (; n > 0; ++bytes, --n)
                value = (value ^ *bytes) * 0x100000001b3ULL;
        }

        void add (int v) { add ((uint64_t) (uint32_t) v); }
        void add (bool v) { add ((uint64_t) v); }
        void add (juce::Colour c) { add ((uint64_t) c.getARGB()); }
        void add (juce::Point<float> p)
        {
            add (p.x);
            add (p.y);
        }
        void add (juce::Rectangle<float> r)
        {
            add (r.getX());
            add (r.getY());
            add (r.getWidth());
            add (r.getHeight());
        }
        void add (juce::Rectangle<int> r)
        {
            add (r.getX());
            add (r.getY());
            add (r.getWidth());
            add (r.getHeight());
        }

        void add (const juce::AffineTransform& t)
        {
            for (auto v : {t.mat00, t.mat01, t.mat02, t.mat10, t.mat11, t.mat12})
                add (v);
        }

        void add (const juce::Path& path)
        {
            add (path.isUsingNonZeroWinding());
            for (juce::Path::Iterator i (path); i.next();)
            {
                add ((int) i.elementType);
                for (auto v : {i.x1, i.y1, i.x2, i.y2, i.x3, i.y3})
                    add (v);
            }
        }

        void add (const juce::ColourGradient& gradient)
        {
            add (gradient.point1);
            add (gradient.point2);
            add (gradient.isRadial);
            for (int i = 0; i < gradient.getNumColours(); ++i)
            {
                add ((float) gradient.getColourPosition (i));
                add (gradient.getColour (i));
            }
        }

        void add (const juce::PathStrokeType& stroke)
        {
            add (stroke.getStrokeThickness());
            add ((int) stroke.getJointStyle());
            add ((int) stroke.getEndStyle());
        }

        void add (const juce::Image& image)
        {
            add ((int) image.getFormat());
            add (image.getBounds());
            const juce::Image::BitmapData bits (image, juce::Image::BitmapData::readOnly);
            add (bits.lineStride);
            for (int y = 0; y < bits.height; ++y)
                addBytes (bits.getLinePointer (y), (size_t) (bits.width * bits.pixelStride));
        }

        uint64_t value = 0xcbf29ce484222325ULL;
    };

    juce::Colour readColour (Reader& in)
    {
        const auto a = in.byte();
        // Half the colours opaque: the renderer takes other paths for them.
        const auto alpha = (uint8_t) ((a & 0x80) != 0 ? 255 : (a << 1));
        const auto r = in.byte(), g = in.byte(), b = in.byte();
        return juce::Colour (r, g, b, alpha);
    }

    juce::Image::PixelFormat readFormat (Reader& in)
    {
        static constexpr juce::Image::PixelFormat formats[] = {
            juce::Image::ARGB, juce::Image::RGB, juce::Image::SingleChannel};
        return formats[in.below (3)];
    }

    int readSide (Reader& in, int largest)
    {
        const auto kind = in.byte();
        if (kind < 160)
            return 1 + kind % 48;
        if (kind < 240)
            return 1 + in.u16() % std::min (largest, 400);
        return 1 + in.u16() % largest;
    }

    // Inline, where std::min is a call that the coverage instrumentation reaches all the same.
    __attribute__ ((always_inline)) inline uint8_t atMost (uint8_t limit, uint32_t v)
    {
        const auto byte = (uint8_t) v;
        return byte < limit ? byte : limit;
    }

// The search learns nothing from the noise generator's branches, and traced they were a quarter of each
// scene's time; its writes stay within the lines it is handed, so the sanitizer's checks of them are left
// out too. (Only clang's fuzzing build traces them.)
#if defined(__clang__)
#define LEXIPHON_UNTRACED __attribute__ ((no_sanitize ("coverage", "address")))
#else
#define LEXIPHON_UNTRACED
#endif

    // Pixels from a small generator, valid as the framework stores them (colour never above alpha).
    LEXIPHON_UNTRACED void fillWithNoise (juce::Image& image, uint32_t seed, int flatness)
    {
        juce::Image::BitmapData bits (image, juce::Image::BitmapData::writeOnly);
        const auto format = image.getFormat();
        uint32_t state = seed | 1u;
        // Under the same attributes as its caller, so that it is inlined there.
        auto next = [&state]() LEXIPHON_UNTRACED
        {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            return state;
        };
        // A flat run of rows and columns, as a shape's mask has along its sides.
        const auto runMask = flatness == 0 ? 0u : (1u << std::min (flatness, 6)) - 1;
        uint32_t value = next();
        for (int y = 0; y < bits.height; ++y)
        {
            auto* p = bits.getLinePointer (y);
            for (int x = 0; x < bits.width; ++x, p += bits.pixelStride)
            {
                if (runMask == 0 || (next() & runMask) == 0)
                    value = next();
                const auto a = (uint8_t) (value >> 24);
                if (format == juce::Image::SingleChannel)
                    p[0] = a;
                else if (format == juce::Image::RGB)
                    reinterpret_cast<juce::PixelRGB*> (p)->setARGB (
                        255, (uint8_t) (value >> 16), (uint8_t) (value >> 8), (uint8_t) value);
                else
                    reinterpret_cast<juce::PixelARGB*> (p)->setARGB (
                        a, atMost (a, value >> 16), atMost (a, value >> 8), atMost (a, value));
            }
        }
    }

    juce::Image readImage (Reader& in, int largestSide)
    {
        const auto format = readFormat (in);
        const auto w = readSide (in, largestSide);
        const auto bytesPerPixel = format == juce::Image::SingleChannel ? 1 : 4;
        const auto h = std::min (readSide (in, largestSide), largestBlock / (bytesPerPixel * w));
        juce::Image image (format, w, h, true, juce::SoftwareImageType());
        const auto content = in.byte();
        if (content % 4 != 0)
            fillWithNoise (image, in.u32(), content / 4 % 8);

        // A part of a larger image: its lines are further apart than its width.
        if (content >= 128 && w > 2 && h > 2)
        {
            const auto x = in.below (w / 2), y = in.below (h / 2);
            return image.getClippedImage ({x, y, 1 + in.below (w - x), 1 + in.below (h - y)});
        }
        return image;
    }

    juce::AffineTransform readTransform (Reader& in, int extent)
    {
        using T = juce::AffineTransform;
        switch (in.below (9))
        {
        case 0:
            return {};
        case 1:
            return T::translation (in.coordinate (extent), in.coordinate (extent));
        case 2:
        {
            const auto s = in.scale();
            return T::scale (s);
        }
        case 3:
        {
            const auto sx = in.scale();
            return T::scale (sx, in.scale());
        }
        case 4:
            return T::rotation ((float) in.s16() / 4096.0f);
        case 5:
        {
            const auto sx = in.scale();
            return T::shear (sx, in.scale());
        }
        case 6:
        {
            const auto s = in.scale();
            const auto angle = (float) in.byte() * juce::MathConstants<float>::twoPi / 256.0f;
            const auto x = in.coordinate (extent);
            return T::scale (s).rotated (angle).translated (x, in.coordinate (extent));
        }
        case 7:
        {
            const auto sx = in.scale(), sy = in.scale();
            const auto x = in.coordinate (extent);
            return T::scale (sx, sy).translated (x, in.coordinate (extent));
        }
        default:
        {
            float m[6];
            for (auto& v : m)
                v = in.coordinate (extent);
            return {m[0], m[1], m[2], m[3], m[4], m[5]};
        }
        }
    }

    juce::Rectangle<int> readIntRectangle (Reader& in, int extent)
    {
        const auto x = in.whole (extent), y = in.whole (extent);
        const auto w = std::abs (in.whole (extent)), h = std::abs (in.whole (extent));
        return {x, y, w, h};
    }

    juce::Rectangle<float> readRectangle (Reader& in, int extent)
    {
        const auto x = in.coordinate (extent), y = in.coordinate (extent);
        const auto w = in.length (extent);
        return {x, y, w, in.length (extent)};
    }

    // Whether every edge of the rectangles lies an exact float distance from every other on its axis, so that
    // no edge that a list of them computes from another by adding a difference rounds. The difference's error
    // is Knuth's two-sum, itself exact in float.
    static bool edgesExact (const std::vector<juce::Rectangle<float>>& rectangles)
    {
        std::vector<float> xs, ys;
        for (const auto& r : rectangles)
        {
            xs.insert (xs.end(), {r.getX(), r.getRight()});
            ys.insert (ys.end(), {r.getY(), r.getBottom()});
        }
        for (const auto* edges : {&xs, &ys})
            for (auto a : *edges)
                for (auto b : *edges)
                {
                    const auto d = b - a;
                    const auto part = d - b;
                    if (!std::isfinite (d) || (b - (d - part)) + (-a - part) != 0.0f)
                        return false;
                }
        return true;
    }

    juce::Point<float> readPoint (Reader& in, int extent)
    {
        const auto x = in.coordinate (extent);
        return {x, in.coordinate (extent)};
    }

    // The path, and whether all its values were finite: Path keeps no NaN out of its bounds.
    juce::Path readPath (Reader& in, int extent, bool& finite)
    {
        juce::Path path;
        finite = true;
        auto point = [&]
        {
            const auto p = readPoint (in, extent);
            finite = finite && p.isFinite();
            return p;
        };
        auto rectangle = [&]
        {
            const auto r = readRectangle (in, extent);
            finite = finite && r.isFinite();
            return r;
        };
        auto length = [&]
        {
            const auto v = in.length (extent);
            finite = finite && std::isfinite (v);
            return v;
        };

        const auto pieces = 1 + in.below (12);
        for (int i = 0; i < pieces; ++i)
        {
            switch (in.below (9))
            {
            case 0:
                path.startNewSubPath (point());
                break;
            case 1:
                path.lineTo (point());
                break;
            case 2:
            {
                const auto c = point();
                path.quadraticTo (c, point());
                break;
            }
            case 3:
            {
                const auto c1 = point(), c2 = point();
                path.cubicTo (c1, c2, point());
                break;
            }
            case 4:
                path.closeSubPath();
                break;
            case 5:
                path.addRectangle (rectangle());
                break;
            case 6:
            {
                const auto r = rectangle();
                path.addRoundedRectangle (r, length());
                break;
            }
            case 7:
                path.addEllipse (rectangle());
                break;
            default:
            {
                const auto centre = point();
                const auto points = 2 + in.below (8);
                const auto inner = length();
                path.addStar (centre, points, inner, length(), in.unit());
                break;
            }
            }
        }
        path.setUsingNonZeroWinding (in.flag());
        return path;
    }

    juce::ColourGradient readGradient (Reader& in, int extent)
    {
        const auto c1 = readColour (in);
        const auto p1 = readPoint (in, extent);
        const auto c2 = readColour (in);
        const auto p2 = readPoint (in, extent);
        juce::ColourGradient gradient (c1, p1, c2, p2, in.flag());
        const auto more = in.below (4);
        for (int i = 0; i < more; ++i)
        {
            const auto at = (double) in.unit();
            gradient.addColour (at, readColour (in));
        }
        return gradient;
    }

    juce::PathStrokeType readStroke (Reader& in)
    {
        static constexpr juce::PathStrokeType::JointStyle joints[] = {
            juce::PathStrokeType::mitered, juce::PathStrokeType::curved, juce::PathStrokeType::beveled};
        static constexpr juce::PathStrokeType::EndCapStyle ends[] = {
            juce::PathStrokeType::butt, juce::PathStrokeType::square, juce::PathStrokeType::rounded};
        const auto thicknessKind = in.byte();
        const auto thickness = thicknessKind < 200 ? (float) thicknessKind / 16.0f : (float) in.u16() / 64.0f;
        const auto joint = joints[in.below (3)];
        return {thickness, joint, ends[in.below (3)]};
    }

} // namespace

void initialise()
{
    // The renderer keeps its large blocks for reuse only on the message thread: the fuzzer's thread is it.
    juce::MessageManager::getInstance();
}

struct Scene::Impl
{
    Impl (const uint8_t* data, size_t size)
        : in (data, size)
    {
        const auto format = readFormat (in);
        auto w = readSide (in, largestCanvasWidth), h = readSide (in, largestCanvasHeight);
        h = std::max (1, std::min (h, largestCanvasPixels / w));
        canvas = juce::Image (format, w, h, true, juce::SoftwareImageType());
        const auto background = in.byte();
        if (background % 2 != 0)
            fillWithNoise (canvas, in.u32(), background / 2 % 8);
        extent = std::max (w, h);
        canvasPixels = (long long) w * h;
        g = std::make_unique<juce::Graphics> (canvas);
        levels.push_back ({});
    }

    // In order: an operation's reach is the farthest of its parts'.
    enum class Reach
    {
        compared, // drawn by both
        beyond,   // past the stock renderer's range: drawn by the patched renderer alone
        neither,  // past what JUCE's own code is defined for, which the patched renderer runs too
        skipped   // over the scene's work
    };

    static Reach farthest (Reach a, Reach b) { return std::max (a, b); }

    // Whether an area, widened by a margin and put through a transform and then the context's, stays
    // where the stock renderer's integer and fixed-point arithmetic is defined.
    static bool staysInRange (
        juce::Rectangle<float> area, const juce::AffineTransform& total, float margin, Limits limits)
    {
        // Rectangle's own arithmetic drops a NaN (expanded() takes the larger of it and 0), so it is looked
        // for before.
        for (auto v : {area.getX(), area.getY(), area.getWidth(), area.getHeight(), margin})
            if (!std::isfinite (v))
                return false;
        for (auto v : {total.mat00, total.mat01, total.mat10, total.mat11})
            if (!(std::abs (v) <= limits.scale))
                return false;
        const auto user = area.expanded (margin);
        for (auto v : {user.getX(), user.getY(), user.getRight(), user.getBottom()})
            if (!(std::abs (v) <= limits.user))
                return false;
        const auto device = user.transformedBy (total);
        for (auto v : {device.getX(), device.getY(), device.getRight(), device.getBottom(), total.mat02, total.mat12})
            if (!(std::abs (v) <= limits.device))
                return false;
        return true;
    }

    // Who may draw an area, widened by a margin and put through a transform and then the context's.
    Reach reachOf (juce::Rectangle<float> area, const juce::AffineTransform& t, float margin = 0.0f,
        Limits alone = aloneLimits, Limits compared = comparedLimits) const
    {
        const auto total = t.followedBy (levels.back().transform);
        // The operation's own transform is applied first, on its own (a stroke is built there), so it must keep
        // the area in range too: a context scaled to nothing hides any value it takes.
        const auto inOwnSpace = [&] (Limits limits) {
            return t.isIdentity() || staysInRange (area, t, margin, {limits.user, limits.user, limits.scale});
        };
        if (staysInRange (area, total, margin, compared) && inOwnSpace (compared))
            return Reach::compared;
        return staysInRange (area, total, margin, alone) && inOwnSpace (alone) ? Reach::beyond : Reach::neither;
    }

    // A rounded rectangle's corner is taken into its path as it is, so must be finite too.
    Reach roundedReach (juce::Rectangle<float> r, float corner, float margin = 0.0f) const
    {
        return std::isfinite (corner) ? reachOf (r, {}, margin) : Reach::neither;
    }

    // Who may draw an image through a transform. The renderer samples it by taking each span of the canvas
    // back through the inverse into 24.8 fixed point, in ints: the stock one overflows them where the canvas
    // lies millions of the image's pixels away (a tiny scale), the patched one holds them in range. A
    // whole-pixel translation is blitted from its 24.8 position, also in an int, by both.
    Reach imageReach (const juce::Image& image, const juce::AffineTransform& t) const
    {
        const auto total = t.followedBy (levels.back().transform);
        auto sampled = Reach::compared;
        if (!total.isSingularity())
        {
            const auto back = canvas.getBounds().toFloat().expanded (2.0f);
            if (!staysInRange (back, total.inverted(), 0.0f, comparedLimits))
                sampled = Reach::beyond;
        }
        const auto area = image.getBounds().toFloat();
        if (staysInRange (area, total, 0.0f, comparedLimits))
            return sampled;
        const auto translation = std::abs (total.mat01) < 0.002f && std::abs (total.mat10) < 0.002f &&
                                 std::abs (total.mat00 - 1.0f) < 0.002f && std::abs (total.mat11 - 1.0f) < 0.002f;
        const auto upright = total.mat01 == 0.0f && total.mat10 == 0.0f;
        const auto limits = translation ? comparedLimits : upright ? aloneImageLimits : aloneLimits;
        return staysInRange (area, total, 0.0f, limits) ? Reach::beyond : Reach::neither;
    }

    // An image drawn through its alpha is a clip that fillAll fills.
    Reach drawnImageReach (const juce::Image& image, const juce::AffineTransform& t, bool fillAlpha) const
    {
        return fillAlpha && !userClipInRange() ? Reach::neither : imageReach (image, t);
    }

    // The canvas pixels an area covers once it is put through a transform and the context's: the work of
    // filling it. An area out of range counts as the whole canvas.
    long long covered (juce::Rectangle<float> area, const juce::AffineTransform& t = {}) const
    {
        const auto device = area.transformedBy (t.followedBy (levels.back().transform));
        const auto w = std::min (device.getRight(), (float) canvas.getWidth()) - std::max (device.getX(), 0.0f);
        const auto h = std::min (device.getBottom(), (float) canvas.getHeight()) - std::max (device.getY(), 0.0f);
        if (!(w == w && h == h))
            return canvasPixels;
        return std::min (canvasPixels, (long long) std::max (0.0f, w + 2.0f) * (long long) std::max (0.0f, h + 2.0f));
    }

    // The clip's pixels at most. (Graphics::getClipBounds is in the user's space, which a tiny scale takes
    // past int.)
    long long clipPixels() const { return canvasPixels; }

    // Whether the canvas, taken back into the user's space, stays in range: where Graphics::getClipBounds
    // (which DropShadow asks for) is defined.
    bool userClipInRange() const
    {
        const auto& t = levels.back().transform;
        if (t.isSingularity())
            return false;
        const auto back = canvas.getBounds().toFloat().transformedBy (t.inverted());
        // Those bounds are filled as a rectangle, through the transform again: under a shear or an uneven scale
        // the rectangle around the canvas's outline in the user's space reaches far past the canvas.
        const auto again = back.transformedBy (t);
        for (auto v : {back.getX(), back.getY(), back.getRight(), back.getBottom(), again.getX(), again.getY(),
                 again.getRight(), again.getBottom()})
            if (!(std::abs (v) <= comparedLimits.device))
                return false;
        return true;
    }

    // A linear gradient is drawn by JUCE's own iterator in both renderers: it walks a table of up to three
    // entries a device pixel of its length in 20.12 fixed point, in ints, from where its first point falls,
    // so a short gradient far from the canvas overflows it. Its second point is moved as the iterator moves it
    // under a transform; a radial gradient's arithmetic is in floating point.
    bool gradientInRange (const juce::ColourGradient& gradient, const juce::AffineTransform& total) const
    {
        auto p1 = gradient.point1, p2 = gradient.point2;
        if (!(p1.isFinite() && p2.isFinite()))
            return false;
        const auto length = p1.transformedBy (total).getDistanceFrom (p2.transformedBy (total));
        if (!(length < aloneGradientLimits.device))
            return false;
        if (gradient.isRadial)
            return true;
        if (!total.isIdentity())
        {
            auto p3 = juce::Line<float> (p2, p1).getPointAlongLine (0.0f, 100.0f);
            p1 = p1.transformedBy (total);
            p2 = p2.transformedBy (total);
            p3 = p3.transformedBy (total);
            const juce::Line<float> line (p2, p3);
            p2 = line.getIntersection ({p1, p1 + line.getPointAlongLine (0.0f, 1.0f) - line.getStart()});
        }
        const auto d = (double) p1.getDistanceFrom (p2);
        const auto entries =
            std::clamp (3.0 * (int) length, 1.0, std::max (1.0, 256.0 * (gradient.getNumColours() - 1)));
        const auto reach = std::max (std::abs ((double) p1.x), std::abs ((double) p1.y)) + d + 2.0 * extent;
        return d > 0.0 && entries * 4096.0 * reach / d < 1.0e9;
    }

    Reach within (Reach reach, long long work = 0)
    {
        if (reach == Reach::neither)
            return reach;
        if (work > workLeft)
            return Reach::skipped;
        workLeft -= work;
        return reach;
    }

    static constexpr const char* overBudget = "not drawn: more work than the scene has left";

    // An operation as decoded: what it does, and what it is called.
    struct Decoded
    {
        const char* name;
        Reach reach = Reach::compared;
        bool drawsPixels = true;
        std::function<void()> draw = nullptr;
    };

    Operation step()
    {
        if (in.atEnd() || operationsLeft-- <= 0 || workLeft <= 0)
            return {};

        digest = {};
        workLeft -= workPerOperation;
        auto decoded = decode();

        Operation op;
        op.name = decoded.reach == Reach::skipped && decoded.draw != nullptr ? overBudget : decoded.name;
        digest.add ((int) decoded.reach);
        op.digest = digest.value;
        if (decoded.draw == nullptr || decoded.reach == Reach::skipped || decoded.reach == Reach::neither)
            return op;

        if (decoded.reach == Reach::compared)
        {
            decoded.draw();
            op.drawnBy = DrawnBy::both;
            op.changesPixels = decoded.drawsPixels;
            return op;
        }

        op.drawnBy = DrawnBy::patchedAlone;
#if LEXIPHON_DRAW_PATCHED
        drawAlone (decoded);
#endif
        return op;
    }

    // The patched renderer alone, with the canvas and the context's state as they were afterwards, so that
    // the next operation is compared from where both sides stand. Inside a transparency layer a layer of
    // opacity 0 takes the drawing (it is composited as nothing); elsewhere the canvas's bytes are kept.
    void drawAlone (const Decoded& decoded)
    {
        const bool inLayer = !layers.empty();
        juce::Image before;
        if (inLayer)
        {
            g->beginTransparencyLayer (0.0f);
        }
        else
        {
            before = canvas.createCopy();
            g->saveState();
        }

        decoded.draw();
        // A clip or a fill set out of range, drawn through; fillAll fills the clip's bounds in the user's
        // space, rounded there, which only a translation keeps where the context's own rounding holds.
        if (!decoded.drawsPixels && levels.back().transform.isOnlyTranslation() && userClipInRange())
            g->fillAll();

        if (inLayer)
        {
            g->endTransparencyLayer();
            return;
        }

        g->restoreState();
        const juce::Image::BitmapData from (before, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData to (canvas, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < to.height; ++y)
            std::memcpy (to.getLinePointer (y), from.getLinePointer (y), (size_t) (to.width * to.pixelStride));
    }

    Decoded decode()
    {
        auto& gr = *g;
        const juce::AffineTransform none;
        const auto kind = in.below (30);
        digest.add (kind);
        switch (kind)
        {
        case 0:
            gr.saveState();
            levels.push_back (levels.back());
            return {"saveState"};
        case 1:
            if (levels.size() - layers.size() <= 1)
                return {"restoreState (none saved)"};
            if (!layers.empty() && layers.back() == levels.size())
                return {"restoreState (a layer is open)"};
            gr.restoreState();
            levels.pop_back();
            return {"restoreState"};
        case 2:
        {
            const auto t = readTransform (in, extent);
            digest.add (t);
            // A gradient or tiled image is placed by the transform in force when it fills.
            auto& level = levels.back();
            auto reach = reachOf (juce::Rectangle<float> (1.0f, 1.0f), t);
            if (level.fillArea)
                reach = farthest (reach, reachOf (*level.fillArea, t));
            if (level.gradient && !gradientInRange (*level.gradient, t.followedBy (level.transform)))
                reach = Reach::neither;
            if (level.tile)
                reach = farthest (reach, imageReach (*level.tile, level.tilePlacement.followedBy (t)));
            // Past the range the context's own rounding of the clip to whole units of the user's space, which
            // the next fill goes through, is no longer defined: such a transform is read but not drawn.
            if (reach != Reach::compared)
                return {"addTransform (past the stock range, not drawn)"};
            gr.addTransform (t);
            level.transform = t.followedBy (level.transform);
            return {"addTransform"};
        }
        case 3:
        {
            const auto r = readIntRectangle (in, extent);
            digest.add (r);
            return {"reduceClipRegion (rectangle)", within (reachOf (r.toFloat(), none)), false,
                [this, r] { g->reduceClipRegion (r); }};
        }
        case 4:
        {
            juce::RectangleList<int> list;
            const auto n = 1 + in.below (6);
            for (int i = 0; i < n; ++i)
                list.add (readIntRectangle (in, extent));
            for (auto& r : list)
                digest.add (r);
            const auto reach = reachOf (list.getBounds().toFloat(), none, 0.0f, nowhere, listLimits);
            return {"reduceClipRegion (rectangle list)", within (reach), false,
                [this, list] { g->reduceClipRegion (list); }};
        }
        case 5:
        {
            bool finite;
            const auto path = readPath (in, extent, finite);
            const auto t = readTransform (in, extent);
            digest.add (path);
            digest.add (t);
            const auto reach = finite ? reachOf (path.getBounds(), t) : Reach::neither;
            return {"reduceClipRegion (path)", within (reach, clipPixels()), false,
                [this, path, t] { g->reduceClipRegion (path, t); }};
        }
        case 6:
        {
            const auto image = readImage (in, largestImageSide);
            const auto t = readTransform (in, extent);
            digest.add (image);
            digest.add (t);
            const auto work = image.getWidth() * image.getHeight() + 2 * clipPixels();
            return {"reduceClipRegion (image)", within (imageReach (image, t), work), false,
                [this, image, t] { g->reduceClipRegion (image, t); }};
        }
        case 7:
        {
            const auto r = readIntRectangle (in, extent);
            digest.add (r);
            return {"excludeClipRegion", within (reachOf (r.toFloat(), none)), false,
                [this, r] { g->excludeClipRegion (r); }};
        }
        case 8:
        {
            const auto opacity = in.unit();
            digest.add (opacity);
            gr.setOpacity (opacity);
            return {"setOpacity"};
        }
        case 9:
        {
            const auto colour = readColour (in);
            digest.add (colour);
            gr.setColour (colour);
            levels.back().fillSolid();
            return {"setColour"};
        }
        case 10:
        {
            const auto gradient = readGradient (in, extent);
            digest.add (gradient);
            const auto area = juce::Rectangle<float> (gradient.point1, gradient.point2);
            auto reach = reachOf (area, none, 0.0f, aloneGradientLimits);
            if (!gradientInRange (gradient, levels.back().transform))
                reach = Reach::neither;
            if (reach != Reach::compared)
                return {"setGradientFill", within (reach, clipPixels()), false,
                    [this, gradient] { g->setGradientFill (gradient); }};
            gr.setGradientFill (gradient);
            levels.back().fillArea = area;
            levels.back().gradient = gradient;
            levels.back().tile.reset();
            return {"setGradientFill"};
        }
        case 11:
        {
            const auto image = readImage (in, largestTileSide);
            const auto x = in.whole (extent), y = in.whole (extent);
            const auto opacity = in.unit();
            digest.add (image);
            digest.add (x);
            digest.add (y);
            digest.add (opacity);
            const auto placed = juce::AffineTransform::translation ((float) x, (float) y);
            if (const auto reach = imageReach (image, placed); reach != Reach::compared)
                return {"setTiledImageFill", within (reach, clipPixels()), false,
                    [this, image, x, y, opacity] { g->setTiledImageFill (image, x, y, opacity); }};
            gr.setTiledImageFill (image, x, y, opacity);
            levels.back().fillArea = image.getBounds().toFloat().transformedBy (placed);
            levels.back().gradient.reset();
            levels.back().tile = image;
            levels.back().tilePlacement = placed;
            return {"setTiledImageFill"};
        }
        case 12:
        {
            static constexpr juce::Graphics::ResamplingQuality qualities[] = {juce::Graphics::lowResamplingQuality,
                juce::Graphics::mediumResamplingQuality, juce::Graphics::highResamplingQuality};
            const auto quality = in.below (3);
            digest.add (quality);
            gr.setImageResamplingQuality (qualities[quality]);
            return {"setImageResamplingQuality"};
        }
        case 13:
        {
            const auto opacity = in.unit();
            digest.add (opacity);
            if (within (Reach::compared, 2 * clipPixels()) == Reach::skipped)
                return {overBudget};
            gr.beginTransparencyLayer (opacity);
            levels.push_back (levels.back());
            layers.push_back (levels.size());
            return {"beginTransparencyLayer"};
        }
        case 14:
            if (layers.empty() || layers.back() != levels.size())
                return {"endTransparencyLayer (none open at this level)"};
            // Its pixels were paid for when it began.
            return {"endTransparencyLayer", Reach::compared, true,
                [this]
                {
                    g->endTransparencyLayer();
                    levels.pop_back();
                    layers.pop_back();
                }};
        case 15:
        {
            const auto r = readIntRectangle (in, extent);
            digest.add (r);
            return {"fillRect (int)", within (reachOf (r.toFloat(), none), covered (r.toFloat())), true,
                [this, r] { g->fillRect (r); }};
        }
        case 16:
        {
            const auto r = readRectangle (in, extent);
            digest.add (r);
            return {"fillRect (float)", within (reachOf (r, none), covered (r)), true, [this, r] { g->fillRect (r); }};
        }
        case 17:
        {
            // Specks: a colour each, one pixel each, mostly near one another.
            const auto n = 1 + in.below (32);
            const auto origin = readIntRectangle (in, extent).getPosition();
            std::vector<std::pair<juce::Colour, juce::Point<int>>> specks;
            for (int i = 0; i < n; ++i)
            {
                const auto colour = readColour (in);
                const auto x = origin.x + in.below (64) - 8, y = origin.y + in.below (64) - 8;
                specks.push_back ({colour, {x, y}});
                digest.add (colour);
                digest.add (x);
                digest.add (y);
            }
            const auto area = juce::Rectangle<int> (origin.x - 8, origin.y - 8, 72, 72).toFloat();
            const auto reach = within (reachOf (area, none), 8 * n);
            if (reach == Reach::compared)
            {
                levels.back().fillSolid();
            }
            return {"setColour and one-pixel fillRect", reach, true,
                [this, specks]
                {
                    for (auto& [colour, at] : specks)
                    {
                        g->setColour (colour);
                        g->fillRect (at.x, at.y, 1, 1);
                    }
                }};
        }
        case 18:
        {
            const auto r = readRectangle (in, extent);
            const auto corner = in.length (extent);
            digest.add (r);
            digest.add (corner);
            return {"fillRoundedRectangle", within (roundedReach (r, corner), covered (r)), true,
                [this, r, corner] { g->fillRoundedRectangle (r, corner); }};
        }
        case 19:
        {
            const auto r = readRectangle (in, extent);
            const auto corner = in.length (extent);
            const auto thickness = readStroke (in).getStrokeThickness();
            digest.add (r);
            digest.add (corner);
            digest.add (thickness);
            return {"drawRoundedRectangle",
                within (roundedReach (r, corner, 4.0f * thickness), 2 * covered (r.expanded (thickness))), true,
                [this, r, corner, thickness] { g->drawRoundedRectangle (r, corner, thickness); }};
        }
        case 20:
        {
            bool finite;
            const auto path = readPath (in, extent, finite);
            const auto t = readTransform (in, extent);
            digest.add (path);
            digest.add (t);
            const auto reach = finite ? reachOf (path.getBounds(), t) : Reach::neither;
            return {"fillPath", within (reach, covered (path.getBounds(), t)), true,
                [this, path, t] { g->fillPath (path, t); }};
        }
        case 21:
        {
            bool finite;
            const auto path = readPath (in, extent, finite);
            const auto stroke = readStroke (in);
            const auto t = readTransform (in, extent);
            digest.add (path);
            digest.add (stroke);
            digest.add (t);
            const auto reach = 4.0f * stroke.getStrokeThickness();
            const auto drawn = finite ? reachOf (path.getBounds(), t, reach) : Reach::neither;
            return {"strokePath", within (drawn, 2 * covered (path.getBounds().expanded (reach), t)), true,
                [this, path, stroke, t] { g->strokePath (path, stroke, t); }};
        }
        case 22:
        {
            const auto image = readImage (in, largestImageSide);
            const auto t = readTransform (in, extent);
            const auto fillAlpha = in.flag();
            digest.add (image);
            digest.add (t);
            digest.add (fillAlpha);
            const auto work = image.getWidth() * image.getHeight() + 2 * covered (image.getBounds().toFloat(), t);
            const auto reach = drawnImageReach (image, t, fillAlpha);
            return {"drawImageTransformed", within (reach, work), true,
                [this, image, t, fillAlpha] { g->drawImageTransformed (image, t, fillAlpha); }};
        }
        case 23:
        {
            const auto image = readImage (in, largestImageSide);
            const auto x = in.whole (extent), y = in.whole (extent);
            const auto fillAlpha = in.flag();
            digest.add (image);
            digest.add (x);
            digest.add (y);
            digest.add (fillAlpha);
            const auto placed = juce::AffineTransform::translation ((float) x, (float) y);
            const auto work = image.getWidth() * image.getHeight() + 2 * covered (image.getBounds().toFloat(), placed);
            const auto reach = drawnImageReach (image, placed, fillAlpha);
            return {"drawImageAt", within (reach, work), true,
                [this, image, x, y, fillAlpha] { g->drawImageAt (image, x, y, fillAlpha); }};
        }
        case 24:
        {
            const auto colour = readColour (in);
            const auto radius = 1 + in.byte() % largestShadowRadius;
            const auto offset = readIntRectangle (in, 32).getPosition();
            bool finite;
            const auto path = readPath (in, extent, finite);
            digest.add (colour);
            digest.add (radius);
            digest.add (offset.x);
            digest.add (offset.y);
            digest.add (path);
            const auto reach = (float) (radius + std::abs (offset.x) + std::abs (offset.y));
            // drawForPath rounds the path's bounds and the clip's, in the user's space, to ints: past them
            // neither renderer is defined.
            const auto bounds = path.getBounds();
            if (!(finite && userClipInRange()) || !(bounds.getX() > -1.0e9f && bounds.getRight() < 1.0e9f) ||
                !(bounds.getY() > -1.0e9f && bounds.getBottom() < 1.0e9f))
                return {"DropShadow::drawForPath (past int in the user's space, not drawn)"};
            // The shadow's mask, as drawForPath sizes it: the path in the user's space, clipped there. Under a
            // tiny scale that is far larger than the canvas.
            const auto mask = (bounds.getSmallestIntegerContainer() + offset)
                                  .expanded (radius + 1)
                                  .getIntersection (gr.getClipBounds().expanded (radius + 1));
            const auto maskPixels = (long long) mask.getWidth() * mask.getHeight();
            if (maskPixels > largestShadowMask)
                return {"DropShadow::drawForPath (its mask too large, not drawn)"};
            const auto work = maskPixels * (4 * radius + 4) + 2 * covered (mask.toFloat());
            return {"DropShadow::drawForPath", within (reachOf (bounds, none, reach), work), true,
                [this, colour, radius, offset, path]
                { juce::DropShadow (colour, radius, offset).drawForPath (*g, path); }};
        }
        case 25:
        {
            // The blur is drawn back in the canvas's own format, where the comparison sees it.
            const auto ofCanvas = in.flag();
            const auto image =
                ofCanvas ? canvas.convertedToFormat (juce::Image::SingleChannel) : readImage (in, largestImageSide);
            // 0 blurs nothing.
            const auto radius = in.byte() % largestBlurRadius;
            const auto x = in.whole (extent), y = in.whole (extent);
            const auto fillAlpha = in.flag();
            digest.add (ofCanvas);
            if (!ofCanvas)
                digest.add (image);
            digest.add (radius);
            digest.add (x);
            digest.add (y);
            digest.add (fillAlpha);
            // The framework's blur asks for three pixels a side at least (DropShadow always has them).
            if (image.getWidth() < 3 || image.getHeight() < 3)
                return {"applySingleChannelBoxBlurEffect (under 3 x 3, not drawn)"};
            const auto placed = juce::AffineTransform::translation ((float) x, (float) y);
            const auto pixels = (long long) image.getWidth() * image.getHeight();
            const auto work = pixels * (4 * radius + 2) + 2 * covered (image.getBounds().toFloat(), placed);
            const auto reach = drawnImageReach (image, placed, fillAlpha);
            return {"applySingleChannelBoxBlurEffect", within (reach, work), true,
                [this, image, radius, x, y, fillAlpha]
                {
                    juce::Image blurred (juce::Image::SingleChannel, image.getWidth(), image.getHeight(), false,
                        juce::SoftwareImageType());
                    juce::ImageEffects::applySingleChannelBoxBlurEffect (radius, image, blurred);
                    g->drawImageAt (blurred, x, y, fillAlpha);
                }};
        }
        case 26:
        {
            std::vector<juce::Rectangle<float>> read;
            const auto n = 1 + in.below (6);
            for (int i = 0; i < n; ++i)
                read.push_back (readRectangle (in, extent));
            // JUCE 8.0.6's own list cuts a piece off a rectangle at another's edge, and cuts the piece again
            // where its own edge rounds past that one, without end (rectangle-list-subtract-rounding.patch).
            // No piece rounds where every edge lies an exact float distance from every other on its axis; the
            // stock side builds no other list, and the patched side draws it alone.
            const bool exact = edgesExact (read);
            juce::RectangleList<float> list;
            if (exact || onPatchedSide)
                for (const auto& r : read)
                    list.add (r);
            // The sides agree on the list where both build it, and on what they read. The list keeps a rectangle of
            // NaN (it is not empty) but leaves it out of its bounds. The bounds are the list's own, of every
            // rectangle that is not empty: a union of two rectangles a hair high can round to nothing.
            juce::RectangleList<float> unmerged;
            bool finite = true;
            for (const auto& r : read)
            {
                finite = finite && r.isFinite();
                unmerged.addWithoutMerging (r);
            }
            const auto bounds = unmerged.getBounds();
            if (exact)
                for (const auto& r : list)
                    digest.add (r);
            else
                for (const auto& r : read)
                    digest.add (r);
            auto reach = finite ? reachOf (bounds, none, 0.0f, nowhere, listLimits) : Reach::neither;
            if (!exact)
                reach = farthest (reach, Reach::beyond);
            return {"fillRectList", within (reach, covered (bounds)), true, [this, list] { g->fillRectList (list); }};
        }
        case 27:
        {
            // Straight to the renderer: the fill that replaces what lies below.
            const auto r = readIntRectangle (in, extent);
            digest.add (r);
            return {"fillRect (replacing)", within (reachOf (r.toFloat(), none), covered (r.toFloat())), true,
                [this, r] { g->getInternalContext().fillRect (r, true); }};
        }
        case 28:
        {
            const auto from = readPoint (in, extent);
            const auto to = readPoint (in, extent);
            const auto thickness = readStroke (in).getStrokeThickness();
            digest.add (from);
            digest.add (to);
            digest.add (thickness);
            // The line's outline as the framework builds it: between two points a hair apart its sides are
            // divided by that hair, and go far past the points.
            juce::Path outline;
            outline.addLineSegment ({from, to}, thickness);
            const auto finite = from.isFinite() && to.isFinite();
            const auto area = outline.getBounds();
            return {"drawLine", within (finite ? reachOf (area, none, 1.0f) : Reach::neither, 2 * covered (area)), true,
                [this, from, to, thickness] {
                    g->drawLine ({from, to}, thickness);
                }};
        }
        default:
        {
            if (in.flag())
            {
                const auto r = readRectangle (in, extent);
                digest.add (r);
                return {
                    "fillEllipse", within (reachOf (r, none), covered (r)), true, [this, r] { g->fillEllipse (r); }};
            }
            // fillAll fills the clip's bounds in the user's space, in ints: a tiny scale takes them past int.
            return {"fillAll", within (userClipInRange() ? Reach::compared : Reach::neither, clipPixels()), true,
                [this] { g->fillAll(); }};
        }
        }
    }

    void finish()
    {
        // Layers and saved states close innermost first.
        while (levels.size() > 1)
        {
            if (!layers.empty() && layers.back() == levels.size())
            {
                g->endTransparencyLayer();
                layers.pop_back();
            }
            else
            {
                g->restoreState();
            }
            levels.pop_back();
        }
        g.reset();
    }

    Pixels pixels()
    {
        bits = std::make_unique<juce::Image::BitmapData> (canvas, juce::Image::BitmapData::readOnly);
        const auto bytesPerPixel = canvas.getFormat() == juce::Image::SingleChannel ? 1
                                   : canvas.getFormat() == juce::Image::RGB         ? 3
                                                                                    : 4;
        return {bits->data, bits->width, bits->height, bits->pixelStride, bits->lineStride, bytesPerPixel};
    }

    Reader in;
    juce::Image canvas;
    std::unique_ptr<juce::Graphics> g;
    std::unique_ptr<juce::Image::BitmapData> bits;
    Digest digest;
    int extent = 1, operationsLeft = mostOperations;
    long long canvasPixels = 1, workLeft = workPerScene;
    // The context's transform and the area of its gradient or tiled image at each saved level (the
    // renderer's own stack, mirrored), and the levels at which a transparency layer was begun.
    struct Level
    {
        juce::AffineTransform transform;
        std::optional<juce::Rectangle<float>> fillArea;
        std::optional<juce::ColourGradient> gradient;
        std::optional<juce::Image> tile;
        juce::AffineTransform tilePlacement;

        void fillSolid()
        {
            fillArea.reset();
            gradient.reset();
            tile.reset();
        }
    };
    std::vector<Level> levels;
    std::vector<size_t> layers;
};

Scene::Scene (const uint8_t* data, size_t size)
    : impl (std::make_unique<Impl> (data, size))
{
}
Scene::~Scene() = default;
Operation Scene::step()
{
    return impl->step();
}
void Scene::finish()
{
    impl->finish();
}
Pixels Scene::pixels()
{
    return impl->pixels();
}

} // namespace lexiphon::drawfuzz::LEXIPHON_DRAW_SIDE
