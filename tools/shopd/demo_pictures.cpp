/*
 * Draws the shop's images as SVG text: film posters, the logo, a square account pattern and the
 * help icons. A poster picks a look from the film's category, seeds a small generator from its
 * names and id, and passes that one generator through the palette choice, the scene choice and the
 * scene's drawing function, each appending to the same string. The order of random draws is
 * therefore part of the result: adding or dropping one changes what is drawn after it. Later
 * markup paints over earlier markup, so sky, scene, shade and text must stay in that order. The
 * account pattern uses the same hash and generator to fill a grid of cells.
 */
#include "shopd/demo_pictures.h"

#include "shopd/html_page.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace corvala::shopd {

namespace {

// The names are in single quotes because the list is pasted into a double-quoted attribute. A
// renderer takes the first font it has, and sans-serif is the last resort.
constexpr const char *kFontFamily = "'WenQuanYi Micro Hei','Noto Sans CJK SC','Microsoft YaHei',sans-serif";

// The picture of one film must not change between runs: a small generator
// of our own, seeded from the film.
class PictureRandom {
public:
    // A state of zero would stay zero through all the shifts and xors, so a zero seed is replaced
    // by a fixed non-zero one.
    explicit PictureRandom(unsigned long long seed) : state_(seed ? seed : 0x9e3779b97f4a7c15ULL) {}
    // One xorshift step: it changes the state and returns it, so each call moves the sequence on
    // for whoever shares the generator.
    unsigned long long next()
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return state_;
    }
    // Gives 0 to n - 1. For n of zero or less it returns 0 without drawing, so the sequence
    // doesn't advance.
    int below(int n) { return n > 0 ? static_cast<int>(next() % static_cast<unsigned long long>(n)) : 0; }
    // Both ends are included: between(3, 14) asks below(12) for 0 to 11 and adds 3. If hi is less
    // than lo, the result is lo.
    int between(int lo, int hi) { return lo + below(hi - lo + 1); }

private:
    unsigned long long state_;
};

// Mixes each byte in by xor and then multiplies, with unsigned overflow wrapping as intended. The
// seed goes in before the first byte, so the same text gives different results under different
// seeds.
unsigned long long textHash(const std::string &text, unsigned long long seed)
{
    unsigned long long h = 1469598103934665603ULL ^ seed;
    // The unsigned type matters: UTF-8 bytes above 0x7F would otherwise be sign-extended where
    // char is signed, and the pictures would differ between platforms.
    for (unsigned char c : text)
        h = (h ^ c) * 1099511628211ULL;
    return h;
}

std::string num(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    std::string s = buf;
    if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0)
        s.resize(s.size() - 2);
    return s;
}

// Keeps whole coordinates away from the double version. A size_t fits neither overload better and
// is ambiguous, so callers must cast it first.
std::string num(int v)
{
    return std::to_string(v);
}

// No row of the look table names Road; it is reached only when filmPosterSvg swaps a Hills scene
// for another quiet one.
enum class Scene {
    Stars,
    City,
    Hills,
    Moon,
    Disc,
    Sea,
    Road
};

// SVG colour strings. The first two are the ends of the sky gradient, and accent colours the
// lights, suns and lines. They go into attributes unescaped, so they must stay plain colour
// values.
struct Palette {
    const char *top;
    const char *bottom;
    const char *accent;
};

// One row of the look table. The film's generator chooses between the two palettes, so a different
// array size also needs a change to the below(2) call in filmPosterSvg.
struct GenreLook {
    const char *genre;
    Scene scene;
    std::array<Palette, 2> palettes;
};

