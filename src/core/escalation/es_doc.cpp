#include "core/escalation/es_doc.h"

#include <algorithm>
#include <cmath>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QStringDecoder>

#include "core/base/error.h"
#include "core/base/paths.h"
#include "core/platform/powershell.h"
#include "core/platform/shell.h"

namespace core::es_doc {

namespace {

using json_io::Json;

const QString NO_OCR_WINDOWS = QStringLiteral(
    "이 PC에 한국어 글자 인식(OCR) 기능이 없습니다 — Windows 설정 > 언어에서 한국어 언어팩을 설치하세요.");
const QString NO_OCR_LINUX = QStringLiteral(
    "이 PC에 한국어 글자 인식(OCR) 기능이 없습니다 — 패키지 tesseract-ocr-kor(한국어 인식 데이터)를 설치하세요.");
const QString READ_FAILED = QStringLiteral("PDF 글자 읽기 실패: ");
const QString UNKNOWN_ERROR = QStringLiteral("알 수 없는 오류");
const QString STOP_WORDS = QStringLiteral("산출표,계수");
const QString CACHE_FILE = QStringLiteral("ES보고서_읽기.json");

// clang-format off
const QRegularExpression NUM(QStringLiteral(R"((?<![\d.,])(0[.,]\d{1,4}|1(?:[.,]0{1,4})?)(?![\d]))"));
const QRegularExpression DATE(QStringLiteral(R"((20\d\d)\s*[.\-년]\s*(\d{1,2})\s*[.\-월]\s*(\d{1,2}))"));
const QRegularExpression LOOSE_DATE(QStringLiteral(R"((20\d\d)\D{0,2}?(\d{1,2})\D{0,2}?(\d{2})(?!\d))"));
const QRegularExpression REPORT_NAME(QStringLiteral(R"(물가\s*변동|ESC|에스컬|계약\s*금액\s*조정)"),
                                     QRegularExpression::CaseInsensitiveOption);
const QRegularExpression EXCLUDED_NAME(QStringLiteral("용역|승인|알림|통보|회신"));
const QRegularExpression REVIEW_NAME(QStringLiteral(R"(검토\s*보고|검토의견)"));
const QRegularExpression TRADE_TAG(QStringLiteral(R"(\((전기|통신|정보통신|소방|조경|기계)\))"));
const QRegularExpression COMPACT(QStringLiteral(R"([\s·ㆍ•:()（）\[\]_\-])"));
const QRegularExpression WORK_NAME(
    QStringLiteral(R"(공\s*사\s*명[:：•·ㆍ]?\s*([^\n:]{4,60}?(?:사업|공사)(?:\([^)]{1,20}\))?))"));
const QRegularExpression ROUND(QStringLiteral(R"(제?\s*(\d)\s*(?:회|차)\s*(?:ESC|물가|\))|\((\d)회ESC\)|물가변동(\d)차)"));
const QRegularExpression K_RATE(QStringLiteral(R"(지수조정[율률]\s*\(?K\)?[^0-9]{0,20}(\d{1,2}\.\d{1,2})\s*%)"));
const QRegularExpression BLANKS(QStringLiteral(R"(\s+)"));
// clang-format on

const QString DATE_TAIL = QStringLiteral(R"([^0-9]{0,12})") + DATE.pattern();

QString no_blanks(const QString& s)
{
    QString out = s;
    out.remove(BLANKS);
    return out;
}

QString compact(const QString& s)
{
    QString out = s;
    out.remove(COMPACT);
    return out;
}

double round4(double v)
{
    return std::round(v * 10000.0) / 10000.0;
}

std::optional<QDate> date_of(const QRegularExpressionMatch& m, int first_group = 1)
{
    const QDate d(m.captured(first_group).toInt(), m.captured(first_group + 1).toInt(),
                  m.captured(first_group + 2).toInt());
    if (!d.isValid()) {
        return std::nullopt;
    }
    return d;
}

// The first date after the label (within twelve non-digits); absent when none, or when that one
// is no calendar date.
std::optional<QDate> labelled_date(const QString& text, const QString& label)
{
    const QRegularExpression re(label + DATE_TAIL);
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    const int groups = m.lastCapturedIndex();
    return date_of(m, groups - 2);
}

QString key_of(const QString& name)
{
    for (const auto& [key, pattern] : ROW_RULES) {
        const QRegularExpression re(pattern);
        if (re.match(name).hasMatch()) {
            return key;
        }
    }
    return {};
}

// The coefficient column: the leftmost header word with "계수" but not "조정" among those whose
// top lies within 80 pixels of the topmost one. (centre x, top y).
std::optional<std::pair<double, double>> coefficient_column(const std::vector<OcrWord>& words)
{
    std::vector<const OcrWord*> heads;
    for (const OcrWord& w : words) {
        if (w.text.contains(QStringLiteral("계수")) && !w.text.contains(QStringLiteral("조정"))) {
            heads.push_back(&w);
        }
    }
    if (heads.empty()) {
        return std::nullopt;
    }
    double top = heads.front()->y;
    for (const OcrWord* w : heads) {
        top = std::min(top, w->y);
    }
    const OcrWord* best = nullptr;
    for (const OcrWord* w : heads) {
        if (w->y - top <= 80 && (!best || w->x < best->x)) {
            best = w;
        }
    }
    return std::make_pair(best->cx(), best->y);
}

QString decode_error(const QByteArray& bytes, bool windows)
{
    if (windows) {
        // Windows PowerShell writes its errors in the console code page of Korean Windows.
        QStringDecoder cp949("windows-949");
        if (!cp949.isValid()) {
            cp949 = QStringDecoder("CP949");
        }
        if (cp949.isValid()) {
            return cp949.decode(bytes);
        }
    }
    return QString::fromUtf8(bytes);
}

QString first_line(const QString& text)
{
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        if (!t.isEmpty()) {
            return t;
        }
    }
    return {};
}

// One writer at a time for the cache: a lock inside the program for two windows' searches, and a
// lock file for a second running program.
QMutex& cache_mutex()
{
    static QMutex m;
    return m;
}

Json date_json(const std::optional<QDate>& d)
{
    return d ? Json(d->toString(Qt::ISODate).toStdString()) : Json(nullptr);
}

std::optional<QDate> json_date(const Json& j, const char* key)
{
    if (!j.contains(key) || !j[key].is_string()) {
        return std::nullopt;
    }
    const QDate d = QDate::fromString(json_io::qstr(j[key].get<std::string>()), Qt::ISODate);
    return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
}

Json map_json(const std::map<QString, double>& m)
{
    Json o = Json::object();
    for (const auto& [k, v] : m) {
        o[k.toStdString()] = v;
    }
    return o;
}

std::map<QString, double> json_map(const Json& j)
{
    std::map<QString, double> m;
    if (j.is_object()) {
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (it.value().is_number()) {
                m[json_io::qstr(it.key())] = it.value().get<double>();
            }
        }
    }
    return m;
}

