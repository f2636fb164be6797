// pdf_ocr: the words of a PDF's pages, one JSON object per line on standard output.
//
//   pdf_ocr -Pdf FILE [-First N] [-Last N] [-StopWords "a,b"]
//
// Each finished page is written at once as {"page":N,"w":[[text,x,y,width,height],...]}, pages in
// ascending order, boxes in pixels of the page rendered at 300 dpi. A page with a text layer is read
// from it (exact, instant); a page without one, or with only a few words of text over an image,
// is recognised. When the Korean recognition model is missing, {"error":"no_ocr"} is written.
// After a page whose text holds every stop word the program ends. Errors go to standard error as
// one line.
//
// It speaks the same protocol, with the same arguments, as the Windows script pdf_ocr.ps1, so the
// program's report reader starts either one the same way.

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include <nlohmann/json.hpp>
#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include "pdf_ocr/recognise.h"
#include "pdf_ocr/text_layer.h"
#include "pdf_ocr/words.h"

namespace {

// A page whose text layer holds fewer words than this is read from its image: it is a scan with a
// line of text laid over it (the receipt number an approval system stamps on, a "1 / 5" footer),
// whose content the text layer lacks. A born-digital page of a report holds far more words; a
// short one (a cover) read from its image costs a few seconds and gives the same words.
constexpr std::size_t MIN_TEXT_LAYER_WORDS = 20;

struct Args
{
    std::string pdf;
    int first = 1;
    int last = 40;
    std::vector<std::string> stop_words;
};

bool same_word(const char* a, const char* b)
{
    return strcasecmp(a, b) == 0;
}

std::optional<int> to_int(const char* s)
{
    char* end = nullptr;
    const long v = std::strtol(s, &end, 10);
    if (end == s || *end != '\0' || v < 1 || v > 1000000) {
        return std::nullopt;
    }
    return static_cast<int>(v);
}

std::vector<std::string> split_stop_words(const std::string& s)
{
    std::vector<std::string> out;
    std::string cur;
    for (char c : s + ',') {
        if (c == ',') {
            std::string w;
            for (char k : cur) {
                if (k != ' ') {
                    w.push_back(k);
                }
            }
            if (!w.empty()) {
                out.push_back(w);
            }
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    return out;
}

void fail(const std::string& message)
{
    std::fprintf(stderr, "%s\n", message.c_str());
}

std::optional<Args> parse_args(int argc, char** argv)
{
    Args a;
    for (int i = 1; i < argc; ++i) {
        const char* name = argv[i];
        if (i + 1 >= argc) {
            fail(std::string("pdf_ocr: 값이 없는 인수입니다: ") + name);
            return std::nullopt;
        }
        const char* value = argv[++i];
        if (same_word(name, "-Pdf")) {
            a.pdf = value;
        } else if (same_word(name, "-First") || same_word(name, "-Last")) {
            const std::optional<int> n = to_int(value);
            if (!n) {
                fail(std::string("pdf_ocr: 쪽 번호가 아닙니다: ") + value);
                return std::nullopt;
            }
            (same_word(name, "-First") ? a.first : a.last) = *n;
        } else if (same_word(name, "-StopWords")) {
            a.stop_words = split_stop_words(value);
        } else {
            fail(std::string("pdf_ocr: 알 수 없는 인수입니다: ") + name);
            return std::nullopt;
        }
    }
    if (a.pdf.empty()) {
        fail("사용법: pdf_ocr -Pdf 파일 [-First 쪽] [-Last 쪽] [-StopWords 낱말,낱말]");
        return std::nullopt;
    }
    return a;
}

bool holds_all(const std::vector<pdf_ocr::Word>& words, const std::vector<std::string>& stop_words)
{
    if (stop_words.empty()) {
        return false;
    }
    std::string text;
    for (const pdf_ocr::Word& w : words) {
        for (char c : w.text) {
            if (c != ' ') {
                text.push_back(c);
            }
        }
    }
    for (const std::string& s : stop_words) {
        if (text.find(s) == std::string::npos) {
            return false;
        }
    }
    return true;
}

// The page's size in whole millimetres, as the user would measure a sheet.
std::string too_large(int number, const poppler::page& page)
{
    const poppler::rectf box = page.page_rect(poppler::crop_box);
    const auto mm = [](double pt) {
        const double v = std::abs(pt) * 25.4 / 72.0;
        return std::isfinite(v) && v < 1e9 ? std::to_string(std::lround(v)) : std::string("?");
    };
    return "PDF " + std::to_string(number) + "쪽이 너무 커서 글자 인식으로 읽지 않았습니다 (쪽 크기 " + mm(box.width())
        + " × " + mm(box.height()) + "mm, A2 크기까지 읽습니다)";
}

void write_line(const nlohmann::json& j)
{
    const std::string line = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    // Tesseract's OpenMP threads triple the CPU time for the same wall time. The limit is read
    // when the OpenMP runtime loads, before main, so it takes a fresh start of this program.
    if (std::getenv("OMP_THREAD_LIMIT") == nullptr) {
        setenv("OMP_THREAD_LIMIT", "1", 1);
        execv("/proc/self/exe", argv);
        // Without /proc the program still works, only with more threads.
    }

    // Poppler's own complaints ("May not be a PDF file") would push the one line the caller shows
    // off standard error; this program says what went wrong itself.
    poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr);

    const std::optional<Args> args = parse_args(argc, argv);
    if (!args) {
        return 2;
    }
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(args->pdf));
    if (!doc || doc->is_locked()) {
        fail("PDF 파일을 열 수 없습니다: " + args->pdf);
        return 1;
    }
    const int count = doc->pages();
    if (args->first > count) {
        fail("PDF에 " + std::to_string(args->first) + "쪽이 없습니다 (전체 " + std::to_string(count) + "쪽)");
        return 1;
    }
    const int last = std::min(args->last, count);

    std::unique_ptr<pdf_ocr::Recogniser> recogniser;
    bool recognition = false; // the Korean model loaded
    for (int n = args->first; n <= last; ++n) {
        std::unique_ptr<poppler::page> page(doc->create_page(n - 1));
        if (!page) {
            fail("PDF " + std::to_string(n) + "쪽을 읽을 수 없습니다");
            return 1;
        }
        std::vector<pdf_ocr::Word> words = pdf_ocr::text_layer_words(*page);
        if (words.size() < MIN_TEXT_LAYER_WORDS && !(pdf_ocr::render_pixels(*page) <= pdf_ocr::MAX_RENDER_PIXELS)) {
            // Too large to render: a page without text ends the reading here like any page that
            // cannot be read; one with a few words of text still gives those.
            if (words.empty()) {
                fail(too_large(n, *page));
                return 1;
            }
        } else if (words.size() < MIN_TEXT_LAYER_WORDS) {
            if (!recogniser) {
                recogniser = std::make_unique<pdf_ocr::Recogniser>();
                recognition = recogniser->init();
            }
            if (recognition) {
                words = recogniser->read(*page);
            } else if (words.empty()) {
                write_line({{"error", "no_ocr"}});
                fail("한국어 글자 인식 데이터(tesseract-ocr-kor)가 없습니다");
                return 3;
            }
            // Without the Korean model a page with a few words of text still gives those.
        }
        nlohmann::json w = nlohmann::json::array();
        for (const pdf_ocr::Word& word : words) {
            w.push_back({word.text, word.x, word.y, word.w, word.h});
        }
        write_line({{"page", n}, {"w", std::move(w)}});
        if (holds_all(words, args->stop_words)) {
            break;
        }
    }
    return 0;
}
