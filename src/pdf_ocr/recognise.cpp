#include "pdf_ocr/recognise.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <regex>

#include <leptonica/allheaders.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>
#include <tesseract/baseapi.h>

namespace pdf_ocr {

namespace {

// Tuned at 300 dpi, the resolution every page is rendered at.
constexpr int DARK = 140; // grey level below which a pixel is ink
constexpr int RULE_MIN_LEN = 120; // a stroke this long is ruling, not a letter
constexpr int RULE_MAX_THICK = 14; // thicker runs are filled areas, not rules
constexpr int CELL_MIN = 30; // the least height or width of a table cell
constexpr int CELL_INSET = 5; // kept clear of the rules when a cell is read
constexpr int SPECK = 12; // ink components smaller than this many pixels are noise
constexpr float LATIN_RETRY_BELOW = 75; // first-pass words less sure than this are read again
constexpr float NAME_SURE = 90; // a text cell with a word less sure than this is read again
constexpr float LINE_RETRY_BELOW = 60; // a line outside the tables with a word this unsure is read again

bool debug()
{
    static const bool on = std::getenv("PDF_OCR_DEBUG") != nullptr;
    return on;
}

struct PixDeleter
{
    void operator()(PIX* p) const
    {
        pixDestroy(&p);
    }
};
using PixPtr = std::unique_ptr<PIX, PixDeleter>;

struct BoxaDeleter
{
    void operator()(BOXA* b) const
    {
        boxaDestroy(&b);
    }
};
using BoxaPtr = std::unique_ptr<BOXA, BoxaDeleter>;

struct Rect
{
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
};

struct Rule
{
    int pos = 0; // y of a horizontal rule, x of a vertical one
    int from = 0;
    int to = 0;
    std::vector<Rect> pieces; // the ink it was found in
};

struct Cell
{
    Rect r;
    int table = 0;
    int column = 0;
    std::vector<size_t> words; // indexes of first-pass words whose centre lies inside
    std::string text;
    bool ink = false;
    Rect ink_box;
    bool numeric_look = false;
};

PixPtr render_gray(const poppler::page& page)
{
    if (!(render_pixels(page) <= MAX_RENDER_PIXELS)) {
        return nullptr;
    }
    poppler::page_renderer renderer;
    renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
    renderer.set_image_format(poppler::image::format_gray8);
    const poppler::image img = renderer.render_page(&page, RENDER_DPI, RENDER_DPI);
    if (!img.is_valid()) {
        return nullptr;
    }
    PixPtr pix(pixCreate(img.width(), img.height(), 8));
    l_uint32* data = pixGetData(pix.get());
    const int wpl = pixGetWpl(pix.get());
    for (int y = 0; y < img.height(); ++y) {
        const auto* src = reinterpret_cast<const unsigned char*>(img.const_data()) + y * img.bytes_per_row();
        l_uint32* line = data + y * wpl;
        for (int x = 0; x < img.width(); ++x) {
            SET_DATA_BYTE(line, x, src[x]);
        }
    }
    pixSetResolution(pix.get(), RENDER_DPI, RENDER_DPI);
    return pix;
}

// Turns the page so that its lines run level; tesseract loses whole rows on a page fed 1.5° off.
PixPtr straighten(PIX* gray)
{
    PixPtr bin(pixConvertTo1(gray, DARK));
    l_float32 angle = 0;
    l_float32 conf = 0;
    if (bin && pixFindSkew(bin.get(), &angle, &conf) == 0 && conf >= 2.5f && std::abs(angle) >= 0.05f) {
        if (debug()) {
            std::fprintf(stderr, "skew %.2f (conf %.1f)\n", static_cast<double>(angle), static_cast<double>(conf));
        }
        PixPtr turned(pixRotate(gray, angle * 3.14159265f / 180.0f, L_ROTATE_AREA_MAP, L_BRING_IN_WHITE, 0, 0));
        if (turned) {
            return turned;
        }
    }
    return PixPtr(pixClone(gray));
}

// Long straight runs of ink, merged where one rule came out as several pieces.
std::vector<Rule> find_rules(PIX* bin, bool horizontal)
{
    PixPtr mask(horizontal ? pixOpenBrick(nullptr, bin, RULE_MIN_LEN, 1)
                           : pixOpenBrick(nullptr, bin, 1, RULE_MIN_LEN / 2));
    std::vector<Rule> rules;
    if (!mask) {
        return rules;
    }
    BoxaPtr boxes(pixConnComp(mask.get(), nullptr, 8));
    if (!boxes) {
        return rules;
    }
    for (int i = 0; i < boxaGetCount(boxes.get()); ++i) {
        l_int32 x, y, w, h;
        boxaGetBoxGeometry(boxes.get(), i, &x, &y, &w, &h);
        const int along = horizontal ? w : h;
        const int across = horizontal ? h : w;
        // A rule drawn slightly crooked spans a few pixels more across than its thickness.
        if (along < RULE_MIN_LEN || across > RULE_MAX_THICK + along / 200) {
            continue;
        }
        Rule r = horizontal ? Rule{y + h / 2, x, x + w, {}} : Rule{x + w / 2, y, y + h, {}};
        r.pieces.push_back(Rect{x, y, x + w, y + h});
        rules.push_back(std::move(r));
    }
    std::sort(rules.begin(), rules.end(),
              [](const Rule& a, const Rule& b) { return a.pos < b.pos || (a.pos == b.pos && a.from < b.from); });
    std::vector<Rule> merged;
    for (const Rule& r : rules) {
        bool joined = false;
        for (Rule& m : merged) {
            if (std::abs(m.pos - r.pos) <= 8 && r.from <= m.to + 20 && r.to >= m.from - 20) {
                m.from = std::min(m.from, r.from);
                m.to = std::max(m.to, r.to);
                m.pieces.insert(m.pieces.end(), r.pieces.begin(), r.pieces.end());
                joined = true;
                break;
            }
        }
        if (!joined) {
            merged.push_back(r);
        }
    }
    return merged;
}

// The cells of every ruled table: the boxes between neighbouring horizontal rules and
// neighbouring vertical rules that both run the full side of the box.
std::vector<Cell> find_cells(const std::vector<Rule>& hs, const std::vector<Rule>& vs)
{
    std::vector<Cell> cells;
    constexpr int slack = 12;
    int table = -1;
    int last_bottom = -1000;
    for (size_t i = 0; i + 1 < hs.size(); ++i) {
        const Rule& top = hs[i];
        // The next rule below that overlaps this one.
        const Rule* bottom = nullptr;
        for (size_t k = i + 1; k < hs.size(); ++k) {
            if (hs[k].pos - top.pos >= CELL_MIN && hs[k].from < top.to && hs[k].to > top.from) {
                bottom = &hs[k];
                break;
            }
        }
        if (!bottom || bottom->pos - top.pos > 400) {
            continue;
        }
        std::vector<int> xs;
        for (const Rule& v : vs) {
            if (v.from <= top.pos + slack && v.to >= bottom->pos - slack
                && v.pos >= std::max(top.from, bottom->from) - slack && v.pos <= std::min(top.to, bottom->to) + slack) {
                xs.push_back(v.pos);
            }
        }
        if (xs.size() < 2) {
            continue;
        }
        if (top.pos > last_bottom + slack) {
            ++table;
        }
        last_bottom = bottom->pos;
        for (size_t j = 0; j + 1 < xs.size(); ++j) {
            if (xs[j + 1] - xs[j] < CELL_MIN) {
                continue;
            }
            Cell c;
            c.r = Rect{xs[j], top.pos, xs[j + 1], bottom->pos};
            c.table = table;
            c.column = xs[j];
            cells.push_back(std::move(c));
        }
    }
    return cells;
}

// The bounding box of the ink inside `r`, specks left out.
bool ink_box(PIX* bin, const Rect& r, Rect& out)
{
    BOX* box = boxCreate(r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
    PixPtr clip(pixClipRectangle(bin, box, nullptr));
    boxDestroy(&box);
    if (!clip) {
        return false;
    }
    BoxaPtr comps(pixConnComp(clip.get(), nullptr, 8));
    bool any = false;
    if (comps) {
        for (int i = 0; i < boxaGetCount(comps.get()); ++i) {
            l_int32 x, y, w, h;
            boxaGetBoxGeometry(comps.get(), i, &x, &y, &w, &h);
            if (w * h < SPECK) {
                continue;
            }
            const Rect c{r.x0 + x, r.y0 + y, r.x0 + x + w, r.y0 + y + h};
            if (!any) {
                out = c;
                any = true;
            } else {
                out.x0 = std::min(out.x0, c.x0);
                out.y0 = std::min(out.y0, c.y0);
                out.x1 = std::max(out.x1, c.x1);
                out.y1 = std::max(out.y1, c.y1);
            }
        }
    }
    return any;
}

std::string strip_blanks(const std::string& s)
{
    std::string out;
    for (char c : s) {
        if (c != ' ' && c != '\n' && c != '\t' && c != '\r') {
            out.push_back(c);
        }
    }
    return out;
}

// A cell that reads as a number: digits with at most separators, a sign and a percent mark.
bool looks_numeric(const std::string& text)
{
    const std::string s = strip_blanks(text);
    int digits = 0;
    for (char c : s) {
        if (c >= '0' && c <= '9') {
            ++digits;
        } else if (c != '.' && c != ',' && c != '-' && c != '%') {
            return false;
        }
    }
    return digits > 0;
}

// A number written the way tables write them: grouped thousands or not, a decimal part, a sign.
bool well_formed(const std::string& s)
{
    static const std::regex number(R"(-?(\d{1,3}(,\d{3})+|\d+)([.,]\d+)?%?)");
    return std::regex_match(s, number);
}

// The number in a first-pass cell text, without what the engine glued to its ends (a "원" read
// as "H"); letters inside the digits stay, so that such a reading does not agree with any other.
std::string number_part(const std::string& text)
{
    const std::string s = strip_blanks(text);
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    size_t b = 0;
    while (b < s.size() && !digit(s[b]) && s[b] != '-') {
        ++b;
    }
    size_t e = s.size();
    while (e > b && !digit(s[e - 1]) && s[e - 1] != '%') {
        --e;
    }
    return s.substr(b, e - b);
}

// A third reading of a number cell, for when the first two disagree: the cell's ink alone, black
// on white and twice the size, so that blur and noise weigh less.
std::string read_enlarged(tesseract::TessBaseAPI& digits, PIX* bin, const Rect& r)
{
    BOX* box = boxCreate(r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
    PixPtr clip(pixClipRectangle(bin, box, nullptr));
    boxDestroy(&box);
    if (!clip) {
        return {};
    }
    PixPtr big(pixScale(clip.get(), 2.0f, 2.0f));
    PixPtr framed(big ? pixAddBorder(big.get(), 20, 0) : nullptr);
    if (!framed) {
        return {};
    }
    digits.SetImage(framed.get());
    digits.SetSourceResolution(RENDER_DPI * 2);
    std::unique_ptr<char[]> t(digits.GetUTF8Text());
    return strip_blanks(t ? t.get() : "");
}

} // namespace

struct Recogniser::Engines
{
    tesseract::TessBaseAPI text;
    tesseract::TessBaseAPI digits;
    tesseract::TessBaseAPI latin;
};

Recogniser::Recogniser()
    : engines_(std::make_unique<Engines>())
{
}

Recogniser::~Recogniser() = default;

bool Recogniser::init()
{
    if (engines_->text.Init(nullptr, "kor+eng", tesseract::OEM_LSTM_ONLY) != 0) {
        return false;
    }
    std::vector<std::string> loaded;
    engines_->text.GetLoadedLanguagesAsVector(&loaded);
    if (std::find(loaded.begin(), loaded.end(), "kor") == loaded.end()) {
        return false;
    }
    // Single column: the rows of a table stay whole lines (the sparse and block modes split them
    // or read the ruling as text).
    engines_->text.SetPageSegMode(tesseract::PSM_SINGLE_COLUMN);
    if (engines_->digits.Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0) {
        return false;
    }
    engines_->digits.SetPageSegMode(tesseract::PSM_SINGLE_LINE);
    engines_->digits.SetVariable("tessedit_char_whitelist", "0123456789.,-%");
    if (engines_->latin.Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0) {
        return false;
    }
    engines_->latin.SetPageSegMode(tesseract::PSM_SINGLE_WORD);
    return true;
}

double render_pixels(const poppler::page& page)
{
    // The renderer draws the crop box, which poppler keeps within the media box.
    const poppler::rectf box = page.page_rect(poppler::crop_box);
    const double w = std::abs(box.width()) * RENDER_DPI / 72.0;
    const double h = std::abs(box.height()) * RENDER_DPI / 72.0;
    if (!std::isfinite(w) || !std::isfinite(h)) {
        return HUGE_VAL;
    }
    return w * h;
}

std::vector<Word> Recogniser::read(const poppler::page& page)
{
    std::vector<Word> out;
    PixPtr rendered = render_gray(page);
    if (!rendered) {
        return out;
    }
    PixPtr gray = straighten(rendered.get());
    rendered.reset();
    PixPtr bin(pixConvertTo1(gray.get(), DARK));

    // The ruling, found and then wiped from the image that is read: a rule read as text breaks
    // rows, and one that touches a cell's digits spoils them.
    const std::vector<Rule> hs = find_rules(bin.get(), true);
    const std::vector<Rule> vs = find_rules(bin.get(), false);
    if (debug()) {
        for (const Rule& r : hs) {
            std::fprintf(stderr, "hrule y %d x %d-%d\n", r.pos, r.from, r.to);
        }
        for (const Rule& r : vs) {
            std::fprintf(stderr, "vrule x %d y %d-%d\n", r.pos, r.from, r.to);
        }
    }
    std::vector<Cell> cells = find_cells(hs, vs);
    PixPtr clean(pixCopy(nullptr, gray.get()));
    if (!cells.empty()) {
        // Only the rules themselves: a long stroke elsewhere may be a bold title's letters run
        // together, and a blot in a cell is ink that must stay to be seen.
        PixPtr rules(pixCreate(pixGetWidth(bin.get()), pixGetHeight(bin.get()), 1));
        for (const std::vector<Rule>* set : {&hs, &vs}) {
            for (const Rule& r : *set) {
                for (const Rect& p : r.pieces) {
                    pixRasterop(rules.get(), p.x0, p.y0, p.x1 - p.x0, p.y1 - p.y0, PIX_SRC, bin.get(), p.x0, p.y0);
                }
            }
        }
        PixPtr wide(pixDilateBrick(nullptr, rules.get(), 5, 5));
        if (wide) {
            pixSetMasked(clean.get(), wide.get(), 255);
            pixSubtract(bin.get(), bin.get(), wide.get());
        }
    }

    // First pass: the whole page with the Korean and English models.
    struct Raw
    {
        Word w;
        int line = 0;
        float conf = 0;
    };
    std::vector<Raw> raw;
    tesseract::TessBaseAPI& text = engines_->text;
    text.SetPageSegMode(tesseract::PSM_SINGLE_COLUMN);
    text.SetImage(clean.get());
    text.SetSourceResolution(RENDER_DPI);
    if (text.Recognize(nullptr) == 0) {
        std::unique_ptr<tesseract::ResultIterator> it(text.GetIterator());
        int line = -1;
        if (it) {
            do {
                if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
                    ++line;
                }
                std::unique_ptr<char[]> t(it->GetUTF8Text(tesseract::RIL_WORD));
                if (!t || is_blank(t.get())) {
                    continue;
                }
                int x1, y1, x2, y2;
                it->BoundingBox(tesseract::RIL_WORD, &x1, &y1, &x2, &y2);
                raw.push_back(Raw{Word{t.get(), x1, y1, x2 - x1, y2 - y1}, line, it->Confidence(tesseract::RIL_WORD)});
                if (debug()) {
                    std::fprintf(stderr, "word '%s' %d,%d %dx%d line %d conf %.0f\n", t.get(), x1, y1, x2 - x1, y2 - y1,
                                 line, static_cast<double>(raw.back().conf));
                }
            } while (it->Next(tesseract::RIL_WORD));
        }
    }

    // A line outside the tables with a doubtful word is read again on its own: on a whole page
    // the Korean model now and then turns a short word into Latin noise ("입찰일:" as "BAe:").
    // The new reading replaces the line when it is surer on the whole.
    {
        const auto in_cell = [&cells](const Word& w) {
            return std::any_of(cells.begin(), cells.end(), [&w](const Cell& c) {
                return w.cx() > c.r.x0 && w.cx() < c.r.x1 && w.cy() > c.r.y0 && w.cy() < c.r.y1;
            });
        };
        std::vector<Raw> redone;
        size_t i = 0;
        while (i < raw.size()) {
            size_t j = i;
            float least = 100;
            float sum = 0;
            bool tabled = false;
            Rect box{raw[i].w.x, raw[i].w.y, raw[i].w.right(), raw[i].w.bottom()};
            for (; j < raw.size() && raw[j].line == raw[i].line; ++j) {
                least = std::min(least, raw[j].conf);
                sum += raw[j].conf;
                tabled = tabled || in_cell(raw[j].w);
                box = Rect{std::min(box.x0, raw[j].w.x), std::min(box.y0, raw[j].w.y),
                           std::max(box.x1, raw[j].w.right()), std::max(box.y1, raw[j].w.bottom())};
            }
            std::vector<Raw> again;
            if (!tabled && least < LINE_RETRY_BELOW) {
                text.SetPageSegMode(tesseract::PSM_SINGLE_LINE);
                text.SetRectangle(std::max(0, box.x0 - 8), std::max(0, box.y0 - 8), box.x1 - box.x0 + 16,
                                  box.y1 - box.y0 + 16);
                if (text.Recognize(nullptr) == 0) {
                    std::unique_ptr<tesseract::ResultIterator> it(text.GetIterator());
                    if (it) {
                        do {
                            std::unique_ptr<char[]> t(it->GetUTF8Text(tesseract::RIL_WORD));
                            if (!t || is_blank(t.get())) {
                                continue;
                            }
                            int x1, y1, x2, y2;
                            it->BoundingBox(tesseract::RIL_WORD, &x1, &y1, &x2, &y2);
                            again.push_back(Raw{Word{t.get(), x1, y1, x2 - x1, y2 - y1}, raw[i].line,
                                                it->Confidence(tesseract::RIL_WORD)});
                        } while (it->Next(tesseract::RIL_WORD));
                    }
                }
                float again_sum = 0;
                for (const Raw& r : again) {
                    again_sum += r.conf;
                }
                const float old_mean = sum / static_cast<float>(j - i);
                if (debug()) {
                    std::string a, b;
                    for (size_t k = i; k < j; ++k) {
                        a += raw[k].w.text + ' ';
                    }
                    for (const Raw& r : again) {
                        b += r.w.text + ' ';
                    }
                    std::fprintf(stderr, "line '%s' (%.0f) again '%s' (%.0f)\n", a.c_str(),
                                 static_cast<double>(old_mean), b.c_str(),
                                 again.empty() ? 0.0
                                               : static_cast<double>(again_sum / static_cast<float>(again.size())));
                }
                if (again.empty() || again_sum / static_cast<float>(again.size()) <= old_mean) {
                    again.clear();
                }
            }
            if (again.empty()) {
                redone.insert(redone.end(), raw.begin() + static_cast<std::ptrdiff_t>(i),
                              raw.begin() + static_cast<std::ptrdiff_t>(j));
            } else {
                redone.insert(redone.end(), again.begin(), again.end());
            }
            i = j;
        }
        raw = std::move(redone);
    }

    // The Korean model reads Latin capitals poorly ("K" of "지수조정율(K)" comes out as "<"): a
    // doubtful word without Hangul is read again by the English model, which wins when surer.
    tesseract::TessBaseAPI& latin = engines_->latin;
    latin.SetImage(clean.get());
    latin.SetSourceResolution(RENDER_DPI);
    for (Raw& r : raw) {
        if (r.conf >= LATIN_RETRY_BELOW || starts_with_hangul(r.w.text) || ends_with_hangul(r.w.text)) {
            continue;
        }
        latin.SetRectangle(std::max(0, r.w.x - 3), std::max(0, r.w.y - 3), r.w.w + 6, r.w.h + 6);
        std::unique_ptr<char[]> t(latin.GetUTF8Text());
        const std::string again = strip_blanks(t ? t.get() : "");
        const int conf = latin.MeanTextConf();
        if (debug()) {
            std::fprintf(stderr, "latin '%s' (%.0f) -> '%s' (%d)\n", r.w.text.c_str(), static_cast<double>(r.conf),
                         again.c_str(), conf);
        }
        if (!again.empty() && conf > r.conf) {
            r.w.text = again;
            r.conf = static_cast<float>(conf);
        }
    }

    // The first-pass words inside each cell.
    std::vector<int> cell_of(raw.size(), -1);
    for (size_t c = 0; c < cells.size(); ++c) {
        Cell& cell = cells[c];
        for (size_t i = 0; i < raw.size(); ++i) {
            const Word& w = raw[i].w;
            if (cell_of[i] < 0 && w.cx() > cell.r.x0 && w.cx() < cell.r.x1 && w.cy() > cell.r.y0
                && w.cy() < cell.r.y1) {
                cell.words.push_back(i);
                cell_of[i] = static_cast<int>(c);
            }
        }
        for (size_t i : cell.words) {
            cell.text = join_text(cell.text, raw[i].w.text);
        }
        const Rect inner{cell.r.x0 + CELL_INSET, cell.r.y0 + CELL_INSET, cell.r.x1 - CELL_INSET,
                         cell.r.y1 - CELL_INSET};
        cell.ink = inner.x1 > inner.x0 && inner.y1 > inner.y0 && ink_box(bin.get(), inner, cell.ink_box);
        cell.numeric_look = looks_numeric(cell.text);
    }

    // A column of numbers: most of its filled cells read as numbers. Its number cells start at
    // the first such cell (the header above stays text).
    std::map<std::pair<int, int>, std::pair<int, int>> column_votes; // (table, x) → (numeric, filled)
    std::map<std::pair<int, int>, int> column_start; // (table, x) → top of first number
    for (const Cell& cell : cells) {
        if (!cell.ink) {
            continue;
        }
        auto& v = column_votes[{cell.table, cell.column}];
        ++v.second;
        if (cell.numeric_look) {
            ++v.first;
            auto [it, fresh] = column_start.try_emplace({cell.table, cell.column}, cell.r.y0);
            if (!fresh) {
                it->second = std::min(it->second, cell.r.y0);
            }
        }
    }

    tesseract::TessBaseAPI& digits = engines_->digits;
    digits.SetImage(clean.get());
    digits.SetSourceResolution(RENDER_DPI);
    for (Cell& cell : cells) {
        if (!cell.ink) {
            continue;
        }
        const std::pair<int, int> key{cell.table, cell.column};
        const auto& votes = column_votes[key];
        const bool number_column = votes.first * 2 > votes.second;
        const auto start = column_start.find(key);
        const bool number_cell
            = cell.numeric_look || (number_column && start != column_start.end() && cell.r.y0 >= start->second);
        Word w;
        w.x = cell.ink_box.x0;
        w.y = cell.ink_box.y0;
        w.w = cell.ink_box.x1 - cell.ink_box.x0;
        w.h = cell.ink_box.y1 - cell.ink_box.y0;
        if (!number_cell) {
            // The cell alone as one line: a name read with the whole page can lose syllables to
            // its neighbours, the cell on its own rarely does. The surer reading stays.
            float first_conf = 0;
            float least = 100;
            for (size_t i : cell.words) {
                first_conf += raw[i].conf;
                least = std::min(least, raw[i].conf);
            }
            first_conf = cell.words.empty() ? 0 : first_conf / static_cast<float>(cell.words.size());
            w.text = cell.text;
            if (least < NAME_SURE) {
                text.SetPageSegMode(tesseract::PSM_SINGLE_LINE);
                text.SetRectangle(cell.r.x0 + CELL_INSET, cell.r.y0 + CELL_INSET,
                                  cell.r.x1 - cell.r.x0 - 2 * CELL_INSET, cell.r.y1 - cell.r.y0 - 2 * CELL_INSET);
                std::unique_ptr<char[]> t(text.GetUTF8Text());
                const int again_conf = text.MeanTextConf();
                std::string again = t ? t.get() : "";
                while (!again.empty() && (again.back() == '\n' || again.back() == ' ')) {
                    again.pop_back();
                }
                if (debug()) {
                    std::fprintf(stderr, "name cell '%s' (%.0f) again '%s' (%d)\n", cell.text.c_str(),
                                 static_cast<double>(first_conf), again.c_str(), again_conf);
                }
                if (!is_blank(again) && static_cast<float>(again_conf) >= first_conf) {
                    w.text = again;
                }
            }
            if (w.text.empty()) {
                continue;
            }
            out.push_back(std::move(w));
            continue;
        }
        // Second pass: the cell alone, digits only.
        const int pad = 6;
        const int x0 = std::max(cell.r.x0 + 2, cell.ink_box.x0 - pad);
        const int y0 = std::max(cell.r.y0 + 2, cell.ink_box.y0 - pad);
        const int x1 = std::min(cell.r.x1 - 2, cell.ink_box.x1 + pad);
        const int y1 = std::min(cell.r.y1 - 2, cell.ink_box.y1 + pad);
        digits.SetRectangle(x0, y0, x1 - x0, y1 - y0);
        std::unique_ptr<char[]> t(digits.GetUTF8Text());
        const std::string second = strip_blanks(t ? t.get() : "");
        const int conf = digits.MeanTextConf();
        const std::string first = number_part(cell.text);
        std::string third;
        if (second != first) {
            third = read_enlarged(digits, bin.get(), Rect{x0, y0, x1, y1});
            // Back to the whole page for the next cell.
            digits.SetImage(clean.get());
            digits.SetSourceResolution(RENDER_DPI);
        }
        if (debug()) {
            std::fprintf(stderr, "cell %d,%d  first '%s'  digits '%s' (%d)  enlarged '%s'\n", cell.r.x0, cell.r.y0,
                         first.c_str(), second.c_str(), conf, third.c_str());
        }
        // Two independent readings that agree, or none: a number is never guessed.
        if (well_formed(second) && (second == first || second == third)) {
            w.text = second;
        } else if (well_formed(first) && first == third) {
            w.text = first;
        } else {
            w.text = UNREADABLE;
        }
        out.push_back(std::move(w));
    }

    // Words outside the tables, with the syllables the Korean model split put back together.
    const Raw* prev = nullptr;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (cell_of[i] >= 0) {
            continue;
        }
        const Raw& r = raw[i];
        if (prev && !out.empty() && prev->line == r.line && ends_with_hangul(prev->w.text)
            && starts_with_hangul(r.w.text)) {
            Word& last = out.back();
            // The Korean model's boxes of one word's syllables often overlap: only the gap counts.
            const int gap = r.w.x - last.right();
            if (r.w.x > last.x && gap <= std::max(last.h, r.w.h) * 0.35) {
                const int top = std::min(last.y, r.w.y);
                const int bottom = std::max(last.bottom(), r.w.bottom());
                last.text += r.w.text;
                last.w = r.w.right() - last.x;
                last.y = top;
                last.h = bottom - top;
                prev = &r;
                continue;
            }
        }
        out.push_back(r.w);
        prev = &r;
    }
    sort_reading_order(out);
    return out;
}

} // namespace pdf_ocr