// The first genre of the category decides the scene and the colours.
const GenreLook kLooks[] = {
    {"科幻", Scene::Stars, {{{"#050b24", "#1f4e8c", "#7fd3ff"}, {"#12002b", "#4b2a8a", "#c49bff"}}}},
    {"奇幻", Scene::Stars, {{{"#1b0b3a", "#6a3d9a", "#ffd27f"}, {"#082a2a", "#2a7a6a", "#d7ffb0"}}}},
    {"动作", Scene::City, {{{"#1a0505", "#a3261b", "#ffb347"}, {"#0b0b12", "#3b4b6b", "#ff6a3d"}}}},
    {"犯罪", Scene::City, {{{"#070707", "#3a3a3a", "#e0c070"}, {"#0a0f14", "#28404f", "#d0e4f0"}}}},
    {"惊悚", Scene::City, {{{"#0a0a0a", "#4a1010", "#f0f0f0"}, {"#050d0a", "#1c3b2f", "#b6ff9e"}}}},
    {"悬疑", Scene::Moon, {{{"#06101c", "#2c4660", "#e8eef5"}, {"#0d0d1a", "#3c3760", "#f5e6b0"}}}},
    {"恐怖", Scene::Moon, {{{"#000000", "#3b0a0a", "#ff3b30"}, {"#05070a", "#213028", "#d8ffd0"}}}},
    {"爱情", Scene::Hills, {{{"#ff9a8b", "#ff6a88", "#fff2e0"}, {"#fbc2eb", "#a18cd1", "#ffffff"}}}},
    {"剧情", Scene::Hills, {{{"#f6d365", "#fda085", "#5a3a22"}, {"#89a4c7", "#3d5a80", "#f0e6d0"}}}},
    {"家庭", Scene::Hills, {{{"#a8e063", "#56ab2f", "#fffbe0"}, {"#ffe29f", "#ffa99f", "#6b3e26"}}}},
    {"喜剧", Scene::Hills, {{{"#ffe259", "#ffa751", "#c0392b"}, {"#84fab0", "#8fd3f4", "#1d3557"}}}},
    {"动画", Scene::Hills, {{{"#a1c4fd", "#c2e9fb", "#ff7b54"}, {"#d4fc79", "#96e6a1", "#2d6a4f"}}}},
    {"冒险", Scene::Hills, {{{"#f2994a", "#7b4397", "#fff0c0"}, {"#4ca1af", "#2c3e50", "#ffe08a"}}}},
    {"武侠", Scene::Hills, {{{"#d7d2cc", "#304352", "#8b0000"}, {"#e6dada", "#274046", "#b22222"}}}},
    {"历史", Scene::Hills, {{{"#c79081", "#2e1f1a", "#f3d9a4"}, {"#b79891", "#413b34", "#f5e1b8"}}}},
    {"传记", Scene::Hills, {{{"#bdc3c7", "#2c3e50", "#f1c40f"}, {"#d3cbb8", "#6d6027", "#fffbe6"}}}},
    {"战争", Scene::Hills, {{{"#3e5151", "#decba4", "#5b1a0e"}, {"#434343", "#8a6d3b", "#f2e3c6"}}}},
    {"灾难", Scene::Sea, {{{"#232526", "#f09819", "#fff4d6"}, {"#1e130c", "#9a8478", "#ffd59e"}}}},
    {"纪录片", Scene::Sea, {{{"#2193b0", "#6dd5ed", "#ffffff"}, {"#134e5e", "#71b280", "#f7ffe8"}}}},
    {"电视剧", Scene::City, {{{"#0f2027", "#2c5364", "#ffd166"}, {"#1d2671", "#c33764", "#ffe0f0"}}}},
    {"音乐CD", Scene::Disc, {{{"#141e30", "#243b55", "#e0c3fc"}, {"#3a1c71", "#d76d77", "#ffaf7b"}}}},
};

// Tries the text before the first slash for an exact match, then looks for any known genre
// anywhere in the category. The second pass follows table order, not category order: with an
// unknown first genre followed by 喜剧/动作, the row for 动作 wins because it stands higher. The
// reference points into a static table and stays valid.
const GenreLook &lookFor(const std::string &category)
{
    const std::string first = category.substr(0, category.find('/'));
    for (const GenreLook &look : kLooks)
        if (first == look.genre)
            return look;
    for (const GenreLook &look : kLooks)
        if (category.find(look.genre) != std::string::npos)
            return look;
    // The index counts from zero and lands on the 剧情 row, so a row inserted above that one shifts
    // the default. An empty category ends up here too.
    return kLooks[8]; // a plain drama look
}

