/*
 * Turns a label's bytes into code points and decides where its lines end, working purely from
 * widths handed in. The decoded positions index the advance and cluster spans, and an entry past a
 * span's end counts as zero width and unjoined. Line breaking is one forward pass that remembers
 * the last place the line could have ended; the ellipsis cut is a similar pass over a single line.
 */
#include "render/text_layout.hpp"

namespace render {

std::u32string decodeUtf8(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        auto b = static_cast<unsigned char>(s[i]);
        int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        char32_t cp = len == 1 ? b : len == 2 ? b & 0x1f : len == 3 ? b & 0x0f : b & 0x07;
        bool ok = len > 0 && i + std::size_t(len) <= s.size();
        for (int k = 1; ok && k < len; ++k) {
            auto c = static_cast<unsigned char>(s[i + std::size_t(k)]);
            if ((c >> 6) != 2) ok = false;
            cp = (cp << 6) | (c & 0x3f);
        }
        // Surrogates and values past U+10FFFF are no characters either.
        if (ok && (cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))) ok = false;
        // Stepping one byte, not the claimed length, lets a good character right after a broken
        // lead byte still be decoded.
        if (!ok) { out.push_back(0xfffd); ++i; continue; }
        out.push_back(cp);
        i += std::size_t(len);
    }
    return out;
}

static bool isCjk(char32_t c) { return c >= 0x2e80 && c <= 0x9fff; }

void layoutLines(std::u32string_view text, std::span<const float> advance, std::span<const std::uint8_t> joined,
                 float maxWidth, std::vector<TextLine>& lines) {
    lines.clear();
    auto adv = [&](std::size_t i) { return i < advance.size() ? advance[i] : 0.f; };
    auto inCluster = [&](std::size_t i) { return i < joined.size() && joined[i] != 0; };
    TextLine cur;
    std::size_t breakAt = std::string_view::npos;   // index where the line may end (exclusive)
    float widthAtBreak = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c == U'\n') {
            cur.end = i;
            lines.push_back(cur);
            cur = {i + 1, i + 1, 0};
            breakAt = std::string_view::npos;
            continue;
        }
        float a = adv(i);
        // A line takes at least one code point however narrow maxWidth is, and a space may
        // overhang. With "ab cd" at 10 each and maxWidth 35, 'c' would reach 40, so the line ends
        // as {0, 2, 20} and the next begins at 3.
        if (maxWidth > 0 && cur.width + a > maxWidth && i > cur.begin && c != U' ' && !inCluster(i)) {
            bool cjkSeam = isCjk(c) || isCjk(text[i - 1]);
            if (!cjkSeam && breakAt != std::string_view::npos && breakAt > cur.begin) {
                lines.push_back({cur.begin, breakAt, widthAtBreak});
                std::size_t next = breakAt;
                while (next < text.size() && text[next] == U' ') ++next;
                cur = {next, next, 0};
                // Code points from the break up to i were already passed, so their widths are
                // added again here.
                for (std::size_t k = next; k < i; ++k) cur.width += adv(k);
            } else {
                lines.push_back({cur.begin, i, cur.width});
                cur = {i, i, 0};
            }
            breakAt = std::string_view::npos;
        }
        if (c == U' ') { breakAt = i; widthAtBreak = cur.width; }
        else if (isCjk(c) && i > cur.begin && !inCluster(i)) { breakAt = i; widthAtBreak = cur.width; }
        cur.width += a;
        cur.end = i + 1;
    }
    // The last line is pushed even when empty: empty text gives one line, and a trailing '\n' adds
    // one.
    cur.end = text.size();
    lines.push_back(cur);
}

std::size_t keepWithin(std::u32string_view text, std::span<const float> advance, std::span<const std::uint8_t> joined,
                       float room) {
    auto adv = [&](std::size_t i) { return i < advance.size() ? advance[i] : 0.f; };
    std::size_t keep = 0;
    float w = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        w += adv(i);
        if (w > room) break;
        // A cut may fall only where the next code point starts a cluster of its own.
        if (i + 1 >= text.size() || i + 1 >= joined.size() || !joined[i + 1]) keep = i + 1;
    }
    while (keep > 0 && text[keep - 1] == U' ') --keep;
    return keep;
}

} // namespace render