QString base_name(const QString& path)
{
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return p.mid(p.lastIndexOf(QLatin1Char('/')) + 1);
}

// The trade word of an other-trade tag in `name` that the work name lacks, or empty.
bool foreign_trade(const QString& name, const QString& work_name)
{
    QRegularExpressionMatchIterator it = TRADE_TAG.globalMatch(name);
    while (it.hasNext()) {
        if (!work_name.contains(it.next().captured(1))) {
            return true;
        }
    }
    return false;
}

} // namespace

QString Row::text() const
{
    QStringList parts;
    for (const OcrWord& w : words) {
        parts << w.text;
    }
    return parts.join(QLatin1Char(' '));
}

QString no_ocr_message(bool windows)
{
    return windows ? NO_OCR_WINDOWS : NO_OCR_LINUX;
}

OcrCommand ocr_command(const QString& pdf, int first, int last, const QString& stop_words, bool windows)
{
    OcrCommand c;
    c.windows = windows;
    c.environment = QProcessEnvironment::systemEnvironment();
    const QStringList range = {QStringLiteral("-Pdf"),       QString(),
                               QStringLiteral("-First"),     QString::number(first),
                               QStringLiteral("-Last"),      QString::number(last),
                               QStringLiteral("-StopWords"), stop_words};
    QStringList args = range;
    if (windows) {
        c.program = platform::powershell::system_program();
        QString abs = QFileInfo(pdf).absoluteFilePath();
        abs.replace(QLatin1Char('/'), QLatin1Char('\\'));
        args[1] = abs;
        // The script lies in `core` of the resource folder, the folder that holds `data`.
        const QString resources = QFileInfo(paths::data_dir()).absolutePath();
        c.script = QDir(resources).filePath(QStringLiteral("core/pdf_ocr.ps1"));
        c.script_args = args;
        c.arguments = platform::powershell::arguments(c.script, args, false);
    } else {
        // In a bundle the component lies with the data in `_internal`, in a system install in
        // ../lib/hangyeol, in the build tree (and beside a program copied on its own) in the
        // program's folder.
        c.program = QDir(paths::resource_dir()).filePath(QStringLiteral("pdf_ocr"));
        if (!QFileInfo(c.program).isExecutable()) {
            c.program = QDir(paths::base_dir()).filePath(QStringLiteral("pdf_ocr"));
        }
        args[1] = QFileInfo(pdf).absoluteFilePath();
        c.arguments = args;
        // Tesseract's OpenMP threads cost three times the CPU for the same time.
        c.environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    }
    return c;
}