// Scatters 70 dots with radii from 0.3 to 1.4 over the upper part of the picture, then lays a
// ringed planet over them.
void drawStars(std::string &svg, PictureRandom &r, const Palette &p)
{
    for (int i = 0; i < 70; ++i) {
        const double radius = r.between(3, 14) / 10.0;
        svg += "<circle cx=\"" + num(r.between(0, 240)) + "\" cy=\"" + num(r.between(0, 220)) + "\" r=\"" +
               num(radius) + "\" fill=\"#fff\" opacity=\"" + num(r.between(3, 10) / 10.0) + "\"/>";
    }
    // Separate declarators are evaluated left to right, so the three draws have a fixed order.
    const int cx = r.between(60, 180), cy = r.between(70, 130), radius = r.between(34, 58);
    svg += "<defs><radialGradient id=\"planet\" cx=\"35%\" cy=\"35%\"><stop offset=\"0\" stop-color=\"";
    svg += p.accent;
    svg += "\"/><stop offset=\"1\" stop-color=\"";
    svg += p.bottom;
    svg += "\"/></radialGradient></defs>";
    svg += "<circle cx=\"" + num(cx) + "\" cy=\"" + num(cy) + "\" r=\"" + num(radius) + "\" fill=\"url(#planet)\"/>";
    // The ring is a flat ellipse scaled from the planet: radius 40 gives 68 by 14. The rotation
    // names the planet's centre, as it would otherwise turn about the picture's origin and move
    // the ring away.
    svg += "<ellipse cx=\"" + num(cx) + "\" cy=\"" + num(cy) + "\" rx=\"" + num(radius * 1.7) + "\" ry=\"" +
           num(radius * 0.35) + "\" fill=\"none\" stroke=\"" + p.accent +
           "\" stroke-width=\"3\" opacity=\"0.7\" "
           "transform=\"rotate(-18 " +
           num(cx) + " " + num(cy) + ")\"/>";
}

// Works from back to front: beams, then buildings from left to right, each with its own windows.
void drawCity(std::string &svg, PictureRandom &r, const Palette &p)
{
    // Light beams behind a skyline with lit windows.
    for (int i = 0; i < 3; ++i) {
        const int x = r.between(20, 220);
        // Each beam is a thin triangle with its point at the bottom and a top edge 30 wide. For x
        // = 100 and i = 1 the corners are 100,260 and 50,0 and 80,0.
        svg += "<polygon points=\"" + num(x) + ",260 " + num(x - 60 + i * 10) + ",0 " + num(x - 30 + i * 10) +
               ",0\" fill=\"" + p.accent + "\" opacity=\"0.12\"/>";
    }
    int x = 0;
    while (x < 240) {
        const int w = r.between(18, 38), h = r.between(60, 170);
        // The extra 90 takes every building down to y = 340, just past the 336 edge, whatever its
        // height: h = 100 runs from 150 to 340.
        svg += "<rect x=\"" + num(x) + "\" y=\"" + num(250 - h) + "\" width=\"" + num(w) + "\" height=\"" +
               num(h + 90) + "\" fill=\"#05060a\" opacity=\"0.92\"/>";
        // Windows start 8 below the roof and 4 in from the left wall. The column test keeps a
        // 3-wide window inside the right wall: a building 18 wide gets columns at 4 and 12, not
        // 20. Each position costs one draw, lit or not.
        for (int wy = 250 - h + 8; wy < 240; wy += 12)
            for (int wx = x + 4; wx + 4 < x + w; wx += 8)
                if (r.below(100) < 28)
                    svg += "<rect x=\"" + num(wx) + "\" y=\"" + num(wy) + "\" width=\"3\" height=\"5\" fill=\"" +
                           p.accent + "\" opacity=\"0.8\"/>";
        // The width is at least 18, so the loop ends. The last building may cross the right edge,
        // where the view box cuts it off.
        x += w + r.between(0, 4);
    }
}

// A sun behind three rows of hills, each row lower and more opaque than the one behind it, which
// gives the depth.
void drawHills(std::string &svg, PictureRandom &r, const Palette &p)
{
    const int sx = r.between(50, 190), sy = r.between(80, 140);
    svg += "<circle cx=\"" + num(sx) + "\" cy=\"" + num(sy) + "\" r=\"" + num(r.between(26, 44)) + "\" fill=\"" +
           p.accent + "\" opacity=\"0.85\"/>";
    // One opacity for each layer; the loop below indexes it directly, so the two counts must
    // match.
    const char *shades[] = {"0.35", "0.55", "0.8"};
    for (int layer = 0; layer < 3; ++layer) {
        const int base = 170 + layer * 30;
        // Each hump is a quadratic curve whose control point lies 10 to 60 above the base line.
        // The curve itself rises only half as far, 5 to 30. The last hump starts at 240 and lies
        // outside the picture.
        std::string d = "M0," + num(base);
        for (int px = 0; px <= 240; px += 40)
            d += " Q" + num(px + 20) + "," + num(base - r.between(10, 60)) + " " + num(px + 40) + "," + num(base);
        d += " L240,336 L0,336 Z";
        svg += "<path d=\"" + d + "\" fill=\"#1b1b2f\" opacity=\"" + shades[layer] + "\"/>";
    }
}

