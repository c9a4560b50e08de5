// A scene decoded from the fuzzer's bytes and drawn with whichever JUCE this file is compiled against
// (LEXIPHON_DRAW_SIDE names the side). Both copies read the same bytes the same way, so they draw the same
// scene: a canvas of any pixel format and a few thousand pixels a side at most, clips, transforms, layers
// and the fills, strokes, images, shadows and blurs that the project's patches to the renderer change.
// An operation that would take the stock renderer past its own integer arithmetic (huge reaches under
// huge transforms) is read but drawn by neither side, so what the fuzzer reports is the patches' own.

#include <juce_graphics/juce_graphics.h>

#include "DrawScene.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#ifndef LEXIPHON_DRAW_SIDE
    #error "LEXIPHON_DRAW_SIDE names the side this copy draws for"
#endif

namespace lexiphon::drawfuzz::LEXIPHON_DRAW_SIDE
{
namespace
{
// Coordinates as read, and where they may land on the canvas: the stock renderer keeps edges in
// 24.8 fixed point and bounds in int, so beyond a few million pixels its own arithmetic overflows.
constexpr float largestCoordinate = 1.0e6f;
constexpr float largestDeviceCoordinate = 2.0e6f;
constexpr float largestScale = 1.0e5f;
// A list of rectangles becomes an edge table as tall as the list, not the clip: the framework's own
// cost, which only the list's reach bounds.
constexpr float largestListCoordinate = 8192.0f;
constexpr int largestCanvasSide = 3000;
constexpr float largestShadowMask = 4.0e6f;
// Bounds a scene's work: a canvas this large gets few operations.
constexpr long long canvasPixelsPerScene = 6LL << 20;
constexpr int mostOperations = 48;

class Reader
{
public:
    Reader (const uint8_t* d, size_t n) : data (d), size (n) {}

    bool atEnd() const { return pos >= size; }
    uint8_t byte() { return pos < size ? data[pos++] : 0; }
    int u16() { const int hi = byte(); return (hi << 8) | byte(); }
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

    // Whole, half and fractional pixels around a canvas of the given extent, with tiny, huge and raw values.
    float coordinate (int extent)
    {
        const auto kind = byte() % 8;
        float v = 0.0f;
        switch (kind)
        {
            case 0: v = (float) (u16() % (2 * extent + 2) - extent / 2); break;
            case 1: v = (float) s16() / 64.0f; break;
            case 2: v = (float) s16() / 4.0f; break;
            case 3: v = (float) (byte() - 128); break;
            case 4: v = 0.5f * (float) (u16() % (4 * extent + 4)) - (float) extent / 2; break;
            case 5: v = (float) s16() * 1.0e-6f; break;
            case 6: v = (float) s16() * 30.0f; break;
            default:
            {
                const auto bits = u32();
                std::memcpy (&v, &bits, sizeof v);
                break;
            }
        }
        return clampValue (v);
    }

    float length (int extent) { return std::abs (coordinate (extent)); }

    float scale()
    {
        static constexpr float chosen[] = { 1.0f, 2.0f, 0.5f, 0.75f, 1.25f, 1.5f, 3.0f, -1.0f, 0.0f, 1.0e-4f, 1.0e4f };
        const auto kind = byte() % 13;
        if (kind < (int) std::size (chosen))
            return chosen[kind];
        return clampValue (kind == 11 ? (float) s16() / 1024.0f : (float) s16() / 8.0f);
    }