std::optional<OcrPage> parse_ocr_line(const QByteArray& line, bool* no_ocr)
{
    if (no_ocr) {
        *no_ocr = false;
    }
    const Json j = Json::parse(line.constBegin(), line.constEnd(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        return std::nullopt;
    }
    if (j.contains("error") && j["error"] == "no_ocr") {
        if (no_ocr) {
            *no_ocr = true;
        }
        return std::nullopt;
    }
    if (!j.contains("page") || !j["page"].is_number_integer()) {
        return std::nullopt;
    }
    OcrPage p;
    p.page = j["page"].get<int>();
    if (j.contains("w") && j["w"].is_array()) {
        for (const Json& w : j["w"]) {
            if (!w.is_array() || w.size() < 5 || !w[0].is_string() || !w[1].is_number() || !w[2].is_number()
                || !w[3].is_number() || !w[4].is_number()) {
                continue;
            }
            p.w.push_back(OcrWord{json_io::qstr(w[0].get<std::string>()), w[1].get<double>(), w[2].get<double>(),
                                  w[3].get<double>(), w[4].get<double>()});
        }
    }
    return p;
}

std::vector<OcrPage> run_ocr(const OcrCommand& command, const Cancel& cancel)
{
    QProcess proc;
    proc.setProcessEnvironment(command.environment);
    if (command.windows) {
        // Without a console window, which would flash up for every report.
        platform::powershell::start(proc, command.script, command.script_args, {command.program, false});
    } else {
        proc.start(command.program, command.arguments);
    }
    if (!proc.waitForStarted(30000)) {
        throw OcrUnavailable(READ_FAILED
                             + QStringLiteral("글자 인식 프로그램을 시작하지 못했습니다 (%1: %2)")
                                   .arg(QDir::toNativeSeparators(command.program), proc.errorString()));
    }
    const auto stop = [&proc] {
        proc.kill();
        proc.waitForFinished(5000);
    };
    std::vector<OcrPage> pages;
    bool cancelled = false;
    bool no_ocr = false;
    const auto take = [&](const QByteArray& line) -> bool {
        if (cancel && cancel()) {
            cancelled = true;
            return false;
        }
        const std::optional<OcrPage> p = parse_ocr_line(line, &no_ocr);
        if (no_ocr) {
            return false;
        }
        if (p) {
            pages.push_back(*p);
        }
        return true;
    };
    bool reading = true;
    while (reading) {
        while (proc.canReadLine()) {
            if (!take(proc.readLine())) {
                reading = false;
                break;
            }
        }
        if (!reading) {
            break;
        }
        if (cancel && cancel()) {
            cancelled = true;
            break;
        }
        if (proc.state() == QProcess::NotRunning) {
            const QByteArray rest = proc.readAllStandardOutput();
            if (!rest.trimmed().isEmpty()) {
                take(rest);
            }
            break;
        }
        proc.waitForReadyRead(100);
    }
    if (cancelled || no_ocr) {
        stop();
        if (no_ocr) {
            throw OcrUnavailable(no_ocr_message(command.windows));
        }
        return pages;
    }
    proc.waitForFinished(-1);
    if (pages.empty()) {
        const QString line = first_line(decode_error(proc.readAllStandardError(), command.windows));
        throw Error(Error::Kind::Io, READ_FAILED + (line.isEmpty() ? UNKNOWN_ERROR : line));
    }
    return pages;
}

std::vector<OcrPage> ocr_pages(const QString& pdf, int first, int last, const QString& stop_words, const Cancel& cancel)
{
    return run_ocr(ocr_command(pdf, first, last, stop_words, platform::is_windows()), cancel);
}

QString page_text(const OcrPage& page)
{
    QString s;
    for (const OcrWord& w : page.w) {
        s += w.text;
    }
    return s;
}

std::vector<Row> rows(const std::vector<OcrWord>& words)
{
    std::vector<OcrWord> sorted = words;
    std::stable_sort(sorted.begin(), sorted.end(), [](const OcrWord& a, const OcrWord& b) { return a.cy() < b.cy(); });
    std::vector<double> heights;
    for (const OcrWord& w : sorted) {
        heights.push_back(w.h);
    }
    std::sort(heights.begin(), heights.end());
    const double median = heights.empty() ? 0 : heights[heights.size() / 2];
    const double tolerance = std::max(6.0, 0.55 * median);
    std::vector<Row> out;
    for (const OcrWord& w : sorted) {
        if (!out.empty() && std::abs(w.cy() - out.back().y) <= tolerance) {
            Row& r = out.back();
            r.words.push_back(w);
            double sum = 0;
            for (const OcrWord& x : r.words) {
                sum += x.cy();
            }
            r.y = sum / static_cast<double>(r.words.size());
            continue;
        }
        out.push_back(Row{w.cy(), {w}});
    }
    for (Row& r : out) {
        std::stable_sort(r.words.begin(), r.words.end(), [](const OcrWord& a, const OcrWord& b) { return a.x < b.x; });
    }
    return out;
}

bool is_table_page(const QString& text)
{
    const QString t = no_blanks(text);
    const auto has = [&t](const char16_t* s) { return t.contains(QString::fromUtf16(s)); };
    return (has(u"산출표") || has(u"조정계수")) && has(u"계수") && (has(u"노무비") || has(u"공산품")) && has(u"지수");
}

TableResult parse_table(const OcrPage& page)
{
    TableResult res;
    const std::vector<Row> all = rows(page.w);
    const std::optional<std::pair<double, double>> column = coefficient_column(page.w);
    std::optional<double> body_start;
    if (column) {
        const auto [cx, hy] = *column;
        std::map<QString, double> values;
        for (const Row& row : all) {
            if (row.y <= hy) {
                continue;
            }
            QString name;
            QString cell;
            for (const OcrWord& w : row.words) {
                if (w.cx() < cx - 60) {
                    name += w.text;
                }
                if (std::abs(w.cx() - cx) <= 110) {
                    cell += w.text;
                }
            }
            name = no_blanks(name);
            if (name.contains(QStringLiteral("순공사원가")) || name.contains(QStringLiteral("지수조정"))) {
                break;
            }
            const QString key = key_of(name);
            if (key.isEmpty() || (name.contains(QStringLiteral("합계")) && key != QStringLiteral("A_SUM"))) {
                continue;
            }
            if (!body_start) {
                body_start = row.y;
            }
            cell = no_blanks(cell);
            const QRegularExpressionMatch m = NUM.match(cell);
            QString number = m.hasMatch() ? m.captured(1) : QString();
            number.replace(QLatin1Char(','), QLatin1Char('.'));
            const double value = m.hasMatch() ? number.toDouble() : 0.0;
            const bool summed = SUM_KEYS.contains(key);
            const bool taken = summed || !values.count(key);
            if (taken && cell.contains(QChar(UNREADABLE))) {
                res.unreadable = true;
            }
            if (summed) {
                values[key] += value;
            } else if (taken) {
                values[key] = value;
            }
        }
        const auto get = [&values](const char* k) {
            const auto it = values.find(QString::fromLatin1(k));
            return it == values.end() ? 0.0 : it->second;
        };
        if (get("A_SUM") != 0) {
            res.coef[QStringLiteral("A")] = round4(get("A_SUM"));
        } else if (get("A") != 0) {
            res.coef[QStringLiteral("A")] = round4(get("A") + get("A2"));
        }
        const double ins = get("H") + get("J") + get("K") + get("L") + get("M") + get("N");
        if (ins != 0) {
            res.coef[QStringLiteral("INS")] = round4(ins);
        }
        for (const char* k : {"B", "C", "D", "E", "F", "G", "I"}) {
            if (get(k) != 0) {
                res.coef[QString::fromLatin1(k)] = round4(get(k));
            }
        }
        for (const auto& [k, v] : values) {
            res.raw[k] = round4(v);
        }
        double total = get("Z");
        for (const auto& [k, v] : res.coef) {
            total += v;
        }
        res.total = round4(total);
    }

    QStringList head;
    for (const Row& row : all) {
        if (body_start && row.y >= *body_start) {
            break;
        }
        head << row.text();
    }
    const QString text = head.join(QLatin1Char(' '));
    std::vector<QDate> found;
    const auto collect = [&](const QRegularExpression& re) {
        QRegularExpressionMatchIterator it = re.globalMatch(text);
        while (it.hasNext()) {
            const std::optional<QDate> d = date_of(it.next());
            if (d && std::find(found.begin(), found.end(), *d) == found.end()) {
                found.push_back(*d);
            }
        }
    };
    collect(DATE);
    if (found.size() < 2) {
        collect(LOOSE_DATE);
    }
    if (found.size() > 2) {
        found.resize(2);
    }
    std::sort(found.begin(), found.end());
    res.dates = found;
    return res;
}

EsReport report_from_pages(const QString& file, const std::vector<OcrPage>& pages)
{
    EsReport r;
    r.file = file;
    QString whole;
    for (const OcrPage& p : pages) {
        whole += page_text(p);
    }
    whole = no_blanks(whole);
    if (const QRegularExpressionMatch m = WORK_NAME.match(whole); m.hasMatch()) {
        r.name = m.captured(1);
    }
    if (const QRegularExpressionMatch m = ROUND.match(whole); m.hasMatch()) {
        for (int g = 1; g <= 3; ++g) {
            if (!m.captured(g).isEmpty()) {
                r.round = m.captured(g).toInt();
                break;
            }
        }
    }
    r.contract = labelled_date(whole, QStringLiteral("계약(?:체결)?일"));
    r.bid = labelled_date(whole, QStringLiteral(R"(입찰일\)?)"));
    if (const QRegularExpressionMatch m = K_RATE.match(whole); m.hasMatch()) {
        r.k = m.captured(1).toDouble();
    }
    for (const OcrPage& p : pages) {
        if (!is_table_page(page_text(p))) {
            continue;
        }
        const TableResult t = parse_table(p);
        double sum = 0;
        for (const auto& [k, v] : t.coef) {
            sum += v;
        }
        if (t.coef.size() < 3 || sum <= 0.5) {
            continue;
        }
        r.coef = t.coef;
        r.raw = t.raw;
        r.page = p.page;
        r.total = t.total;
        // Four-decimal totals: compare with a margin below the last digit, not bit for bit.
        r.verified = !t.unreadable && std::abs(t.total - 1.0) <= 0.02 + 1e-9;
        if (t.dates.size() == 2) {
            r.base = t.dates[0];
            r.adjust = t.dates[1];
        }
        break;
    }
    if (!r.adjust) {
        r.adjust = labelled_date(whole, QStringLiteral("조정기준일"));
        if (!r.adjust) {
            r.adjust = labelled_date(whole, QStringLiteral("비교시점"));
        }
    }
    if (!r.base) {
        r.base = labelled_date(whole, QStringLiteral("기준시점"));
    }
    return r;
}

EsReport read_report(const QString& pdf, const Cancel& cancel, int max_pages)
{
    std::vector<OcrPage> pages;
    int start = 1;
    while (start <= max_pages && !(cancel && cancel())) {
        std::vector<OcrPage> got;
        try {
            got = ocr_pages(pdf, start, max_pages, STOP_WORDS, cancel);
        } catch (const OcrUnavailable&) {
            throw;
        } catch (const Error&) {
            // A run after the first that yields nothing has gone past the document's end: what
            // was read is the whole report, and it is kept like any other reading.
            if (pages.empty()) {
                throw;
            }
            break;
        }
        if (got.empty()) {
            break;
        }
        pages.insert(pages.end(), got.begin(), got.end());
        const OcrPage& last = got.back();
        if (last.page >= max_pages) {
            break;
        }
        if (is_table_page(page_text(last)) && !parse_table(last).coef.empty()) {
            break;
        }
        start = last.page + 1;
    }
    return report_from_pages(pdf, pages);
}

std::vector<IndexedDoc> candidates(const std::vector<IndexedDoc>& docs)
{
    std::vector<IndexedDoc> out;
    for (const IndexedDoc& d : docs) {
        const QString name = base_name(d.name.isEmpty() ? d.path : d.name);
        if (name.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive) && REPORT_NAME.match(name).hasMatch()
            && !EXCLUDED_NAME.match(name).hasMatch()) {
            out.push_back(d);
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const IndexedDoc& a, const IndexedDoc& b) {
        if (a.date.has_value() != b.date.has_value()) {
            return a.date.has_value();
        }
        return a.date && *a.date > *b.date;
    });
    return out;
}