void drawMoon(std::string &svg, PictureRandom &r, const Palette &p)
{
    const int cx = r.between(120, 190), cy = r.between(60, 100);
    svg += "<circle cx=\"" + num(cx) + "\" cy=\"" + num(cy) + "\" r=\"40\" fill=\"" + p.accent + "\" opacity=\"0.9\"/>";
    // A second disc in the sky's top colour, shifted right and up, covers most of the moon and
    // leaves a crescent at the lower left.
    svg += "<circle cx=\"" + num(cx + 14) + "\" cy=\"" + num(cy - 8) + "\" r=\"36\" fill=\"" + p.top +
           "\" opacity=\"0.85\"/>";
    // Bare trees: a trunk and a few forked branches each.
    for (int t = 0; t < 3; ++t) {
        // The trees stand 80 apart and move by at most 10 either way, so their trunks cannot meet.
        const int tx = 30 + t * 80 + r.between(-10, 10);
        svg += "<path d=\"M" + num(tx) + ",336 L" + num(tx + 2) + ",200";
        for (int b = 0; b < 4; ++b) {
            const int by = 210 + b * 22;
            // The lowercase l is relative to the fork on the trunk, and the negated draw points
            // the branch upwards, since y grows downwards in SVG.
            svg += " M" + num(tx + 1) + "," + num(by) + " l" + num(r.between(-30, 30)) + "," + num(-r.between(15, 35));
        }
        svg += "\" stroke=\"#050505\" stroke-width=\"4\" fill=\"none\" stroke-linecap=\"round\"/>";
    }
    // Drawn last so that the ground covers the feet of the trunks.
    svg += "<rect x=\"0\" y=\"290\" width=\"240\" height=\"46\" fill=\"#050505\"/>";
}

// The sun reaches down to y = 216 and the first wave band starts at about 180, so the sun seems to
// sink into the water. Each band is filled to the bottom edge, so the overlaps darken the sea
// towards the viewer.
void drawSea(std::string &svg, PictureRandom &r, const Palette &p)
{
    svg += "<circle cx=\"" + num(r.between(60, 180)) + "\" cy=\"170\" r=\"46\" fill=\"" + p.accent +
           "\" opacity=\"0.8\"/>";
    for (int w = 0; w < 6; ++w) {
        const int y = 180 + w * 18;
        std::string d = "M0," + num(y);
        for (int px = 0; px < 240; px += 30)
            d += " q15," + num(-r.between(4, 12)) + " 30,0";
        d += " L240,336 L0,336 Z";
        svg += "<path d=\"" + d + "\" fill=\"#0b2233\" opacity=\"" + num(0.25 + w * 0.1) + "\"/>";
    }
}

void drawRoad(std::string &svg, PictureRandom &r, const Palette &p)
{
    // A road running to the horizon under a low sun.
    const int horizon = r.between(150, 190), vanish = r.between(90, 150);
    svg += "<circle cx=\"" + num(vanish + r.between(-40, 40)) + "\" cy=\"" + num(horizon - 6) + "\" r=\"30\" fill=\"" +
           p.accent + "\" opacity=\"0.85\"/>";
    // The ground goes over the sun, whose centre is 6 above the horizon, and leaves little more
    // than its upper half bright.
    svg += "<rect x=\"0\" y=\"" + num(horizon) + "\" width=\"240\" height=\"" + num(336 - horizon) +
           "\" fill=\"#141a22\" opacity=\"0.9\"/>";
    // The road is 4 wide at the horizon and 160 wide at the bottom, from 40 to 200. The dashed
    // line ends at 120, the middle of that edge.
    svg += "<polygon points=\"" + num(vanish - 2) + "," + num(horizon) + " " + num(vanish + 2) + "," + num(horizon) +
           " 200,336 40,336\" fill=\"#2b2f36\"/>";
    svg += "<path d=\"M" + num(vanish) + "," + num(horizon) + " L120,336\" stroke=\"" + p.accent +
           "\" stroke-width=\"3\" stroke-dasharray=\"10 12\" opacity=\"0.8\"/>";
}

