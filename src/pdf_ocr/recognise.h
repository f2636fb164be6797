// Words of a scanned page: rendered by poppler and read by tesseract.
//
// Plain recognition is not good enough for a scanned computation table: a page fed a degree or
// two crooked falls apart into broken rows, the ruling is read as text, and a four-decimal
// coefficient may come out with one digit wrong. So the page is straightened first, the table's
// ruling is found and taken out of the image, and every number cell is read a second time with a
// digits-only model. A number cell whose readings do not agree is reported as UNREADABLE: the
// caller must never take a wrong number for a read one.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pdf_ocr/words.h"

namespace poppler {
class page;
}

namespace pdf_ocr {

// The text of a number cell that holds ink but could not be read with confidence.
inline constexpr const char* UNREADABLE = "\xEF\xBF\xBD"; // U+FFFD

// The most pixels a page is rendered with: an A2 sheet at 300 dpi (35 million) and a little more.
// A report's pages are A4 or A3; the image of a page box a metre or more across (a drawing bound in,
// or a file made to do harm) and its working copies would take gigabytes.
inline constexpr double MAX_RENDER_PIXELS = 36e6;

// The pixels of `page` rendered at RENDER_DPI; infinite for a page box that is no number.
double render_pixels(const poppler::page& page);

class Recogniser
{
public:
    Recogniser();
    ~Recogniser();
    Recogniser(const Recogniser&) = delete;
    Recogniser& operator=(const Recogniser&) = delete;

    // Loads the Korean and English models. False when the Korean model is missing.
    bool init();
    // Nothing for a page of more than MAX_RENDER_PIXELS: it is never rendered.
    std::vector<Word> read(const poppler::page& page);

private:
    struct Engines;
    std::unique_ptr<Engines> engines_;
};

} // namespace pdf_ocr