std::vector<ReportCandidate>
gather(const std::vector<IndexedDoc>& root_docs, const QStringList& legacy_sources, const SourceLister& list_source)
{
    std::vector<ReportCandidate> all;
    for (const IndexedDoc& d : root_docs) {
        const QString path = d.path;
        all.push_back(
            ReportCandidate{d.name.isEmpty() ? base_name(d.path) : d.name, d.date, path, [path] { return path; }});
    }
    for (const QString& source : legacy_sources) {
        std::vector<SourceEntry> entries;
        try {
            entries = list_source(source);
        } catch (const Error&) {
            continue;
        }
        for (const SourceEntry& e : entries) {
            all.push_back(ReportCandidate{base_name(e.rel), e.date, source + QLatin1Char('|') + e.rel, e.open});
        }
    }
    // candidates() orders and filters by name and date; carry the candidates through by index.
    std::vector<IndexedDoc> docs;
    for (size_t i = 0; i < all.size(); ++i) {
        docs.push_back(IndexedDoc{all[i].name, QString::number(i), all[i].date});
    }
    std::vector<ReportCandidate> out;
    QStringList seen;
    for (const IndexedDoc& d : candidates(docs)) {
        const ReportCandidate& c = all[static_cast<size_t>(d.path.toLongLong())];
        if (REVIEW_NAME.match(c.name).hasMatch()) {
            continue;
        }
        const QString dedupe = no_blanks(c.name);
        if (seen.contains(dedupe)) {
            continue;
        }
        seen << dedupe;
        out.push_back(c);
    }
    return out;
}

