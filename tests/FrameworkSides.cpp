// The framework tests' questions answered by whichever JUCE this file is compiled against
// (LEXIPHON_FRAMEWORK_SIDE names the side): the same source for both, so both are asked the same thing.

#include <juce_graphics/juce_graphics.h>

#include "FrameworkSides.h"

#include <algorithm>
#include <cstring>

#ifndef LEXIPHON_FRAMEWORK_SIDE
#error "LEXIPHON_FRAMEWORK_SIDE names the side this copy answers for"
#endif

namespace
{
using namespace lexiphon::sides;

// These helpers must stay in the unnamed namespace: both compiled copies are linked into one
// process, and functions with the same name and parameters would otherwise collide.
juce::Image::PixelFormat pixelFormat (Format format)
{
    return format == Format::singleChannel ? juce::Image::SingleChannel
           : format == Format::rgb         ? juce::Image::RGB
                                           : juce::Image::ARGB;
}

// The packed length of a row: 5 rgb pixels take 15 bytes. An image's own lines may be padded
// beyond that, which is why the conversions below copy row by row.
std::size_t rowBytes (const Bitmap& bitmap)
{
    return static_cast<std::size_t> (bitmap.width * bitmap.bytesPerPixel());
}

// The bitmap must hold height times rowBytes bytes, as the copy doesn't check. The image is
// created uncleared because each of its pixels is overwritten.
juce::Image toImage (const Bitmap& bitmap)
{
    juce::Image image (pixelFormat (bitmap.format), bitmap.width, bitmap.height, false, juce::SoftwareImageType());
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < bitmap.height; ++y)
        std::memcpy (pixels.getLinePointer (y), bitmap.bytes.data() + static_cast<std::size_t> (y) * rowBytes (bitmap),
            rowBytes (bitmap));
    return image;
}

// The reverse of toImage: the bytes are taken as stored, without converting colours, so comparing
// two results compares the framework's exact output. The format and width must be set before
// rowBytes is asked.
Bitmap toBitmap (const juce::Image& image)
{
    const auto format = image.getFormat() == juce::Image::SingleChannel ? Format::singleChannel
                        : image.getFormat() == juce::Image::RGB         ? Format::rgb
                                                                        : Format::argb;
    Bitmap bitmap{format, image.getWidth(), image.getHeight(), {}};
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    bitmap.bytes.reserve (rowBytes (bitmap) * static_cast<std::size_t> (bitmap.height));
    for (int y = 0; y < bitmap.height; ++y)
        bitmap.bytes.insert (
            bitmap.bytes.end(), pixels.getLinePointer (y), pixels.getLinePointer (y) + rowBytes (bitmap));
    return bitmap;
}

juce::Path toPath (const PathData& data)
{
    juce::Path path;
    path.loadPathFromData (data.bytes.data(), data.bytes.size());
    return path;
}

// The order is row by row: x becomes mat00 * x + mat01 * y + mat02, and y likewise from the second
// row.
juce::AffineTransform toAffine (const Transform& t)
{
    return {t.mat00, t.mat01, t.mat02, t.mat10, t.mat11, t.mat12};
}

juce::Rectangle<int> toRectangle (const IntRect& r)
{
    return {r.x, r.y, r.width, r.height};
}

juce::Rectangle<float> toRectangle (const Rect& r)
{
    return {r.x, r.y, r.width, r.height};
}

juce::Graphics::ResamplingQuality resampling (Quality quality)
{
    return quality == Quality::low      ? juce::Graphics::lowResamplingQuality
           : quality == Quality::medium ? juce::Graphics::mediumResamplingQuality
                                        : juce::Graphics::highResamplingQuality;
}

juce::PathStrokeType toStrokeType (const Stroke& s)
{
    const auto joint = s.joint == Stroke::Joint::mitered  ? juce::PathStrokeType::mitered
                       : s.joint == Stroke::Joint::curved ? juce::PathStrokeType::curved
                                                          : juce::PathStrokeType::beveled;
    const auto end = s.end == Stroke::End::butt     ? juce::PathStrokeType::butt
                     : s.end == Stroke::End::square ? juce::PathStrokeType::square
                                                    : juce::PathStrokeType::rounded;
    return {s.thickness, joint, end};
}

