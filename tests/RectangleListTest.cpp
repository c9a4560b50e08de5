// A list of float rectangles merged by add(), which cuts each new rectangle around those already in the
// list: the pieces must cover what the rectangles cover, once, and the merge must end. Without the fix a
// piece whose edge rounds past the edge it was cut at is cut again, and again, until memory runs out.

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Rects = std::vector<juce::Rectangle<float>>;

juce::RectangleList<float> merged (const Rects& rects)
{
    juce::RectangleList<float> list;
    for (const auto& r : rects)
        list.add (r);
    return list;
}

long residentMegabytes()
{
    std::ifstream statm ("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * sysconf (_SC_PAGESIZE) / (1024 * 1024);
}

// Whether merging each list ends within 20 s and 512 MB, tried in a child process so that a merge that
// runs on cannot take the test's own memory.
bool mergesEnd (const std::vector<Rects>& lists)
{
    const auto child = fork();
    if (child == 0)
    {
        alarm (20);
        std::thread (
            []
            {
                for (;;)
                {
                    if (residentMegabytes() > 512)
                        _exit (2);
                    std::this_thread::sleep_for (std::chrono::milliseconds (5));
                }
            })
            .detach();
        for (const auto& rects : lists)
            merged (rects);
        _exit (0);
    }
    int status = 0;
    waitpid (child, &status, 0);
    return WIFEXITED (status) && WEXITSTATUS (status) == 0;
}

// The area the rectangles cover, in double, over the grid of their edges.
double unionArea (const Rects& rects)
{
    std::set<double> xs, ys;
    for (const auto& r : rects)
    {
        xs.insert ({r.getX(), r.getRight()});
        ys.insert ({r.getY(), r.getBottom()});
    }
    const std::vector<double> x (xs.begin(), xs.end()), y (ys.begin(), ys.end());
    double area = 0.0;
    for (size_t i = 0; i + 1 < x.size(); ++i)
        for (size_t j = 0; j + 1 < y.size(); ++j)
        {
            const auto cx = (x[i] + x[i + 1]) / 2.0, cy = (y[j] + y[j + 1]) / 2.0;
            for (const auto& r : rects)
                if (!r.isEmpty() && r.getX() <= cx && cx <= r.getRight() && r.getY() <= cy && cy <= r.getBottom())
                {
                    area += (x[i + 1] - x[i]) * (y[j + 1] - y[j]);
                    break;
                }
        }
    return area;
}

double area (const juce::Rectangle<float>& r)
{
    return (double) r.getWidth() * (double) r.getHeight();
}

// The pieces cover the rectangles' area, within the rounding of their edges, and do not overlap.
void expectCoversOnce (const Rects& rects)
{
    const auto list = merged (rects);
    const auto expected = unionArea (rects);
    double total = 0.0, overlap = 0.0;
    for (int i = 0; i < list.getNumRectangles(); ++i)
    {
        total += area (list.getRectangle (i));
        for (int j = i + 1; j < list.getNumRectangles(); ++j)
            overlap += area (list.getRectangle (i).getIntersection (list.getRectangle (j)));
    }
    EXPECT_NEAR (total, expected, 1.0e-5 * expected);
    EXPECT_LE (overlap, 1.0e-5 * expected);
}

std::string describe (const Rects& rects)
{
    std::string text;
    for (const auto& r : rects)
        text += "(" + r.toString().toStdString() + ") ";
    return text;
}

TEST (RectangleListTest, PieceWhoseEdgeRoundsPastTheCutIsNotCutAgain)
{
    const std::vector<std::pair<const char*, Rects>> cases{
        // 0.7 + (1.9 - 0.7) rounds above 1.9.
        {"right edge", {{0.0f, 0.0f, 1.9f, 10.0f}, {0.7f, 5.0f, 2.0f, 15.0f}}},
        {"bottom edge", {{0.0f, 0.0f, 10.0f, 1.9f}, {5.0f, 0.7f, 15.0f, 2.0f}}},
        {"both edges", {{0.0f, 0.0f, 1.9f, 1.9f}, {0.7f, 0.7f, 2.0f, 2.0f}}},
        // What the drawing fuzzer found: two rectangles a hundred thousand pixels and 1.5e29 across.
        {"huge", {{-131070.0f, -1.48513959e29f, 1.48513959e29f, 1.48513959e29f},
                     {3.69731403e28f, -131070.0f, 1.48513949e29f, 131100.0f}}},
        // Exact edges, which never ran on, merge as before.
        {"exact", {{0.0f, 0.0f, 2.0f, 10.0f}, {0.5f, 5.0f, 2.0f, 15.0f}, {-1.0f, 2.0f, 8.0f, 1.0f}}},
    };

    for (const auto& [name, rects] : cases)
    {
        SCOPED_TRACE (name);
        ASSERT_TRUE (mergesEnd ({rects})) << describe (rects);
        expectCoversOnce (rects);
    }
}

// Lists of two to six rectangles in tenths of a pixel, as an editor's layout gives them: the stock merge
// runs on within the first two thousand.
TEST (RectangleListTest, ListsOfRectanglesInTenthsMerge)
{
    std::mt19937 random (20270105);
    std::uniform_int_distribution<int> tenths (-3000, 3000);
    std::vector<Rects> lists (2000);
    for (auto& rects : lists)
    {
        rects.resize (2 + random() % 5);
        for (auto& r : rects)
        {
            const auto x = (float) tenths (random) / 10.0f, y = (float) tenths (random) / 10.0f;
            const auto w = (float) std::abs (tenths (random)) / 10.0f, h = (float) std::abs (tenths (random)) / 10.0f;
            r = {x, y, w, h};
        }
    }

    ASSERT_TRUE (mergesEnd (lists));
    for (const auto& rects : lists)
    {
        SCOPED_TRACE (describe (rects));
        expectCoversOnce (rects);
    }
}
} // namespace