double similarity(const QString& a, const QString& b)
{
    if (a.isEmpty() && b.isEmpty()) {
        return 1.0;
    }
    // Matching blocks: the longest common block (earliest in a, then in b), then the same on the
    // parts left and right of it. A stack of ranges instead of recursion.
    struct Range
    {
        qsizetype a0, a1, b0, b1;
    };
    std::vector<Range> todo{{0, a.size(), 0, b.size()}};
    qsizetype matched = 0;
    std::vector<qsizetype> run(static_cast<size_t>(b.size() + 1));
    while (!todo.empty()) {
        const Range r = todo.back();
        todo.pop_back();
        qsizetype best = 0;
        qsizetype best_a = r.a0;
        qsizetype best_b = r.b0;
        std::fill(run.begin(), run.end(), 0);
        for (qsizetype i = r.a0; i < r.a1; ++i) {
            // run[j + 1] = length of the common block ending at a[i], b[j]; walk j backwards so
            // that run[j] still holds the value of the row before.
            for (qsizetype j = r.b1 - 1; j >= r.b0; --j) {
                const auto jj = static_cast<size_t>(j + 1);
                if (a[i] == b[j]) {
                    run[jj] = (j > r.b0 ? run[jj - 1] : 0) + 1;
                    if (run[jj] > best || (run[jj] == best && i - run[jj] + 1 == best_a && j - run[jj] + 1 < best_b)) {
                        best = run[jj];
                        best_a = i - best + 1;
                        best_b = j - best + 1;
                    }
                } else {
                    run[jj] = 0;
                }
            }
        }
        if (best == 0) {
            continue;
        }
        matched += best;
        todo.push_back(Range{best_a + best, r.a1, best_b + best, r.b1});
        todo.push_back(Range{r.a0, best_a, r.b0, best_b});
    }
    return 2.0 * static_cast<double>(matched) / static_cast<double>(a.size() + b.size());
}