void drawDisc(std::string &svg, PictureRandom &r, const Palette &p)
{
    const int cx = 120, cy = 130;
    svg += "<circle cx=\"" + num(cx) + "\" cy=\"" + num(cy) + "\" r=\"92\" fill=\"#0a0a0a\"/>";
    // The grooves run from 86 down to 38, which keeps them clear of the label of radius 32.
    for (int ring = 86; ring > 36; ring -= 6)
        svg += "<circle cx=\"" + num(cx) + "\" cy=\"" + num(cy) + "\" r=\"" + num(ring) +
               "\" fill=\"none\" stroke=\"#2a2a2a\" stroke-width=\"1\"/>";
    svg += "<circle cx=\"" + num(cx) + "\" cy=\"" + num(cy) + "\" r=\"32\" fill=\"" + p.accent + "\"/>";
    svg += "<circle cx=\"" + num(cx) + "\" cy=\"" + num(cy) + "\" r=\"4\" fill=\"" + p.top + "\"/>";
    // The draw supplies the digit after "0.", so it has to stay a single digit: 10 would read as
    // 0.10.
    svg += "<path d=\"M" + num(cx - 70) + "," + num(cy - 40) + " A80,80 0 0 1 " + num(cx - 10) + "," + num(cy - 82) +
           "\" stroke=\"#fff\" stroke-width=\"6\" fill=\"none\" opacity=\"0." + num(r.between(2, 4)) + "\"/>";
}

// Splits a long title into two lines of about equal length, at a colon or
// a middle dot when there is one near the middle.
std::vector<std::string> titleLines(const std::string &title)
{
    std::vector<size_t> starts; // byte offset of each code point
    for (size_t i = 0; i < title.size(); ++i)
        if ((static_cast<unsigned char>(title[i]) & 0xC0) != 0x80)
            starts.push_back(i);
    // Up to eight code points fit on one line. An empty title also returns here, as one empty
    // line, so callers get at least one entry.
    if (starts.size() <= 8)
        return {title};
    // The fallback cuts at the middle code point, not the middle byte, so no character is split.
    size_t cut = starts[starts.size() / 2];
    // Marks are tried in this order, and only the first place each one occurs. The window is in
    // bytes: nine three-byte characters make 27 bytes, so a colon at byte 12 lies between 6 and
    // 20. The cut comes after the mark, at byte 15, which leaves the colon on the first line.
    for (const char *mark : {"：", "·", " "}) {
        const size_t at = title.find(mark);
        if (at != std::string::npos && at > title.size() / 4 && at < title.size() * 3 / 4) {
            cut = at + std::string(mark).size();
            break;
        }
    }
    return {title.substr(0, cut), title.substr(cut)};
}

// The order decides mixed formats: one that starts with 3D but also contains 4K is shown as 4K
// UHD. 3D counts only at the start, and anything unrecognised, even an empty text, becomes 1080P.
std::string pictureFormat(const std::string &format)
{
    if (format.find("2160P") != std::string::npos || format.find("4K") != std::string::npos)
        return "4K UHD";
    if (format.rfind("3D", 0) == 0)
        return "3D";
    if (format.find("APE") != std::string::npos)
        return "无损";
    return "1080P";
}

} // namespace

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so 科幻 gives 2 for its 6
// bytes. A combining mark counts as a character of its own.
size_t utf8Length(const std::string &utf8)
{
    size_t n = 0;
    for (unsigned char c : utf8)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n;
}