    static float clampValue (float v)
    {
        if (! std::isfinite (v))
            return 0.0f;
        return std::clamp (v, -largestCoordinate, largestCoordinate);
    }

private:
    const uint8_t* data;
    size_t size, pos = 0;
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
    static constexpr juce::Image::PixelFormat formats[] = { juce::Image::ARGB, juce::Image::RGB, juce::Image::SingleChannel };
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

// Pixels from a small generator, valid as the framework stores them (colour never above alpha).
void fillWithNoise (juce::Image& image, uint32_t seed, int flatness)
{
    juce::Image::BitmapData bits (image, juce::Image::BitmapData::writeOnly);
    const auto format = image.getFormat();
    uint32_t state = seed | 1u;
    auto next = [&state]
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
        for (int x = 0; x < bits.width; ++x)
        {
            if (runMask == 0 || (next() & runMask) == 0)
                value = next();
            auto* p = bits.getPixelPointer (x, y);
            const auto a = (uint8_t) (value >> 24);
            if (format == juce::Image::SingleChannel)
                p[0] = a;
            else if (format == juce::Image::RGB)
                reinterpret_cast<juce::PixelRGB*> (p)->setARGB (255, (uint8_t) (value >> 16), (uint8_t) (value >> 8), (uint8_t) value);
            else
                reinterpret_cast<juce::PixelARGB*> (p)->setARGB (a, (uint8_t) std::min<uint32_t> (a, (value >> 16) & 255),
                                                                 (uint8_t) std::min<uint32_t> (a, (value >> 8) & 255),
                                                                 (uint8_t) std::min<uint32_t> (a, value & 255));
        }
    }
}

juce::Image readImage (Reader& in, int largestSide)
{
    const auto format = readFormat (in);
    const auto w = readSide (in, largestSide), h = readSide (in, largestSide);
    juce::Image image (format, w, h, true, juce::SoftwareImageType());
    const auto content = in.byte();
    if (content % 4 != 0)
        fillWithNoise (image, in.u32(), content / 4 % 8);

    // A part of a larger image: its lines are further apart than its width.
    if (content >= 128 && w > 2 && h > 2)
    {
        const auto x = in.below (w / 2), y = in.below (h / 2);
        return image.getClippedImage ({ x, y, 1 + in.below (w - x), 1 + in.below (h - y) });
    }
    return image;
}

juce::AffineTransform readTransform (Reader& in, int extent)
{
    using T = juce::AffineTransform;
    switch (in.below (9))
    {
        case 0: return {};
        case 1: return T::translation (in.coordinate (extent), in.coordinate (extent));
        case 2: { const auto s = in.scale(); return T::scale (s); }
        case 3: { const auto sx = in.scale(); return T::scale (sx, in.scale()); }
        case 4: return T::rotation ((float) in.s16() / 4096.0f);
        case 5: { const auto sx = in.scale(); return T::shear (sx, in.scale()); }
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
            return { m[0], m[1], m[2], m[3], m[4], m[5] };
        }
    }
}

juce::Rectangle<int> readIntRectangle (Reader& in, int extent)
{
    const auto x = (int) in.coordinate (extent), y = (int) in.coordinate (extent);
    const auto w = (int) in.length (extent), h = (int) in.length (extent);
    return { x, y, w, h };
}

juce::Rectangle<float> readRectangle (Reader& in, int extent)
{
    const auto x = in.coordinate (extent), y = in.coordinate (extent);
    const auto w = in.length (extent);
    return { x, y, w, in.length (extent) };
}

juce::Point<float> readPoint (Reader& in, int extent)
{
    const auto x = in.coordinate (extent);
    return { x, in.coordinate (extent) };
}

juce::Path readPath (Reader& in, int extent)
{
    juce::Path path;
    const auto pieces = 1 + in.below (12);
    for (int i = 0; i < pieces; ++i)
    {
        switch (in.below (9))
        {
            case 0: { const auto p = readPoint (in, extent); path.startNewSubPath (p); break; }
            case 1: { const auto p = readPoint (in, extent); path.lineTo (p); break; }
            case 2: { const auto c = readPoint (in, extent); path.quadraticTo (c, readPoint (in, extent)); break; }
            case 3:
            {
                const auto c1 = readPoint (in, extent), c2 = readPoint (in, extent);
                path.cubicTo (c1, c2, readPoint (in, extent));
                break;
            }
            case 4: path.closeSubPath(); break;
            case 5: path.addRectangle (readRectangle (in, extent)); break;
            case 6: { const auto r = readRectangle (in, extent); path.addRoundedRectangle (r, in.length (extent)); break; }
            case 7: path.addEllipse (readRectangle (in, extent)); break;
            default:
            {
                const auto centre = readPoint (in, extent);
                const auto points = 2 + in.below (8);
                const auto inner = in.length (extent);
                path.addStar (centre, points, inner, in.length (extent), in.unit());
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
    static constexpr juce::PathStrokeType::JointStyle joints[] = { juce::PathStrokeType::mitered, juce::PathStrokeType::curved,
                                                                   juce::PathStrokeType::beveled };
    static constexpr juce::PathStrokeType::EndCapStyle ends[] = { juce::PathStrokeType::butt, juce::PathStrokeType::square,
                                                                  juce::PathStrokeType::rounded };
    const auto thicknessKind = in.byte();
    const auto thickness = thicknessKind < 200 ? (float) thicknessKind / 16.0f : (float) in.u16() / 64.0f;
    const auto joint = joints[in.below (3)];
    return { thickness, joint, ends[in.below (3)] };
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
        auto w = readSide (in, largestCanvasSide), h = readSide (in, largestCanvasSide);
        h = std::max (1, std::min (h, (int) (1 << 20) / w));
        canvas = juce::Image (format, w, h, true, juce::SoftwareImageType());
        const auto background = in.byte();
        if (background % 2 != 0)
            fillWithNoise (canvas, in.u32(), background / 2 % 8);
        extent = std::max (w, h);
        operationsLeft = (int) std::clamp<long long> (canvasPixelsPerScene / ((long long) w * h), 4, mostOperations);
        g = std::make_unique<juce::Graphics> (canvas);
        levels.push_back ({});
    }

    // Whether an area, widened by a margin and put through a transform and then the context's, stays
    // where the stock renderer's integer and fixed-point arithmetic is defined. Outside, the framework
    // itself overflows, so the operation is read but not drawn by either side.
    bool staysInRange (juce::Rectangle<float> area, const juce::AffineTransform& t, float margin = 0.0f,
                       float limit = largestDeviceCoordinate) const
    {
        const auto total = t.followedBy (levels.back().transform);
        for (auto v : { total.mat00, total.mat01, total.mat10, total.mat11 })
            if (! (std::abs (v) <= largestScale))
                return false;
        const auto device = area.expanded (margin).transformedBy (total);
        for (auto v : { device.getX(), device.getY(), device.getRight(), device.getBottom() })
            if (! (std::abs (v) <= limit))
                return false;
        return true;
    }

    bool staysInRange (const juce::Path& path, const juce::AffineTransform& t, float margin = 0.0f) const
    {
        return staysInRange (path.getBounds(), t, margin);
    }

    static juce::Rectangle<float> around (juce::Point<float> a, juce::Point<float> b)
    {
        return juce::Rectangle<float> (a, b);
    }

    static constexpr const char* outOfRange = "not drawn: beyond the stock renderer's range";

    const char* step()
    {
        if (in.atEnd() || operationsLeft-- <= 0)
            return nullptr;

        auto& gr = *g;
        const juce::AffineTransform none;
        switch (in.below (30))
        {
            case 0: gr.saveState(); levels.push_back (levels.back()); return "saveState";
            case 1:
                if (levels.size() - layers.size() <= 1)
                    return "restoreState (none saved)";
                if (! layers.empty() && layers.back() == levels.size())
                    return "restoreState (a layer is open)";
                gr.restoreState();
                levels.pop_back();
                return "restoreState";
            case 2:
            {
                const auto t = readTransform (in, extent);
                // A gradient or tiled image is placed by the transform in force when it fills.
                if (! staysInRange (juce::Rectangle<float> (1.0f, 1.0f), t)
                    || (levels.back().fillArea && ! staysInRange (*levels.back().fillArea, t)))
                    return outOfRange;
                gr.addTransform (t);
                levels.back().transform = t.followedBy (levels.back().transform);
                return "addTransform";
            }
            case 3:
            {
                const auto r = readIntRectangle (in, extent);
                if (! staysInRange (r.toFloat(), none))
                    return outOfRange;
                gr.reduceClipRegion (r);
                return "reduceClipRegion (rectangle)";
            }
            case 4:
            {
                juce::RectangleList<int> list;
                const auto n = 1 + in.below (6);
                for (int i = 0; i < n; ++i)
                    list.add (readIntRectangle (in, extent));
                if (! staysInRange (list.getBounds().toFloat(), none, 0.0f, largestListCoordinate))
                    return outOfRange;
                gr.reduceClipRegion (list);
                return "reduceClipRegion (rectangle list)";
            }
            case 5:
            {
                const auto path = readPath (in, extent);
                const auto t = readTransform (in, extent);
                if (! staysInRange (path, t))
                    return outOfRange;
                gr.reduceClipRegion (path, t);
                return "reduceClipRegion (path)";
            }
            case 6:
            {
                const auto image = readImage (in, 400);
                const auto t = readTransform (in, extent);
                if (! staysInRange (image.getBounds().toFloat(), t))
                    return outOfRange;
                gr.reduceClipRegion (image, t);
                return "reduceClipRegion (image)";
            }
            case 7:
            {
                const auto r = readIntRectangle (in, extent);
                if (! staysInRange (r.toFloat(), none))
                    return outOfRange;
                gr.excludeClipRegion (r);
                return "excludeClipRegion";
            }
            case 8: gr.setOpacity (in.unit()); return "setOpacity";
            case 9: gr.setColour (readColour (in)); levels.back().fillArea.reset(); return "setColour";
            case 10:
            {
                const auto gradient = readGradient (in, extent);
                if (! staysInRange (around (gradient.point1, gradient.point2), none))
                    return outOfRange;
                gr.setGradientFill (gradient);
                levels.back().fillArea = around (gradient.point1, gradient.point2);
                return "setGradientFill";
            }
            case 11:
            {
                const auto image = readImage (in, 200);
                const auto x = (int) in.coordinate (extent), y = (int) in.coordinate (extent);
                const auto opacity = in.unit();
                if (! staysInRange (image.getBounds().toFloat() + juce::Point<float> ((float) x, (float) y), none))
                    return outOfRange;
                gr.setTiledImageFill (image, x, y, opacity);
                levels.back().fillArea = image.getBounds().toFloat() + juce::Point<float> ((float) x, (float) y);
                return "setTiledImageFill";
            }
            case 12:
            {
                static constexpr juce::Graphics::ResamplingQuality qualities[] = { juce::Graphics::lowResamplingQuality,
                                                                                   juce::Graphics::mediumResamplingQuality,
                                                                                   juce::Graphics::highResamplingQuality };
                gr.setImageResamplingQuality (qualities[in.below (3)]);
                return "setImageResamplingQuality";
            }
            case 13:
                gr.beginTransparencyLayer (in.unit());
                levels.push_back (levels.back());
                layers.push_back (levels.size());
                return "beginTransparencyLayer";
            case 14:
                if (layers.empty() || layers.back() != levels.size())
                    return "endTransparencyLayer (none open at this level)";
                gr.endTransparencyLayer();
                levels.pop_back();
                layers.pop_back();
                return "endTransparencyLayer";
            case 15:
            {
                const auto r = readIntRectangle (in, extent);
                if (! staysInRange (r.toFloat(), none))
                    return outOfRange;
                gr.fillRect (r);
                return "fillRect (int)";
            }
            case 16:
            {
                const auto r = readRectangle (in, extent);
                if (! staysInRange (r, none))
                    return outOfRange;
                gr.fillRect (r);
                return "fillRect (float)";
            }
            case 17:
            {
                // Specks: a colour each, one pixel each, mostly near one another.
                const auto n = 1 + in.below (32);
                const auto origin = readIntRectangle (in, extent).getPosition();
                const auto drawn = staysInRange (juce::Rectangle<int> (origin.x - 8, origin.y - 8, 72, 72).toFloat(), none);
                for (int i = 0; i < n; ++i)
                {
                    const auto colour = readColour (in);
                    const auto x = origin.x + in.below (64) - 8, y = origin.y + in.below (64) - 8;
                    if (drawn)
                    {
                        gr.setColour (colour);
                        gr.fillRect (x, y, 1, 1);
                    }
                }
                return drawn ? "setColour and one-pixel fillRect" : outOfRange;
            }
            case 18:
            {
                const auto r = readRectangle (in, extent);
                const auto corner = in.length (extent);
                if (! staysInRange (r, none))
                    return outOfRange;
                gr.fillRoundedRectangle (r, corner);
                return "fillRoundedRectangle";
            }
            case 19:
            {
                const auto r = readRectangle (in, extent);
                const auto corner = in.length (extent);
                const auto thickness = readStroke (in).getStrokeThickness();
                if (! staysInRange (r, none, 4.0f * thickness))
                    return outOfRange;
                gr.drawRoundedRectangle (r, corner, thickness);
                return "drawRoundedRectangle";
            }
            case 20:
            {
                const auto path = readPath (in, extent);
                const auto t = readTransform (in, extent);
                if (! staysInRange (path, t))
                    return outOfRange;
                gr.fillPath (path, t);
                return "fillPath";
            }
            case 21:
            {
                const auto path = readPath (in, extent);
                const auto stroke = readStroke (in);
                const auto t = readTransform (in, extent);
                if (! staysInRange (path, t, 4.0f * stroke.getStrokeThickness()))
                    return outOfRange;
                gr.strokePath (path, stroke, t);
                return "strokePath";
            }
            case 22:
            {
                const auto image = readImage (in, 600);
                const auto t = readTransform (in, extent);
                const auto fillAlpha = in.flag();
                if (! staysInRange (image.getBounds().toFloat(), t))
                    return outOfRange;
                gr.drawImageTransformed (image, t, fillAlpha);
                return "drawImageTransformed";
            }
            case 23:
            {
                const auto image = readImage (in, 600);
                const auto x = (int) in.coordinate (extent), y = (int) in.coordinate (extent);
                const auto fillAlpha = in.flag();
                if (! staysInRange (image.getBounds().toFloat() + juce::Point<float> ((float) x, (float) y), none))
                    return outOfRange;
                gr.drawImageAt (image, x, y, fillAlpha);
                return "drawImageAt";
            }
            case 24:
            {
                const auto colour = readColour (in);
                const auto radius = 1 + in.below (40);
                const auto offset = readIntRectangle (in, 32).getPosition();
                const auto path = readPath (in, extent);
                const auto reach = (float) (radius + std::abs (offset.x) + std::abs (offset.y));
                // The shadow's mask is as big as the path in the user's space, clipped there: under a tiny scale
                // the framework would ask for gigabytes.
                const auto mask = path.getBounds().expanded (reach);
                if (! staysInRange (path, none, reach) || mask.getWidth() * mask.getHeight() > largestShadowMask)
                    return outOfRange;
                juce::DropShadow (colour, radius, offset).drawForPath (gr, path);
                return "DropShadow::drawForPath";
            }
            case 25:
            {
                // The blur is drawn back in the canvas's own format, where the comparison sees it.
                const auto image = in.flag() ? canvas.convertedToFormat (juce::Image::SingleChannel) : readImage (in, 600);
                const auto radius = in.below (48);
                const auto x = (int) in.coordinate (extent), y = (int) in.coordinate (extent);
                const auto fillAlpha = in.flag();
                // The framework's blur asks for three pixels a side at least (DropShadow always has them).
                if (image.getWidth() < 3 || image.getHeight() < 3)
                    return "applySingleChannelBoxBlurEffect (under 3 x 3, not drawn)";
                if (! staysInRange (image.getBounds().toFloat() + juce::Point<float> ((float) x, (float) y), none))
                    return outOfRange;
                juce::Image blurred (juce::Image::SingleChannel, image.getWidth(), image.getHeight(), false,
                                     juce::SoftwareImageType());
                juce::ImageEffects::applySingleChannelBoxBlurEffect (radius, image, blurred);
                gr.drawImageAt (blurred, x, y, fillAlpha);
                return "applySingleChannelBoxBlurEffect";
            }
            case 26:
            {
                juce::RectangleList<float> list;
                const auto n = 1 + in.below (6);
                for (int i = 0; i < n; ++i)
                    list.add (readRectangle (in, extent));
                if (! staysInRange (list.getBounds(), none, 0.0f, largestListCoordinate))
                    return outOfRange;
                gr.fillRectList (list);
                return "fillRectList";
            }
            case 27:
            {
                // Straight to the renderer: the fill that replaces what lies below.
                const auto r = readIntRectangle (in, extent);
                if (! staysInRange (r.toFloat(), none))
                    return outOfRange;
                gr.getInternalContext().fillRect (r, true);
                return "fillRect (replacing)";
            }
            case 28:
            {
                const auto from = readPoint (in, extent);
                const auto to = readPoint (in, extent);
                const auto thickness = readStroke (in).getStrokeThickness();
                if (! staysInRange (around (from, to), none, 4.0f * thickness))
                    return outOfRange;
                gr.drawLine ({ from, to }, thickness);
                return "drawLine";
            }
            default:
            {
                if (in.flag())
                {
                    const auto r = readRectangle (in, extent);
                    if (! staysInRange (r, none))
                        return outOfRange;
                    gr.fillEllipse (r);
                    return "fillEllipse";
                }
                gr.fillAll();
                return "fillAll";
            }
        }
    }

    void finish()
    {
        // Layers and saved states close innermost first.
        while (levels.size() > 1)
        {
            if (! layers.empty() && layers.back() == levels.size())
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
        const auto bytesPerPixel = canvas.getFormat() == juce::Image::SingleChannel ? 1 : canvas.getFormat() == juce::Image::RGB ? 3 : 4;
        return { bits->data, bits->width, bits->height, bits->pixelStride, bits->lineStride, bytesPerPixel };
    }

    Reader in;
    juce::Image canvas;
    std::unique_ptr<juce::Graphics> g;
    std::unique_ptr<juce::Image::BitmapData> bits;
    int extent = 1, operationsLeft = 0;
    // The context's transform and the area of its gradient or tiled image at each saved level (the
    // renderer's own stack, mirrored), and the levels at which a transparency layer was begun.
    struct Level
    {
        juce::AffineTransform transform;
        std::optional<juce::Rectangle<float>> fillArea;
    };
    std::vector<Level> levels;
    std::vector<size_t> layers;
};

Scene::Scene (const uint8_t* data, size_t size) : impl (std::make_unique<Impl> (data, size)) {}
Scene::~Scene() = default;
const char* Scene::step() { return impl->step(); }
void Scene::finish() { impl->finish(); }
Pixels Scene::pixels() { return impl->pixels(); }

} // namespace lexiphon::drawfuzz::LEXIPHON_DRAW_SIDE