double name_score(const QString& work_name, const QString& text)
{
    const QString name = compact(work_name);
    const QString t = compact(text);
    if (name.isEmpty() || t.isEmpty()) {
        return 0.0;
    }
    if (t.contains(name)) {
        return 1.0;
    }
    if (t.size() <= name.size()) {
        return similarity(name, t);
    }
    double best = 0;
    for (qsizetype s = 0; s + name.size() <= t.size(); ++s) {
        best = std::max(best, similarity(name, t.mid(s, name.size())));
    }
    return best;
}

bool belongs(const QString& work_name, const QString& report_name, const QStringList& other_names)
{
    if (foreign_trade(report_name, work_name)) {
        return false;
    }
    const double own = name_score(work_name, report_name);
    if (own < 0.6) {
        return false;
    }
    for (const QString& other : other_names) {
        if (other.trimmed().isEmpty() || other == work_name) {
            continue;
        }
        if (name_score(other, report_name) > own) {
            return false;
        }
    }
    return true;
}

QString cache_path()
{
    return paths::user_file(CACHE_FILE);
}

Json to_json(const EsReport& r, bool with_file_and_doc)
{
    Json j = Json::object();
    if (with_file_and_doc) {
        j["file"] = r.file.toStdString();
    }
    j["name"] = r.name.toStdString();
    j["round"] = r.round ? Json(*r.round) : Json(nullptr);
    j["contract"] = date_json(r.contract);
    j["bid"] = date_json(r.bid);
    j["k"] = r.k ? Json(*r.k) : Json(nullptr);
    j["coef"] = map_json(r.coef);
    j["raw"] = r.raw ? map_json(*r.raw) : Json(nullptr);
    j["page"] = r.page ? Json(*r.page) : Json(nullptr);
    j["total"] = r.total ? Json(*r.total) : Json(nullptr);
    j["verified"] = r.verified ? Json(*r.verified) : Json(nullptr);
    j["base"] = date_json(r.base);
    j["adjust"] = date_json(r.adjust);
    if (with_file_and_doc) {
        j["doc"] = r.doc.isEmpty() ? Json(nullptr) : Json(r.doc.toStdString());
    }
    return j;
}

