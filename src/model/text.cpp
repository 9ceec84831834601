/*
 * Converts text between UTF-8 and UTF-16, cuts it to a length without splitting a character, and
 * formats, lower-cases and JSON-quotes it. The conversion, truncation and FirstCharCode all step
 * through a string with DecodeUtf8, which turns each bad byte into U+FFFD and always moves
 * forward, so their loops end.
 */
#include "model/text.h"

#include <cctype>

#include <cstdio>
#include <vector>

namespace ks {
namespace {

// Decodes one UTF-8 sequence at s[i]; advances i. Returns U+FFFD for bad input.
char32_t DecodeUtf8(const std::string& s, std::size_t& i) {
    // Needs i < s.size(). On a bad byte i moves by one only, so decoding resumes at the very next
    // byte: C0 80 gives two U+FFFD, one per byte.
    const auto b0 = static_cast<unsigned char>(s[i]);
    int len = 0;
    char32_t cp = 0;
    if (b0 < 0x80) { ++i; return b0; }
    if ((b0 & 0xE0) == 0xC0) { len = 2; cp = b0 & 0x1F; }
    else if ((b0 & 0xF0) == 0xE0) { len = 3; cp = b0 & 0x0F; }
    else if ((b0 & 0xF8) == 0xF0) { len = 4; cp = b0 & 0x07; }
    else { ++i; return 0xFFFD; }
    if (i + len > s.size()) { ++i; return 0xFFFD; }
    for (int k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) { ++i; return 0xFFFD; }
        // Each continuation byte adds six bits: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
        cp = (cp << 6) | (b & 0x3F);
    }
    const bool overlong = (len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
    if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) { ++i; return 0xFFFD; }
    i += len;
    return cp;
}

// Expects a code point up to 0x10FFFF that is not a surrogate; U+20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

std::u16string Utf8ToUtf16(const std::string& s) {
    std::u16string out;
    // Each UTF-8 byte yields at most one UTF-16 unit (four bytes give two), so s.size() units
    // always suffice.
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const char32_t cp = DecodeUtf8(s, i);
        if (cp >= 0x10000) {
            // Above U+FFFF the code point becomes a surrogate pair: U+1F600 less 0x10000 is
            // 0xF600, giving D83D then DE00.
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string Utf16ToUtf8(const std::u16string& s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t cu = s[i];
        // A high surrogate joins only a low one directly after it; any other surrogate becomes
        // U+FFFD.
        if (cu >= 0xD800 && cu <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            cu = 0x10000 + ((cu - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cu >= 0xD800 && cu <= 0xDFFF) {
            cu = 0xFFFD;
        }
        AppendUtf8(out, cu);
    }
    return out;
}

std::string TruncateUtf16(const std::string& s, std::size_t maxUnits) {
    std::size_t units = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        // Decoding into a copy leaves i after the last character that fit: with maxUnits 3, "ab"
        // then U+1F600 keeps "ab", since the emoji needs two more units. A bad byte counts as one
        // unit.
        std::size_t next = i;
        const char32_t cp = DecodeUtf8(s, next);
        const std::size_t need = cp >= 0x10000 ? 2 : 1;
        if (units + need > maxUnits) break;
        units += need;
        i = next;
    }
    return s.substr(0, i);
}

std::string TruncateUtf8Bytes(const std::string& s, std::size_t maxBytes) {
    if (s.size() <= maxBytes) return s;
    // s[cut] is the first byte dropped: with "a", C3, A9 and maxBytes 2 it is A9, so cut falls to
    // 1 and only "a" is kept.
    std::size_t cut = maxBytes;
    // Step back over continuation bytes so no sequence is split.
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
    return s.substr(0, cut);
}

int FirstCharCode(const std::string& s) {
    if (s.empty()) return 0;
    std::size_t i = 0;
    const char32_t cp = DecodeUtf8(s, i);
    // A character above U+FFFF gives its high surrogate, the first unit UTF-16 would hold.
    if (cp >= 0x10000) return 0xD800 + static_cast<int>((cp - 0x10000) >> 10);
    return static_cast<int>(cp);
}

std::string Format(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    va_list ap2;
    // The first vsnprintf consumes ap, so the copy serves the second pass.
    va_copy(ap2, ap);
    // Most texts are short: one pass into a buffer here, a second only for a longer one.
    char small[256];
    // n is the length without the terminator, negative on an encoding error; zero or less leaves
    // out empty.
    const int n = std::vsnprintf(small, sizeof small, fmt, ap);
    va_end(ap);
    std::string out;
    if (n > 0 && static_cast<std::size_t>(n) < sizeof small) {
        out.assign(small, static_cast<std::size_t>(n));
    } else if (n > 0) {
        out.resize(static_cast<std::size_t>(n));
        std::vsnprintf(out.data(), out.size() + 1, fmt, ap2);  // the terminator goes where the string keeps its own
    }
    va_end(ap2);
    return out;
}

std::string AsciiLower(std::string s) {
    // The cast keeps bytes from 0x80 up from reaching tolower as negative values.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string JsonString(const std::string& s) {
    std::string out = "\"";
    for (const char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20)
                out += Format("\\u%04x", c);
            else
                out += c;
        }
    }
    return out + "\"";
}

}  // namespace ks
