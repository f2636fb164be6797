// Reading the contractor's price-escalation report (물가변동 조정보고서): the OCR component's
// word lists, the computation table (지수조정율 산출표) rebuilt from word positions, the report's
// dates and figures, the search for the report of one work among the site's documents, and the
// cache that keeps every reading so that a report is recognised once.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include <QDate>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include "core/base/error.h"
#include "core/base/json_io.h"

namespace core::es_doc {

// Returns true when the work is to stop; polled before every OCR output line, OCR run and document.
using Cancel = std::function<bool()>;

// One recognised word: its text and box in pixels of the rendered page, y growing downward.
struct OcrWord
{
    QString text;
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;

    double cx() const
    {
        return x + w / 2;
    }
    double cy() const
    {
        return y + h / 2;
    }
};

// One page of OCR output: its number (from 1) and its words in reading order.
struct OcrPage
{
    int page = 0;
    std::vector<OcrWord> w;
};

// The text the OCR component writes for a number cell that holds ink it could not read with
// confidence; a table with such a coefficient is never verified.
inline constexpr char16_t UNREADABLE = u'\uFFFD';

// A row of a page: the mean vertical centre of its words, and the words ordered by x.
struct Row
{
    double y = 0;
    std::vector<OcrWord> words;

    // The words' texts joined with single blanks.
    QString text() const;
};

// The table of one page.
struct TableResult
{
    std::map<QString, double> coef; // group key → coefficient (A, INS, B, C, D, E, F, G, I)
    std::map<QString, double> raw; // row key → value as read
    std::vector<QDate> dates; // up to two, ascending: base, comparison
    double total = 0; // sum of coef plus raw Z, four decimals; 0 without a column
    bool unreadable = false; // a coefficient cell held ink the OCR component could not read
};

struct EsReport
{
    QString file; // the PDF that was read (not cached)
    QString name; // the work name stated in the report, empty when not found
    std::optional<int> round;
    std::optional<QDate> contract;
    std::optional<QDate> bid;
    std::optional<double> k; // percent
    std::map<QString, double> coef;
    std::optional<std::map<QString, double>> raw; // these four only when a table was found
    std::optional<int> page;
    std::optional<double> total;
    std::optional<bool> verified;
    std::optional<QDate> base;
    std::optional<QDate> adjust;
    QString doc; // the document's name, set on the reading a search returns

