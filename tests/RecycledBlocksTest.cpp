// The project's JUCE tree keeps the large blocks that the message thread frees (image pixels, edge tables)
// and hands them out again. A kept block holds whatever was drawn in it last: these
// tests draw something else in the storage first and check that nothing of it shows through.

#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include "FrameworkSides.h"

#include <functional>
#include <string>
#include <thread>
#include <vector>

using juce::detail::RecycledBlocks;

namespace
{
// The variable exists only for its initialiser, which registers the environment before any test
// runs. GoogleTest takes ownership of the object and deletes it.
const auto* const environment = ::testing::AddGlobalTestEnvironment (new editortest::JuceGuiEnvironment);

// The software type is named outright because JUCE's default image type depends on the platform,
// and these tests need pixels in ordinary memory. With clear false, the pixels start as whatever
// the allocation held.
juce::Image softwareImage (juce::Image::PixelFormat format, int width, int height, bool clear)
{
    return juce::Image (format, width, height, clear, juce::SoftwareImageType());
}

// Every byte of the image's pixels, row by row, without the padding at the end of each row.
std::vector<juce::uint8> pixelBytes (const juce::Image& image)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    std::vector<juce::uint8> bytes;
    // A row contributes width * pixelStride bytes, not lineStride. An RGB row of 401 pixels has
    // 1203 bytes of pixels in a stride of 1204, and the last byte belongs to no pixel, so it must
    // not decide a comparison.
    for (int y = 0; y < pixels.height; ++y)
        bytes.insert (
            bytes.end(), pixels.getLinePointer (y), pixels.getLinePointer (y) + pixels.width * pixels.pixelStride);
    return bytes;
}

::testing::AssertionResult sameBytes (const juce::Image& actual, const juce::Image& expected)
{
    // Equal bounds and format also make both byte vectors equally long, which the loop below
    // relies on when it indexes one by the other's size.
    if (actual.getBounds() != expected.getBounds() || actual.getFormat() != expected.getFormat())
        return ::testing::AssertionFailure() << "different size or format";

    const auto a = pixelBytes (actual);
    const auto e = pixelBytes (expected);
    for (std::size_t i = 0; i < e.size(); ++i)
        if (a[i] != e[i])
            return ::testing::AssertionFailure()
                   << "first difference at byte " << i << ": " << int (a[i]) << " instead of " << int (e[i]);
    return ::testing::AssertionSuccess();
}

// Leaves a block of the given image's size in the store, every byte of it set.
void leaveDirtyBlock (juce::Image::PixelFormat format, int width, int height)
{
    // Nothing is cleared here since the loop overwrites it all, padding included. The image is the
    // last owner of its storage, so the block is freed when the function returns, on whichever
    // thread called it.
    auto dirty = softwareImage (format, width, height, false);
    const juce::Image::BitmapData pixels (dirty, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
        std::fill_n (pixels.getLinePointer (y), pixels.lineStride, juce::uint8{0xa5});
}

// The store is shared by the whole process. Emptying it on both sides of a test makes the counts
// start at zero and keeps one test's blocks out of the next.
class RecycledBlocksTest : public ::testing::Test
{
protected:
    void SetUp() override { RecycledBlocks::releaseAll(); }
    void TearDown() override { RecycledBlocks::releaseAll(); }
};

// One block to leave behind and one cleared image to ask for afterwards; reuses says whether the
// second request should be served from the first block.
struct ClearedImageCase
{
    const char* name;
    juce::Image::PixelFormat dirtyFormat;
    int dirtyWidth, dirtyHeight;
    juce::Image::PixelFormat format;
    int width, height;
    bool reuses;
};
} // namespace

