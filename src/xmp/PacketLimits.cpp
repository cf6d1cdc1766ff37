#include "xmp/PacketLimits.h"

#include <QByteArray>
#include <QByteArrayView>
#include <algorithm>
#include <cstring>

namespace {

// A view of the packet without its NUL bytes, read one byte at a time.
class Markup {
public:
    // Most packets are UTF-8 and hold no NUL at all; they are read byte by byte without the search.
    Markup(const char* bytes, size_t size)
        : bytes_(bytes), size_(size), hasNul_(std::memchr(bytes, '\0', size) != nullptr) {
        SkipNul();
    }

    bool AtEnd() const { return at_ >= size_; }
    char Peek(size_t ahead = 0) const {
        if (!hasNul_) return at_ < size_ && ahead < size_ - at_ ? bytes_[at_ + ahead] : '\0';
        size_t at = at_;
        for (size_t seen = 0;; ++at) {
            if (at >= size_) return '\0';
            if (bytes_[at] == '\0') continue;
            if (seen++ == ahead) return bytes_[at];
        }
    }
    void Next() {
        ++at_;
        if (hasNul_) SkipNul();
    }
    // Moves to the next `quote`, or to the end; answers the last byte passed over ('\0' for none).
    char SkipToQuote(char quote) {
        char passed = '\0';
        if (hasNul_) {
            for (char c = Peek(); !AtEnd() && c != quote; c = Peek()) {
                passed = c;
                Next();
            }
            return passed;
        }
        const void* found = at_ < size_ ? std::memchr(bytes_ + at_, quote, size_ - at_) : nullptr;
        const size_t to = found ? static_cast<size_t>(static_cast<const char*>(found) - bytes_) : size_;
        if (to > at_) passed = bytes_[to - 1];
        at_ = std::max(at_, to);
        return passed;
    }
    // Moves to the next `c`, or to the end.
    void SkipTo(char c) {
        if (hasNul_) {
            while (!AtEnd() && Peek() != c) Next();
            return;
        }
        const void* found = at_ < size_ ? std::memchr(bytes_ + at_, c, size_ - at_) : nullptr;
        at_ = found ? static_cast<size_t>(static_cast<const char*>(found) - bytes_) : size_;
    }
    bool StartsWith(const char* text) const {
        for (size_t i = 0; text[i] != '\0'; ++i)
            if (Peek(i) != text[i]) return false;
        return true;
    }
    // Moves past the next occurrence of `text`, or to the end.
    void SkipPast(const char* text) {
        const size_t length = std::strlen(text);
        while (!AtEnd() && !StartsWith(text)) Next();
        for (size_t i = 0; i < length && !AtEnd(); ++i) Next();
    }

private:
    void SkipNul() {
        while (at_ < size_ && bytes_[at_] == '\0') ++at_;
    }

    const char* bytes_;
    size_t size_;
    bool hasNul_;
    size_t at_ = 0;
};

// `text` as UTF-8 (ASCII) and as UTF-16 in little- and big-endian byte order.
QByteArray Utf16(const char* text, bool littleEndian) {
    QByteArray wide;
    for (const char* c = text; *c != '\0'; ++c) {
        if (littleEndian) {
            wide.append(*c);
            wide.append('\0');
        } else {
            wide.append('\0');
            wide.append(*c);
        }
    }
    return wide;
}

struct Stretch {
    const char* start;
    const char* end;
};

bool WithinNesting(const char* bytes, size_t size, int limit) {
    if (!bytes) return true;
    Markup markup(bytes, size);
    int depth = 0;
    while (!markup.AtEnd()) {
        if (markup.Peek() != '<') {
            markup.SkipTo('<');
            continue;
        }
        if (markup.StartsWith("<!--")) {
            markup.SkipPast("-->");
        } else if (markup.StartsWith("<![CDATA[")) {
            markup.SkipPast("]]>");
        } else if (markup.Peek(1) == '?' || markup.Peek(1) == '!') {
            markup.SkipPast(">");
        } else if (markup.Peek(1) == '/') {
            if (depth > 0) --depth;
            markup.SkipPast(">");
        } else {
            // A start tag: up to its '>' outside quoted values; "/>" closes it at once.
            markup.Next();
            char last = '\0';
            while (!markup.AtEnd()) {
                const char c = markup.Peek();
                if (c == '>') break;
                markup.Next();
                last = c;
                if (c == '"' || c == '\'') {
                    // A quoted value up to its closing quote, or to the end of the packet.
                    const char inside = markup.SkipToQuote(c);
                    if (markup.AtEnd()) {
                        if (inside != '\0') last = inside;
                        break;
                    }
                    markup.Next();
                }
            }
            markup.Next();
            if (last != '/' && ++depth > limit) return false;
        }
    }
    return true;
}

}  // namespace

namespace PacketLimits {

bool PacketsInFileWithinNesting(const char* bytes, size_t size, int limit) {
    if (!bytes) return true;
    const QByteArrayView file(bytes, static_cast<qsizetype>(size));
    const Stretch kinds[] = {
        {"<x:xmpmeta", "</x:xmpmeta"}, {"<x:xapmeta", "</x:xapmeta"}, {"<?xpacket begin", "<?xpacket end"}};
    for (const Stretch& kind : kinds) {
        for (int form = 0; form < 3; ++form) {
            const QByteArray open = form == 0 ? QByteArray(kind.start) : Utf16(kind.start, form == 1);
            const QByteArray close = form == 0 ? QByteArray(kind.end) : Utf16(kind.end, form == 1);
            for (qsizetype at = file.indexOf(open); at >= 0; at = file.indexOf(open, at + open.size())) {
                qsizetype end = file.indexOf(close, at + open.size());
                end = end < 0 ? file.size() : end;
                if (!WithinNesting(bytes + at, static_cast<size_t>(end - at), limit)) return false;
            }
        }
    }
    return true;
}

}  // namespace PacketLimits