    bool operator==(const EsReport&) const = default;
};

// One document that may be a report.
struct ReportCandidate
{
    QString name;
    std::optional<QDate> date;
    QString key; // its identity in the cache
    // A readable file path for it (extracting a zip member first); throws core::Error.
    std::function<QString()> open;
};

// A document of the site folder's index.
struct IndexedDoc
{
    QString name;
    QString path;
    std::optional<QDate> date;
};

// One entry of an older source's listing (a folder or a zip file).
struct SourceEntry
{
    QString rel;
    std::optional<QDate> date;
    std::function<QString()> open;
};
// Lists a source; throws core::Error when it cannot.
using SourceLister = std::function<std::vector<SourceEntry>(const QString& source)>;

// clang-format off
// The row-name rules of the computation table, tried in order; the first found decides the key.
inline const std::vector<std::pair<QString, QString>> ROW_RULES = {
    {QStringLiteral("A_SUM"), QStringLiteral("노무비합계")},
    {QStringLiteral("A"),     QStringLiteral("직접노무비")},
    {QStringLiteral("A2"),    QStringLiteral("간접노무비")},
    {QStringLiteral("Z"),     QStringLiteral("기타비목군|기타경비")},
    {QStringLiteral("B"),     QStringLiteral("기계경비|국산장비|외산장비|외국산장비|국산기계|외국산기계")},
    {QStringLiteral("C"),     QStringLiteral("광산품")},
    {QStringLiteral("D"),     QStringLiteral("공산품")},
    {QStringLiteral("E"),     QStringLiteral("전력|수도|도시가스|폐기물")},
    {QStringLiteral("F"),     QStringLiteral("농림")},
    {QStringLiteral("G"),     QStringLiteral("토목부분|건축부분|기계설비부분|기계부분|전기부분|통신부분|표준시장단가\\(G")},
    {QStringLiteral("H"),     QStringLiteral("산재보험")},
    {QStringLiteral("I"),     QStringLiteral("안전보건관리|산업안전")},
    {QStringLiteral("J"),     QStringLiteral("고용보험")},
    {QStringLiteral("K"),     QStringLiteral("퇴직공제")},
    {QStringLiteral("L"),     QStringLiteral("건강보험")},
    {QStringLiteral("M"),     QStringLiteral("연금")},
    {QStringLiteral("N"),     QStringLiteral("요양")},
};
// clang-format on
// Keys whose rows add up (a table splits them over several lines); every other key keeps its first row.
inline const QStringList SUM_KEYS = {QStringLiteral("B"), QStringLiteral("G"), QStringLiteral("Z")};

// The message when Korean recognition is missing, naming what to install on this platform.
QString no_ocr_message(bool windows);
// A failure that ends a whole search, as no other document can be read either: Korean
// recognition is missing, or the recognition component does not start. Any other failure is the
// one document's.
class OcrUnavailable : public Error
{
public:
    explicit OcrUnavailable(const QString& text)
        : Error(Kind::Io, text)
    {
    }
};

// How the OCR component is started: Windows PowerShell with the script on Windows, the program
// `pdf_ocr` beside this program elsewhere.
struct OcrCommand
{
    QString program;
    QStringList arguments; // the whole command line after the program
    QProcessEnvironment environment;
    bool windows = false;
    QString script; // Windows: the script, and
    QStringList script_args; // its own arguments
};
OcrCommand ocr_command(const QString& pdf, int first, int last, const QString& stop_words, bool windows);

// Runs the component and collects its pages. Throws OcrUnavailable with the no-OCR message or when
// the component does not start, and core::Error with "PDF 글자 읽기 실패: …" when no page came and
// the work was not cancelled. On cancel the process is
// ended at once and the pages so far are returned.
std::vector<OcrPage> run_ocr(const OcrCommand& command, const Cancel& cancel = {});
std::vector<OcrPage>
ocr_pages(const QString& pdf, int first = 1, int last = 40, const QString& stop_words = {}, const Cancel& cancel = {});

// One output line of the component: a page, nothing (not JSON, or neither member), or the no-OCR
// signal (`no_ocr` set).
std::optional<OcrPage> parse_ocr_line(const QByteArray& line, bool* no_ocr);

QString page_text(const OcrPage& page);
std::vector<Row> rows(const std::vector<OcrWord>& words);
bool is_table_page(const QString& text);
TableResult parse_table(const OcrPage& page);

// The report's figures from the pages read (the part of read_report after recognition).
EsReport report_from_pages(const QString& file, const std::vector<OcrPage>& pages);
EsReport read_report(const QString& pdf, const Cancel& cancel = {}, int max_pages = 40);

std::vector<IndexedDoc> candidates(const std::vector<IndexedDoc>& docs);
std::vector<ReportCandidate>
gather(const std::vector<IndexedDoc>& root_docs, const QStringList& legacy_sources, const SourceLister& list_source);

// Similarity of a work name to a text, 0 to 1 (Ratcliff–Obershelp over a sliding window).
double name_score(const QString& work_name, const QString& text);
// 2·M / (|a| + |b|), M the characters of the Ratcliff–Obershelp matching blocks.
double similarity(const QString& a, const QString& b);
bool belongs(const QString& work_name, const QString& report_name, const QStringList& other_names);

// The cache file ES보고서_읽기.json in the user folder.
QString cache_path();
json_io::Json to_json(const EsReport& r, bool with_file_and_doc);
EsReport report_from_json(const json_io::Json& j);
EsReport read_cached(const ReportCandidate& candidate, const Cancel& cancel = {});

// `progress(i, n, name)` is called before the i-th (from 1) of n documents is read.
using Progress = std::function<void(int i, int n, const QString& name)>;
std::optional<EsReport> find_for_work(const QString& work_name,
                                      const QStringList& other_names,
                                      const std::vector<ReportCandidate>& candidates,
                                      const Progress& progress = {},
                                      const Cancel& cancel = {});

} // namespace core::es_doc