TEST_F (RecycledBlocksTest, ClearedImageIsBlankWhateverItsStorageHeldBefore)
{
    // What matters is the size in bytes, not the format. A 620 x 760 mask and a 310 x 380 ARGB
    // image both take 471,200 bytes, and the RGB image needs 1204 * 300 = 361,200 of the 362,404
    // left by 301 x 301 ARGB. In the last two cases the kept block is about four times too big, or
    // too small at 90,000 bytes for some 470,000, and must stay where it is.
    const ClearedImageCase cases[] = {
        {"the same shadow mask again", juce::Image::SingleChannel, 614, 763, juce::Image::SingleChannel, 614, 763,
            true},
        {"a slightly smaller mask", juce::Image::SingleChannel, 614, 763, juce::Image::SingleChannel, 600, 700, true},
        {"an ARGB image in a mask's storage", juce::Image::SingleChannel, 620, 760, juce::Image::ARGB, 310, 380, true},
        {"a mask in an ARGB image's storage", juce::Image::ARGB, 400, 300, juce::Image::SingleChannel, 800, 300, true},
        {"an RGB image, rows padded", juce::Image::ARGB, 301, 301, juce::Image::RGB, 401, 300, true},
        {"a quarter of the size", juce::Image::SingleChannel, 1228, 1526, juce::Image::SingleChannel, 614, 763, false},
        {"larger than anything kept", juce::Image::SingleChannel, 300, 300, juce::Image::SingleChannel, 614, 763,
            false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The previous pass freed its image at the end of its scope and may also have left an
        // unused block, so the count of one below holds only from an empty store.
        RecycledBlocks::releaseAll();
        leaveDirtyBlock (c.dirtyFormat, c.dirtyWidth, c.dirtyHeight);
        // Without a dirty block in the store, a blank image would prove nothing.
        ASSERT_EQ (RecycledBlocks::numKept(), 1u);

        const auto image = softwareImage (c.format, c.width, c.height, true);
        // Handing a block out removes it from the store: zero left means the image took the dirty
        // one, one left means it got its storage elsewhere.
        EXPECT_EQ (RecycledBlocks::numKept(), c.reuses ? 0u : 1u);

        const auto bytes = pixelBytes (image);
        const auto firstSet = std::find_if (bytes.begin(), bytes.end(), [] (auto b) { return b != 0; });
        // The message is evaluated only when the check fails, so the end iterator is never
        // dereferenced.
        EXPECT_EQ (firstSet, bytes.end()) << "byte " << (firstSet - bytes.begin()) << " is " << int (*firstSet);
    }
}

// What a paint draws through temporary images and edge tables, drawn first into a fresh store and then
// again after each of the others has left its blocks behind.
TEST_F (RecycledBlocksTest, DrawingsAreTheSameWhateverWasDrawnBefore)
{
    juce::Path caseShape;
    caseShape.addRoundedRectangle (22.0f, 14.0f, 576.0f, 725.0f, 40.0f, 40.0f);
    juce::Path ellipse;
    ellipse.addEllipse (40.0f, 30.0f, 500.0f, 690.0f);
    juce::Path star;
    star.addStar ({310.0f, 380.0f}, 12, 90.0f, 360.0f, 0.3f);

    const std::vector<std::pair<const char*, std::function<void (juce::Graphics&)>>> drawings = {
        {"the case's drop shadow",
            [&] (juce::Graphics& g) {
                juce::DropShadow (juce::Colours::black.withAlpha (0.6f), 18, {0, 9}).drawForPath (g, caseShape);
            }},
        {"a wide glow around a star",
            [&] (juce::Graphics& g) {
                juce::DropShadow (juce::Colours::limegreen, 40, {-7, 3}).drawForPath (g, star);
            }},
        {"a gradient ellipse under a star clip",
            [&] (juce::Graphics& g)
            {
                g.reduceClipRegion (star, juce::AffineTransform());
                g.setGradientFill (juce::ColourGradient (
                    juce::Colours::orange, 0.0f, 0.0f, juce::Colours::navy, 620.0f, 760.0f, false));
                g.fillPath (ellipse);
            }},
        {"an outline at scale 2, with the clip saved and restored",
            [&] (juce::Graphics& g)
            {
                g.addTransform (juce::AffineTransform::scale (2.0f));
                g.reduceClipRegion (ellipse, juce::AffineTransform());
                {
                    // The excluded square applies only within this scope. Once the state is
                    // restored, the star is clipped by the ellipse alone and may paint over the
                    // square again.
                    const juce::Graphics::ScopedSaveState saved (g);
                    g.excludeClipRegion ({100, 100, 200, 200});
                    g.setColour (juce::Colours::red);
                    g.strokePath (caseShape, juce::PathStrokeType (9.0f));
                }
                g.setColour (juce::Colours::blue.withAlpha (0.5f));
                g.fillPath (star);
            }},
    };

    const auto draw = [] (const std::function<void (juce::Graphics&)>& drawing)
    {
        // The canvas has room for the scale 2 drawing: the case's right edge at 598 lands on 1196.
        // It must start clear because the comparison also covers pixels that a drawing never
        // touches.
        auto image = softwareImage (juce::Image::ARGB, 1240, 1520, true);
        juce::Graphics g (image);
        drawing (g);
        return image;
    };

    std::vector<juce::Image> expected;
    for (const auto& [name, drawing] : drawings)
    {
        // Each reference is drawn with nothing to reuse. The images in expected keep their
        // storage, so later drawings cannot be handed it.
        RecycledBlocks::releaseAll();
        expected.push_back (draw (drawing));
    }

    // All 16 ordered pairs run, each drawing after itself included. The store is not emptied
    // between them, so blocks from earlier pairs may be reused too.
    for (std::size_t before = 0; before < drawings.size(); ++before)
        for (std::size_t i = 0; i < drawings.size(); ++i)
        {
            SCOPED_TRACE (std::string (drawings[i].first) + " after " + drawings[before].first);
            // The returned image is dropped at once, which frees its storage before the next
            // drawing asks for some.
            draw (drawings[before].second);
            EXPECT_GT (RecycledBlocks::numKept(), 0u);
            EXPECT_TRUE (sameBytes (draw (drawings[i].second), expected[i]));
        }
}

// A blur's result is an image in kept storage, which the last blur left full of its own values.
TEST_F (RecycledBlocksTest, BlursAreStocksWhateverWasBlurredBefore)
{
    struct Blur
    {
        int width, height, radius;
    };
    const Blur blurs[] = {{614, 763, 18}, {600, 760, 3}, {1228, 1526, 18}, {700, 500, 40}};

    // The fixed seed gives the same noise on every run, so a failure can be repeated.
    juce::Random random (22);
    for (const auto& before : blurs)
        for (const auto& blur : blurs)
        {
            SCOPED_TRACE (std::to_string (blur.width) + " x " + std::to_string (blur.height) + " radius " +
                          std::to_string (blur.radius) + " after " + std::to_string (before.width) + " x " +
                          std::to_string (before.height));

            auto noise = softwareImage (juce::Image::SingleChannel, before.width, before.height, false);
            {
                // The inner scope ends the write access before the blur reads the image; the
                // Graphics below is scoped for the same reason.
                const juce::Image::BitmapData pixels (noise, juce::Image::BitmapData::writeOnly);
                for (int y = 0; y < before.height; ++y)
                    for (int x = 0; x < before.width; ++x)
                        pixels.getLinePointer (y)[x] = static_cast<juce::uint8> (random.nextInt (256));
            }
            juce::Image discarded;
            juce::ImageEffects::applySingleChannelBoxBlurEffect (before.radius, noise, discarded);

            auto input = softwareImage (juce::Image::SingleChannel, blur.width, blur.height, true);
            {
                juce::Graphics g (input);
                g.setColour (juce::Colours::white);
                // The margin of 30 gives the blur a blank border to spread into. Radius 40 is
                // wider than that margin.
                g.fillRoundedRectangle (input.getBounds().toFloat().reduced (30.0f), 40.0f);
            }
            juce::Image actual;
            juce::ImageEffects::applySingleChannelBoxBlurEffect (blur.radius, input, actual);
            // The stock blur works on the same input, so any difference comes from the blur
            // itself. An empty difference means a match; otherwise its text is the failure
            // message.
            lexiphon::sides::stock::BoxBlur expected (lexiphon::sides::toBitmap (input));
            expected.blur (blur.radius);
            const auto difference =
                lexiphon::sides::firstDifference (lexiphon::sides::toBitmap (actual), expected.result());
            EXPECT_TRUE (difference.empty()) << difference;
        }
}

// Other threads paint too (into images of their own); their blocks are the C library's, never kept.
TEST_F (RecycledBlocksTest, BlocksFreedOffTheMessageThreadAreNotKept)
{
    // Allocated on this thread but released on the other, this image shows that the freeing thread
    // decides, not the allocating one.
    auto madeHere = softwareImage (juce::Image::ARGB, 620, 760, true);

    std::thread other (
        [&]
        {
            leaveDirtyBlock (juce::Image::ARGB, 620, 760);
            // Drops the last reference, so the pixels are freed on this thread.
            madeHere = {};
        });
    // The join must come before the count: by then both blocks have been freed, and madeHere is no
    // longer shared.
    other.join();

    EXPECT_EQ (RecycledBlocks::numKept(), 0u);

    // The same block freed on this thread is kept, so the zero above is not due to its size.
    leaveDirtyBlock (juce::Image::ARGB, 620, 760);
    EXPECT_EQ (RecycledBlocks::numKept(), 1u);
}
