#include "core/base/json_scan.h"

namespace core::json_scan {

namespace {

bool scalar_byte(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '+'
        || c == '.';
}

// A forward walk over the bytes: no recursion, however deep the text nests.
class Walk
{
public:
    explicit Walk(QByteArrayView text)
        : t_(text)
    {
    }

    qsizetype pos = 0;

    bool at_end() const
    {
        return pos >= t_.size();
    }
    char peek() const
    {
        return at_end() ? '\0' : t_[pos];
    }
    void skip_space()
    {
        while (!at_end() && (t_[pos] == ' ' || t_[pos] == '\t' || t_[pos] == '\n' || t_[pos] == '\r')) {
            ++pos;
        }
    }
    bool take(char c)
    {
        if (peek() != c) {
            return false;
        }
        ++pos;
        return true;
    }
    // At a '"': to just after the closing quote.
    bool string()
    {
        if (!take('"')) {
            return false;
        }
        while (!at_end()) {
            const char c = t_[pos];
            if (c == '\\') {
                pos += 2;
            } else if (c == '"') {
                ++pos;
                return true;
            } else {
                ++pos;
            }
        }
        return false;
    }
    // One value from here (no white space before it); its span, or absent.
    std::optional<Span> value()
    {
        const qsizetype from = pos;
        const char c = peek();
        if (c == '"') {
            if (!string()) {
                return std::nullopt;
            }
        } else if (c == '{' || c == '[') {
            // Brackets of both kinds counted together: a text that mixes them up fails in the
            // parser of the piece, as it would in the parser of the whole.
            qsizetype depth = 0;
            while (!at_end()) {
                const char d = t_[pos];
                if (d == '"') {
                    if (!string()) {
                        return std::nullopt;
                    }
                    continue;
                }
                ++pos;
                if (d == '{' || d == '[') {
                    ++depth;
                } else if (d == '}' || d == ']') {
                    if (--depth == 0) {
                        break;
                    }
                }
            }
            if (depth != 0) {
                return std::nullopt;
            }
        } else {
            // A number or true, false, null: only the bytes these can hold, so that whatever
            // else stands here (a byte order mark a parser would skip at the start of a text,
            // say) ends the scan instead of becoming a piece parsed on its own.
            while (!at_end() && scalar_byte(t_[pos])) {
                ++pos;
            }
            if (pos == from) {
                return std::nullopt;
            }
        }
        return Span{from, pos};
    }

private:
    QByteArrayView t_;
};

} // namespace

std::optional<std::vector<Member>> object_members(QByteArrayView text)
{
    Walk w(text);
    w.skip_space();
    if (!w.take('{')) {
        return std::nullopt;
    }
    std::vector<Member> out;
    w.skip_space();
    if (!w.take('}')) {
        for (;;) {
            w.skip_space();
            const qsizetype key_from = w.pos;
            if (!w.string()) {
                return std::nullopt;
            }
            Member m;
            m.raw_key.assign(text.data() + key_from + 1, static_cast<size_t>(w.pos - key_from - 2));
            w.skip_space();
            if (!w.take(':')) {
                return std::nullopt;
            }
            w.skip_space();
            const std::optional<Span> v = w.value();
            if (!v) {
                return std::nullopt;
            }
            m.value = *v;
            out.push_back(std::move(m));
            w.skip_space();
            if (w.take(',')) {
                continue;
            }
            if (w.take('}')) {
                break;
            }
            return std::nullopt;
        }
    }
    w.skip_space();
    if (!w.at_end()) {
        return std::nullopt;
    }
    return out;
}

std::optional<std::vector<Span>> array_elements(QByteArrayView text, Span span)
{
    if (span.from < 0 || span.to > text.size() || span.from > span.to) {
        return std::nullopt;
    }
    Walk w(text.first(span.to));
    w.pos = span.from;
    w.skip_space();
    if (!w.take('[')) {
        return std::nullopt;
    }
    std::vector<Span> out;
    w.skip_space();
    if (!w.take(']')) {
        for (;;) {
            w.skip_space();
            const std::optional<Span> v = w.value();
            if (!v) {
                return std::nullopt;
            }
            out.push_back(*v);
            w.skip_space();
            if (w.take(',')) {
                continue;
            }
            if (w.take(']')) {
                break;
            }
            return std::nullopt;
        }
    }
    w.skip_space();
    if (!w.at_end()) {
        return std::nullopt;
    }
    return out;
}

} // namespace core::json_scan