// The gradient ids are fixed names, so a poster should stay a document of its own: several inlined
// in one page would clash over them.
std::string filmPosterSvg(const ShopFilm &film)
{
    const GenreLook &look = lookFor(film.category);
    // Only the names and the id feed the seed. A new score or release date leaves the artwork
    // alone, while a renamed film gets a new picture.
    PictureRandom r(textHash(film.chineseName + film.englishName, static_cast<unsigned long long>(film.id)));
    const Palette &p = look.palettes[static_cast<size_t>(r.below(2))];

    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"240\" height=\"336\" viewBox=\"0 0 240 336\">";
    svg += "<title>" + escapeHtml(film.chineseName) + "</title>";
    svg += "<defs><linearGradient id=\"sky\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\"><stop offset=\"0\" stop-color=\"";
    svg += p.top;
    svg += "\"/><stop offset=\"1\" stop-color=\"";
    svg += p.bottom;
    svg += "\"/></linearGradient><linearGradient id=\"shade\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">"
           "<stop offset=\"0.45\" stop-color=\"#000\" stop-opacity=\"0\"/>"
           "<stop offset=\"1\" stop-color=\"#000\" stop-opacity=\"0.85\"/></linearGradient></defs>";
    svg += "<rect width=\"240\" height=\"336\" fill=\"url(#sky)\"/>";
    // Quiet genres share a few scenes, so that a shelf of them varies.
    Scene scene = look.scene;
    // This costs one extra draw, and only for Hills. A look that names Sea directly keeps it.
    if (scene == Scene::Hills) {
        const Scene quiet[] = {Scene::Hills, Scene::Sea, Scene::Road};
        scene = quiet[r.below(3)];
    }
    // Every Scene value has a case and there is no default, so a new value needs its own case here
    // or the poster shows bare sky.
    switch (scene) {
    case Scene::Stars:
        drawStars(svg, r, p);
        break;
    case Scene::City:
        drawCity(svg, r, p);
        break;
    case Scene::Hills:
        drawHills(svg, r, p);
        break;
    case Scene::Moon:
        drawMoon(svg, r, p);
        break;
    case Scene::Sea:
        drawSea(svg, r, p);
        break;
    case Scene::Disc:
        drawDisc(svg, r, p);
        break;
    case Scene::Road:
        drawRoad(svg, r, p);
        break;
    }
    // The shade is clear down to 45% of the height and then darkens to 85% black, which keeps the
    // white text readable on pale palettes.
    svg += "<rect width=\"240\" height=\"336\" fill=\"url(#shade)\"/>";

    const std::string font = std::string(" font-family=\"") + kFontFamily + "\"";
    // Picture format at the top left, the score at the top right.
    const std::string format = pictureFormat(film.format);
    // Allows 8 for each character plus 7 of padding on either side: 1080P gives 5 * 8 + 14 = 54.
    svg += "<rect x=\"10\" y=\"10\" rx=\"3\" width=\"" + num(static_cast<int>(utf8Length(format)) * 8 + 14) +
           "\" height=\"18\" fill=\"#000\" opacity=\"0.55\"/><text x=\"17\" y=\"23\" font-size=\"11\" "
           "font-weight=\"bold\" fill=\"#fff\"" +
           font + ">" + escapeHtml(format) + "</text>";
    // The score is text, and both an empty one and exactly "0" mean there is no badge.
    if (!film.imdbScore.empty() && film.imdbScore != "0") {
        svg += "<rect x=\"168\" y=\"10\" rx=\"3\" width=\"62\" height=\"18\" fill=\"#f5c518\"/>"
               "<text x=\"199\" y=\"23\" font-size=\"11\" font-weight=\"bold\" text-anchor=\"middle\" fill=\"#000\"" +
               font + ">IMDb " + escapeHtml(film.imdbScore) + "</text>";
    }

    const std::vector<std::string> lines = titleLines(film.chineseName);
    // Starts at 1 so that an empty title does not cause a division by zero below.
    size_t longest = 1;
    for (const std::string &line : lines)
        longest = std::max(longest, utf8Length(line));
    // Assumes characters about as wide as the font size, so the longest line takes up to 210 of
    // the 240 units. Eight characters give 26; five would give 42 and are capped at 40.
    const int size = std::min(40, static_cast<int>(210 / longest));
    // With two lines the second baseline comes out at 266 for any size, since size + 4 is added to
    // 262 - size. That keeps the title above the English name at 292.
    int y = lines.size() > 1 ? 262 - size : 268;
    for (const std::string &line : lines) {
        svg += "<text x=\"120\" y=\"" + num(y) + "\" font-size=\"" + num(size) +
               "\" font-weight=\"bold\" text-anchor=\"middle\" fill=\"#fff\" stroke=\"#000\" stroke-opacity=\"0.35\""
               " stroke-width=\"1\"" +
               font + ">" + escapeHtml(line) + "</text>";
        y += size + 4;
    }
    if (!film.englishName.empty()) {
        const size_t n = utf8Length(film.englishName);
        // Only names over 34 characters get a fixed length, because textLength would also stretch
        // a short name to the full 216.
        svg += "<text x=\"120\" y=\"292\" font-size=\"11\" text-anchor=\"middle\" fill=\"#eee\" letter-spacing=\"1\"" +
               std::string(n > 34 ? " textLength=\"216\" lengthAdjust=\"spacingAndGlyphs\"" : "") + font + ">" +
               escapeHtml(film.englishName) + "</text>";
    }
    // A shorter or empty date is fine here: substr returns whatever there is.
    const std::string year = film.releaseDate.substr(0, 4);
    svg += "<line x1=\"70\" y1=\"302\" x2=\"170\" y2=\"302\" stroke=\"" + std::string(p.accent) +
           "\" stroke-width=\"1\" opacity=\"0.8\"/>";
    svg += "<text x=\"120\" y=\"320\" font-size=\"11\" text-anchor=\"middle\" fill=\"#ddd\"" + font + ">" +
           escapeHtml(year + "  ·  " + film.category) + "</text>";
    svg += "</svg>\n";
    return svg;
}