// Reads only the fields that belong to the operation's kind. Clip, transform, colour and
// resampling quality stay in the Graphics for the operations after it, so their order is part of
// the drawing. A new kind needs a case here, or it is silently skipped.
void perform (juce::Graphics& g, const Operation& op)
{
    using Kind = Operation::Kind;
    switch (op.kind)
    {
    case Kind::reduceClipRegion:
        g.reduceClipRegion (toRectangle (op.area));
        break;
    case Kind::clipToPath:
        g.reduceClipRegion (toPath (op.path), toAffine (op.transform));
        break;
    case Kind::addTransform:
        g.addTransform (toAffine (op.transform));
        break;
    case Kind::setColour:
        g.setColour (juce::Colour (op.colour));
        break;
    case Kind::setLinearGradient:
        // The final false makes the gradient linear instead of radial.
        g.setGradientFill (juce::ColourGradient (
            juce::Colour (op.colour), op.x1, op.y1, juce::Colour (op.colour2), op.x2, op.y2, false));
        break;
    case Kind::setImageResamplingQuality:
        g.setImageResamplingQuality (resampling (op.quality));
        break;
    case Kind::fillRect:
        g.fillRect (toRectangle (op.area));
        break;
    case Kind::fillRectReplacing:
        // Graphics::fillRect blends, so this goes to the context beneath it, where true means
        // replace: a transparent colour then erases what is there instead of leaving it unchanged.
        g.getInternalContext().fillRect (toRectangle (op.area), true);
        break;
    case Kind::fillRoundedRectangle:
        g.fillRoundedRectangle (toRectangle (op.shape), op.corner);
        break;
    case Kind::drawRoundedRectangle:
        g.drawRoundedRectangle (toRectangle (op.shape), op.corner, op.thickness);
        break;
    case Kind::strokePath:
        g.strokePath (toPath (op.path), toStrokeType (op.stroke), toAffine (op.transform));
        break;
    case Kind::drawImageTransformed:
        // With the flag set, the image serves as a mask: its alpha is filled with the current
        // colour or gradient, and its own colours are ignored.
        g.drawImageTransformed (toImage (op.image), toAffine (op.transform), op.flag);
        break;
    }
}
} // namespace

namespace lexiphon::sides::LEXIPHON_FRAMEWORK_SIDE
{
Bitmap draw (const Bitmap& canvas, const Drawing& drawing)
{
    // Works on a copy, so one canvas can be given to both sides. The Graphics is destroyed at the
    // inner brace, before the pixels are read back.
    auto image = toImage (canvas);
    {
        juce::Graphics g (image);
        for (const auto& op : drawing.operations)
            perform (g, op);
    }
    return toBitmap (image);
}

// Defined here so that the header needs no JUCE type.
struct BoxBlur::Impl
{
    juce::Image input, result;
};

BoxBlur::BoxBlur (const Bitmap& input)
    : impl (std::make_unique<Impl>())
{
    // The input should be single-channel, as the result is. The result starts uncleared, so blur
    // must run before result() has anything meaningful to return.
    impl->input = toImage (input);
    impl->result =
        juce::Image (juce::Image::SingleChannel, input.width, input.height, false, juce::SoftwareImageType());
}

// Defaulted here, not in the header, because unique_ptr can delete an Impl only where its type is
// complete.
BoxBlur::~BoxBlur() = default;

void BoxBlur::blur (int radius)
{
    // Starts again from the untouched input, so repeated calls don't build up: blurring twice by 3
    // leaves the same bytes as once.
    juce::ImageEffects::applySingleChannelBoxBlurEffect (radius, impl->input, impl->result);
}

Bitmap BoxBlur::result() const
{
    return toBitmap (impl->result);
}

std::vector<std::uint8_t> transformedAlphaSpans (const Bitmap& source, Transform transform, Quality quality,
    int destWidth, int destHeight, const std::vector<Span>& spans)
{
    const auto sourceImage = toImage (source);
    const juce::Image::BitmapData src (sourceImage, juce::Image::BitmapData::readOnly);
    juce::Image dest (juce::Image::SingleChannel, destWidth, destHeight, true, juce::SoftwareImageType());
    const juce::Image::BitmapData out (dest, juce::Image::BitmapData::readWrite);
    // Both template types are alpha pixels, so the source must be single-channel; false means the
    // image isn't tiled, and 255 is full opacity. The filler works on out and src, which must
    // outlive it.
    juce::RenderingHelpers::EdgeTableFillers::TransformedImageFill<juce::PixelAlpha, juce::PixelAlpha, false> fill (
        out, src, toAffine (transform), 255, resampling (quality));

    std::vector<std::uint8_t> values;
    // Two rows with spans of 3 and 5 pixels give 16 bytes: 0 to 2 and 3 to 7 from the first row,
    // then 8 to 10 and 11 to 15 from the second.
    for (int y = 0; y < destHeight; ++y)
        for (const auto& span : spans)
        {
            auto* line = out.getLinePointer (y);
            // The filler blends onto what the line holds, so it is cleared for each span;
            // otherwise overlapping spans would mix.
            std::fill_n (line, destWidth, juce::uint8{0});
            // The row has to be set before the span is filled, since handleEdgeTableLine takes
            // only x and width. Spans must lie within the destination's width: nothing here clips
            // them.
            fill.setEdgeTableYPos (y);
            fill.handleEdgeTableLine (span.x, span.width, 255);
            values.insert (values.end(), line + span.x, line + span.x + span.width);
        }
    return values;
}

std::string doubleAsVarText (double value)
{
    return juce::var (value).toString().toStdString();
}

std::string doubleAsAttribute (double value)
{
    // The text is made by setAttribute and read back from the element, then copied into a
    // std::string, because a juce::String may not cross to the other side.
    juce::XmlElement element ("x");
    element.setAttribute ("v", value);
    return element.getStringAttribute ("v").toStdString();
}
} // namespace lexiphon::sides::LEXIPHON_FRAMEWORK_SIDE
