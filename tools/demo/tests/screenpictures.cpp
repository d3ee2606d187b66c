/*
 * Finds four-colour 2 x 2 pictures on a screen grab and tells a picture from a flat area. For the
 * first, regionsOf() samples the grab on a coarse grid, matches each sample to one of the four
 * colours and flood-fills equal neighbours into boxes; quadrantPictures() then starts from each
 * box of colour 0 and looks for three others whose edges meet it. showsPicture() needs none of
 * this: it counts coarse colours, so it works for any picture content.
 */
#include "screenpictures.h"

#include <QColor>
#include <QHash>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>

#include "fake_media/media_source.h"

namespace demotest {

namespace {

constexpr int kStep = 4;        // screen pixels per grid cell
constexpr int kTolerance = 8;   // as the picture tests of the video library
constexpr int kMinCells = 100;  // a quarter smaller than 40 x 40 pixels is no picture
constexpr int kSlack = 3;       // grid cells between quarters that meet

struct Region {
    // Index into quadrantColours(); quadrantPictures() expects 0 top left, 1 top right, 2 bottom
    // left and 3 bottom right.
    int colour;
    int left, top, right, bottom;  // grid cells, inclusive
    int cells;
};

int classify(const QColor& got, const std::array<fake_media::Rgb, 4>& colours) {
    for (int q = 0; q < 4; ++q) {
        if (std::abs(got.red() - colours[q].r) <= kTolerance && std::abs(got.green() - colours[q].g) <= kTolerance &&
            std::abs(got.blue() - colours[q].b) <= kTolerance)
            return q;
    }
    return -1;
}

// The connected areas of one colour on the grid, large ones only.
std::vector<Region> regionsOf(const QImage& shot) {
    const auto colours = fake_media::quadrantColours();
    // The division drops a partial cell at the right and bottom edges, which keeps x * kStep
    // inside the image.
    const int w = shot.width() / kStep;
    const int h = shot.height() / kStep;
    std::vector<int> grid(static_cast<size_t>(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) grid[y * w + x] = classify(shot.pixelColor(x * kStep, y * kStep), colours);
    std::vector<char> seen(grid.size(), 0);
    std::vector<Region> found;
    std::vector<int> stack;
    for (int start = 0; start < w * h; ++start) {
        if (seen[start] || grid[start] < 0) continue;
        // The box starts inside out, so the first cell popped sets all four edges.
        Region r{grid[start], w, h, -1, -1, 0};
        stack.assign(1, start);
        // Cells are marked when pushed, not when popped, so none is on the stack twice.
        seen[start] = 1;
        while (!stack.empty()) {
            const int at = stack.back();
            stack.pop_back();
            const int x = at % w, y = at / w;
            r.left = std::min(r.left, x);
            r.right = std::max(r.right, x);
            r.top = std::min(r.top, y);
            r.bottom = std::max(r.bottom, y);
            ++r.cells;
            const int next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            for (const auto& n : next) {
                // Without the column checks, x - 1 in column 0 would index the last cell of the
                // row above.
                if (n[0] < 0 || n[1] < 0 || n[0] >= w || n[1] >= h) continue;
                const int i = n[1] * w + n[0];
                if (!seen[i] && grid[i] == r.colour) {
                    seen[i] = 1;
                    stack.push_back(i);
                }
            }
        }
        if (r.cells >= kMinCells) found.push_back(r);
    }
    return found;
}

bool close(int a, int b) { return std::abs(a - b) <= kSlack; }

}  // namespace

std::vector<QRect> quadrantPictures(const QImage& shot) {
    const std::vector<Region> regions = regionsOf(shot);
    const auto find = [&](int colour, const std::function<bool(const Region&)>& fits) -> const Region* {
        for (const Region& r : regions)
            if (r.colour == colour && fits(r)) return &r;
        return nullptr;
    };
    std::vector<QRect> pictures;
    for (const Region& red : regions) {
        if (red.colour != 0) continue;
        // With red ending at cell 39, green may start at cells 37 to 43, and its top must lie
        // within the same slack of red's.
        const Region* green = find(1, [&](const Region& r) { return close(r.left, red.right + 1) && close(r.top, red.top); });
        const Region* blue = find(2, [&](const Region& r) { return close(r.top, red.bottom + 1) && close(r.left, red.left); });
        if (!green || !blue) continue;
        // The fourth quarter must meet both the one on its left and the one above, which ties the
        // two together.
        const Region* white = find(3, [&](const Region& r) {
            return close(r.left, blue->right + 1) && close(r.top, green->bottom + 1);
        });
        if (!white) continue;
        // Both corners are inclusive: cells 0 to 79 become pixels 0 to 319, hence the + 1 before
        // scaling and the - 1 after.
        pictures.push_back(QRect(QPoint(red.left * kStep, red.top * kStep),
                                 QPoint((green->right + 1) * kStep - 1, (blue->bottom + 1) * kStep - 1)));
    }
    std::sort(pictures.begin(), pictures.end(), [](const QRect& a, const QRect& b) {
        return a.top() != b.top() ? a.top() < b.top() : a.left() < b.left();
    });
    return pictures;
}

bool showsPicture(const QImage& shot, const QRect& area) {
    // A fifth is cut from each side, so 400 pixels leave the middle 240 and borders do not count.
    // An area wholly off the screen ends up empty and shows nothing.
    const QRect middle = area.adjusted(area.width() / 5, area.height() / 5, -area.width() / 5, -area.height() / 5)
                             .intersected(shot.rect());
    if (middle.isEmpty()) return false;
    QHash<int, int> buckets;
    int samples = 0;
    for (int y = middle.top(); y <= middle.bottom(); y += kStep) {
        for (int x = middle.left(); x <= middle.right(); x += kStep) {
            const QColor c = shot.pixelColor(x, y);
            // Each channel is cut to eight levels, so slight shading mostly stays in one bucket.
            ++buckets[(c.red() / 32) << 16 | (c.green() / 32) << 8 | (c.blue() / 32)];
            ++samples;
        }
    }
    int most = 0;
    for (int count : buckets) most = std::max(most, count);
    // The commonest bucket must hold less than 80 percent: of 100 samples, 79 alike are a picture
    // and 80 are not.
    return most * 10 < samples * 8;
}

}  // namespace demotest