std::string shopLogoSvg(int height)
{
    // A disk platter with a play mark: films delivered on hard disks.
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(height) + "\" height=\"" + num(height) +
           "\" viewBox=\"0 0 48 48\" style=\"vertical-align:middle\">"
           "<defs><linearGradient id=\"logo\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"1\"><stop offset=\"0\" "
           "stop-color=\"#ffb703\"/><stop offset=\"1\" stop-color=\"#fb8500\"/></linearGradient></defs>"
           "<rect x=\"2\" y=\"2\" width=\"44\" height=\"44\" rx=\"10\" fill=\"url(#logo)\"/>"
           "<circle cx=\"24\" cy=\"24\" r=\"15\" fill=\"none\" stroke=\"#fff\" stroke-width=\"3\"/>"
           "<circle cx=\"24\" cy=\"24\" r=\"9\" fill=\"none\" stroke=\"#fff\" stroke-width=\"1.5\" opacity=\"0.7\"/>"
           "<path d=\"M21 18 L31 24 L21 30 Z\" fill=\"#fff\"/></svg>";
}

// Looks like a QR code, but the free cells come from a generator seeded with the account, not from
// encoded data. The same account gives the same pattern, and its text does not enter the markup.
// Fixed patterns must be set first, because the random fill touches only cells still at -1.
std::string accountCodeSvg(const std::string &account, int pixels)
{
    constexpr int n = 25;                                        // modules a side
    std::vector<std::vector<int>> m(n, std::vector<int>(n, -1)); // -1 free, 0 light, 1 dark
    auto finder = [&](int x0, int y0) {
        // Runs one cell beyond the 7 by 7 square on each side to lay a light border around it; the
        // parts outside the grid are skipped.
        for (int y = -1; y <= 7; ++y)
            for (int x = -1; x <= 7; ++x) {
                const int px = x0 + x, py = y0 + y;
                if (px < 0 || py < 0 || px >= n || py >= n)
                    continue;
                const bool ring = x == 0 || y == 0 || x == 6 || y == 6;
                const bool core = x >= 2 && x <= 4 && y >= 2 && y <= 4;
                // The range test is needed because ring also holds for border cells such as x = 0,
                // y = 7, which must stay light.
                m[py][px] = (x >= 0 && x <= 6 && y >= 0 && y <= 6 && (ring || core)) ? 1 : 0;
            }
    };
    finder(0, 0);
    finder(n - 7, 0);
    finder(0, n - 7);
    // Alternating cells join the corner squares, from 8 to 16, so both ends are dark.
    for (int i = 8; i < n - 8; ++i) {
        m[6][i] = i % 2 == 0 ? 1 : 0;
        m[i][6] = i % 2 == 0 ? 1 : 0;
    }
    for (int y = -2; y <= 2; ++y) // the small square near the far corner
        for (int x = -2; x <= 2; ++x)
            m[18 + y][18 + x] = (std::max(std::abs(x), std::abs(y)) != 1) ? 1 : 0;
    // The middle stays clear for the shop's mark.
    for (int y = 9; y <= 15; ++y)
        for (int x = 9; x <= 15; ++x)
            m[y][x] = 0;
    PictureRandom r(textHash(account, 0x51ed));
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            if (m[y][x] < 0)
                m[y][x] = r.below(100) < 48 ? 1 : 0;

    // The light margin of 2 cells on each side makes the view box 29 units wide, so grid positions
    // are shifted by quiet when written.
    const int quiet = 2, side = n + 2 * quiet;
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(pixels) + "\" height=\"" +
                      num(pixels) + "\" viewBox=\"0 0 " + num(side) + " " + num(side) +
                      "\" shape-rendering=\"crispEdges\"><rect width=\"" + num(side) + "\" height=\"" + num(side) +
                      "\" fill=\"#fff\"/><path fill=\"#111\" d=\"";
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            if (m[y][x] == 1) {
                // Each dark cell is a closed unit square within one shared path, which avoids a
                // separate element per cell.
                svg += 'M';
                svg += num(x + quiet);
                svg += ' ';
                svg += num(y + quiet);
                svg += "h1v1h-1z";
            }
    svg += "\"/>";
    // The mark: a rounded tile in the shop's colours.
    svg += "<g transform=\"translate(" + num(quiet + 9.5) + " " + num(quiet + 9.5) +
           ") scale(0.125)\"><rect x=\"0\" y=\"0\" width=\"48\" height=\"48\" rx=\"10\" fill=\"#fff\"/>"
           "<rect x=\"4\" y=\"4\" width=\"40\" height=\"40\" rx=\"8\" fill=\"#fb8500\"/>"
           "<circle cx=\"24\" cy=\"24\" r=\"13\" fill=\"none\" stroke=\"#fff\" stroke-width=\"3\"/>"
           "<path d=\"M21 18 L31 24 L21 30 Z\" fill=\"#fff\"/></g></svg>";
    return svg;
}