EsReport report_from_json(const Json& j)
{
    EsReport r;
    if (!j.is_object()) {
        return r;
    }
    r.name = json_io::str(j, "name");
    if (j.contains("round") && j["round"].is_number_integer()) {
        r.round = j["round"].get<int>();
    }
    r.contract = json_date(j, "contract");
    r.bid = json_date(j, "bid");
    if (j.contains("k") && j["k"].is_number()) {
        r.k = j["k"].get<double>();
    }
    if (j.contains("coef")) {
        r.coef = json_map(j["coef"]);
    }
    if (j.contains("raw") && j["raw"].is_object()) {
        r.raw = json_map(j["raw"]);
    }
    if (j.contains("page") && j["page"].is_number_integer()) {
        r.page = j["page"].get<int>();
    }
    if (j.contains("total") && j["total"].is_number()) {
        r.total = j["total"].get<double>();
    }
    if (j.contains("verified") && j["verified"].is_boolean()) {
        r.verified = j["verified"].get<bool>();
    }
    r.base = json_date(j, "base");
    r.adjust = json_date(j, "adjust");
    return r;
}

EsReport read_cached(const ReportCandidate& candidate, const Cancel& cancel)
{
    const QString path = cache_path();
    {
        QMutexLocker lock(&cache_mutex());
        const Json cache = json_io::read_object_or_empty(path);
        const std::string key = candidate.key.toStdString();
        if (cache.contains(key)) {
            return report_from_json(cache[key]);
        }
    }
    const QString file = candidate.open();
    EsReport r = read_report(file, cancel);
    if (cancel && cancel()) {
        return r;
    }
    QMutexLocker lock(&cache_mutex());
    QDir().mkpath(QFileInfo(path).absolutePath());
    QLockFile other_program(path + QStringLiteral(".lock"));
    other_program.setStaleLockTime(60000);
    if (!other_program.tryLock(10000)) {
        return r;
    }
    // Read again under the lock: another search may have written since.
    Json cache = json_io::read_object_or_empty(path);
    cache[candidate.key.toStdString()] = to_json(r, false);
    try {
        json_io::write_atomic(path, json_io::dump(cache, 1));
    } catch (const Error&) {
        // An unwritable cache only costs a second reading next time.
    }
    return r;
}

