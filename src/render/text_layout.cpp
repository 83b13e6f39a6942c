/*
 * Turns UTF-8 into code points and fits them to a width, either by breaking into lines or by
 * cutting the tail. Line ranges index the decoded text, not the bytes. Widths are sums of the
 * caller's advances, with no kerning between characters.
 */
#include "render/text_layout.hpp"

namespace render {

std::u32string decodeUtf8(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        auto b = static_cast<unsigned char>(s[i]);
        // The lead byte's high bits give the length; 0 marks a byte that cannot start a character.
        int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        char32_t cp = len == 1 ? b : len == 2 ? b & 0x1f : len == 3 ? b & 0x0f : b & 0x07;
        bool ok = len > 0 && i + std::size_t(len) <= s.size();
        for (int k = 1; ok && k < len; ++k) {
            auto c = static_cast<unsigned char>(s[i + std::size_t(k)]);
            if ((c >> 6) != 2) ok = false;
            // Each continuation byte adds six bits: C3 A9 gives 3, then 3 * 64 + 0x29 = 0xE9.
            cp = (cp << 6) | (c & 0x3f);
        }
        // Only one byte is skipped, so decoding resumes at the next valid start. A cut-off E2 82
        // gives two U+FFFD.
        if (!ok) { out.push_back(0xfffd); ++i; continue; }
        out.push_back(cp);
        i += std::size_t(len);
    }
    return out;
}

static bool isCjk(char32_t c) { return c >= 0x2e80 && c <= 0x9fff; }

// Greedy: characters are added until one overflows, then the line ends at the last break point.
// With advances of 1 and maxWidth 4, "ab cd" overflows at 'd' and gives [0,2) and [3,5), each 2
// wide. Empty text still gives one empty line.
std::vector<TextLine> layoutLines(std::u32string_view text, float maxWidth, const std::function<float(char32_t)>& advance) {
    std::vector<TextLine> lines;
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
        float a = advance(c);
        // A space may hang past the edge rather than start a line, and a line takes at least one
        // character however narrow maxWidth is, so the loop always advances.
        if (maxWidth > 0 && cur.width + a > maxWidth && i > cur.begin && c != U' ') {
            // Next to a CJK character the line can end right here, without going back to an
            // earlier break.
            bool cjkSeam = isCjk(c) || isCjk(text[i - 1]);
            if (!cjkSeam && breakAt != std::string_view::npos && breakAt > cur.begin) {
                lines.push_back({cur.begin, breakAt, widthAtBreak});
                std::size_t next = breakAt;
                while (next < text.size() && text[next] == U' ') ++next;
                cur = {next, next, 0};
                // Characters after the break move to the new line, so their widths are counted
                // again.
                for (std::size_t k = next; k < i; ++k) cur.width += advance(text[k]);
            } else {
                lines.push_back({cur.begin, i, cur.width});
                cur = {i, i, 0};
            }
            // The old break point lies in the finished line and must not be used again.
            breakAt = std::string_view::npos;
        }
        if (c == U' ') { breakAt = i; widthAtBreak = cur.width; }
        else if (isCjk(c) && i > cur.begin) { breakAt = i; widthAtBreak = cur.width; }
        cur.width += a;
        cur.end = i + 1;
    }
    cur.end = text.size();
    lines.push_back(cur);
    return lines;
}

void cutToWidth(std::u32string& text, float maxWidth, const std::function<float(char32_t)>& advance) {
    constexpr char32_t kEllipsis = 0x2026;
    float width = 0;
    for (char32_t c : text) width += advance(c);
    if (width <= maxWidth || maxWidth <= 0) return;
    // With six characters and an ellipsis of 10 each and maxWidth 45, room is 35: three characters
    // stay and the result is 40 wide.
    const float room = maxWidth - advance(kEllipsis);
    std::size_t keep = 0;
    for (float w = 0; keep < text.size() && w + advance(text[keep]) <= room; ++keep) w += advance(text[keep]);
    while (keep > 0 && text[keep - 1] == U' ') --keep;   // no space before the ellipsis
    text.resize(keep);
    // Negative room means not even the ellipsis fits, and the text ends up empty.
    if (room >= 0) text.push_back(kEllipsis);
}

} // namespace render