// Knows steps 1 to 4; any other number gives an empty string.
std::string helpStepSvg(int step)
{
    // The shared opening leaves the svg element open, so each case has to end with its closing
    // tag.
    const std::string open =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\" viewBox=\"0 0 64 64\">"
        "<circle cx=\"32\" cy=\"32\" r=\"31\" fill=\"#e9f1fb\"/>";
    switch (step) {
    case 1: // a list with ticked rows
        return open +
               "<rect x=\"14\" y=\"16\" width=\"36\" height=\"32\" rx=\"3\" fill=\"#fff\" stroke=\"#1d3557\" "
               "stroke-width=\"2\"/><path d=\"M18 24 l3 3 l5 -6 M18 34 l3 3 l5 -6\" stroke=\"#2a9d8f\" "
               "stroke-width=\"2.5\" fill=\"none\"/><rect x=\"19\" y=\"41\" width=\"5\" height=\"4\" fill=\"none\" "
               "stroke=\"#999\"/><path d=\"M30 24 h15 M30 34 h15 M30 43 h15\" stroke=\"#1d3557\" "
               "stroke-width=\"2\"/></svg>";
    case 2: // a funnel
        return open + "<path d=\"M14 18 h36 l-14 16 v12 l-8 4 v-16 z\" fill=\"#ffb703\" stroke=\"#1d3557\" "
                      "stroke-width=\"2\" stroke-linejoin=\"round\"/><circle cx=\"46\" cy=\"44\" r=\"6\" fill=\"none\" "
                      "stroke=\"#1d3557\" stroke-width=\"2\"/><path d=\"M50 48 l5 5\" stroke=\"#1d3557\" "
                      "stroke-width=\"3\"/></svg>";
    case 3: // a hard disk and a delivery arrow
        return open +
               "<rect x=\"12\" y=\"18\" width=\"30\" height=\"30\" rx=\"3\" fill=\"#adb5bd\" stroke=\"#1d3557\" "
               "stroke-width=\"2\"/><circle cx=\"27\" cy=\"31\" r=\"9\" fill=\"#dee2e6\" stroke=\"#495057\"/>"
               "<circle cx=\"27\" cy=\"31\" r=\"2\" fill=\"#495057\"/><path d=\"M33 42 l6 -12\" stroke=\"#495057\" "
               "stroke-width=\"2\"/><path d=\"M44 30 h10 m-4 -4 l4 4 l-4 4\" stroke=\"#e63946\" stroke-width=\"3\" "
               "fill=\"none\"/></svg>";
    case 4: // a member card
        return open +
               "<rect x=\"10\" y=\"18\" width=\"44\" height=\"28\" rx=\"4\" fill=\"#fb8500\" stroke=\"#1d3557\" "
               "stroke-width=\"2\"/><rect x=\"10\" y=\"24\" width=\"44\" height=\"5\" fill=\"#1d3557\"/>"
               "<rect x=\"15\" y=\"35\" width=\"16\" height=\"4\" rx=\"1\" fill=\"#fff\"/><text x=\"48\" y=\"42\" "
               "font-size=\"7\" text-anchor=\"end\" fill=\"#fff\" font-family=\"sans-serif\">VIP</text></svg>";
    default:
        return {};
    }
}

} // namespace corvala::shopd