std::optional<EsReport> find_for_work(const QString& work_name,
                                      const QStringList& other_names,
                                      const std::vector<ReportCandidate>& cands,
                                      const Progress& progress,
                                      const Cancel& cancel)
{
    const QString own = compact(work_name);
    const QString own_head = own.left(2);
    const auto classify = [&](const QString& file_name) {
        if (foreign_trade(file_name, work_name)) {
            return 2;
        }
        const QString name = compact(file_name);
        if (name_score(work_name, file_name) >= 0.99 || (!own_head.isEmpty() && name.contains(own_head))) {
            return 0;
        }
        for (const QString& other : other_names) {
            const QString o = compact(other);
            if (o.isEmpty() || other == work_name) {
                continue;
            }
            if (name.contains(o) || name.contains(o.left(2))) {
                return 2;
            }
        }
        return 1;
    };
    std::vector<const ReportCandidate*> order;
    for (int cls = 0; cls <= 1; ++cls) {
        for (const ReportCandidate& c : cands) {
            if (classify(c.name) == cls) {
                order.push_back(&c);
            }
        }
    }
    std::optional<EsReport> winner;
    const int n = static_cast<int>(order.size());
    for (int i = 0; i < n; ++i) {
        if (cancel && cancel()) {
            return std::nullopt;
        }
        const ReportCandidate& c = *order[static_cast<size_t>(i)];
        if (progress) {
            progress(i + 1, n, c.name);
        }
        EsReport r;
        try {
            r = read_cached(c, cancel);
        } catch (const OcrUnavailable&) {
            throw;
        } catch (const Error&) {
            continue; // this document could not be read; the next may be
        }
        if (cancel && cancel()) {
            return std::nullopt;
        }
        if (r.coef.empty() || !r.verified.value_or(false) || !belongs(work_name, r.name, other_names)) {
            continue;
        }
        r.doc = c.name;
        if (!winner || (r.adjust && (!winner->adjust || *r.adjust > *winner->adjust))) {
            winner = r;
        }
    }
    return winner;
}

} // namespace core::es_doc
