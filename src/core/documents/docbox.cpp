/*
 * Lists, dates, opens, copies and searches the documents of folders and zip archives. Titles and
 * dates are parsed from names by _parse, and the listings sort by those dates, newest first. index
 * walks a whole tree or an archive and memoizes its lists by location and latest modification
 * time, while list_dir and search_tree read the disk on each call. Counting and copying both run
 * through _iter_docs, which hands out loose files and zip members as the same DocItem. The folder
 * walks rest on read_folder, written once for Windows and once for POSIX near the end. Two
 * separate mutexes guard the memo and the extraction of viewing copies.
 */
#include "core/documents/docbox.h"

#include <algorithm>
#include <map>
#include <mutex>

#if defined(_WIN32)
#include <QDirIterator>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QSaveFile>

#include "core/base/error.h"
#include "core/base/paths.h"
#include "core/base/zip.h"
#include "core/platform/shell.h"

namespace core::docbox {

namespace {

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// ASCII digits alone count. QChar::isDigit would also admit the digits of other scripts, for which
// the subtraction in digit() gives no usable value.
bool is_digit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The caller must have checked the character with is_digit; there is no range test here.
int digit(QChar c)
{
    return c.unicode() - u'0';
}

// The last component of a path: zip names use "/", Windows folders "\", and the two may meet in
// names written on one system and read on the other.
QString last_component(const QString& path)
{
    // lastIndexOf gives -1 for a separator that is absent, so the larger value is the rightmost
    // separator of either kind, and -1 remains only when there is none. A path that ends in a
    // separator yields an empty name.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return cut < 0 ? path : path.mid(cut + 1);
}

// A name split before its last extension, as the usual rule has it: leading dots are part of the
// name, so ".hidden" has no extension.
std::pair<QString, QString> split_ext(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Covers both a name without a dot (-1) and one whose only dot comes first (0).
    if (dot <= 0) {
        return {name, QString()};
    }
    // Some character before the last dot must be something other than a dot: "a.tar.gz" splits
    // into "a.tar" and ".gz", while "..a" stays whole.
    for (qsizetype i = 0; i < dot; ++i) {
        if (name[i] != QLatin1Char('.')) {
            return {name.left(dot), name.mid(dot)};
        }
    }
    return {name, QString()};
}

// May return s.size(), so callers test the bound before they read the character at the result.
qsizetype skip_blanks(const QString& s, qsizetype p)
{
    while (p < s.size() && s[p].isSpace()) {
        ++p;
    }
    return p;
}

// One or two digits at p (as many as there are): their value, and p moved past them.
std::optional<int> one_or_two(const QString& s, qsizetype& p)
{
    // On failure p stays where it was. A third digit is left unread, and the callers then reject
    // it because they expect a dot or a parenthesis there.
    if (p >= s.size() || !is_digit(s[p])) {
        return std::nullopt;
    }
    int v = digit(s[p++]);
    if (p < s.size() && is_digit(s[p])) {
        v = v * 10 + digit(s[p++]);
    }
    return v;
}

// "20" and two more digits at p: the year.
std::optional<int> year_at(const QString& s, qsizetype p)
{
    // The length test has to come first, since it guards the reads up to s[p + 3].
    if (p + 4 > s.size() || s[p] != QLatin1Char('2') || s[p + 1] != QLatin1Char('0') || !is_digit(s[p + 2])
        || !is_digit(s[p + 3])) {
        return std::nullopt;
    }
    return 2000 + digit(s[p + 2]) * 10 + digit(s[p + 3]);
}

struct Ymd
{
    int y;
    int m;
    int d;
};

// The first match of \((20\d\d)\s*\.\s*(\d{1,2})\s*\.\s*(\d{1,2})\), e.g. "(2024. 3. 5)".
std::optional<Ymd> find_dotted_date(const QString& s)
{
    // Every "(" is tried as a start, so an earlier bracket such as "(draft)" does not hide a date
    // further on. Reading the digits greedily loses no match, because what must follow them is
    // never a digit.
    for (qsizetype i = s.indexOf(QLatin1Char('(')); i >= 0; i = s.indexOf(QLatin1Char('('), i + 1)) {
        const std::optional<int> y = year_at(s, i + 1);
        if (!y) {
            continue;
        }
        // i + 5 is just past the bracket and the four digits of the year.
        qsizetype p = skip_blanks(s, i + 5);
        if (p >= s.size() || s[p] != QLatin1Char('.')) {
            continue;
        }
        p = skip_blanks(s, p + 1);
        const std::optional<int> m = one_or_two(s, p);
        if (!m) {
            continue;
        }
        p = skip_blanks(s, p);
        if (p >= s.size() || s[p] != QLatin1Char('.')) {
            continue;
        }
        p = skip_blanks(s, p + 1);
        const std::optional<int> d = one_or_two(s, p);
        // No blank is allowed between the day and the closing bracket, unlike around the dots.
        if (!d || p >= s.size() || s[p] != QLatin1Char(')')) {
            continue;
        }
        // Month and day are not range-checked here; read_date lets QDate judge them.
        return Ymd{*y, *m, *d};
    }
    return std::nullopt;
}

// The first match of \((20\d\d)(\d\d)(\d\d)\), e.g. "(20240305)".
std::optional<Ymd> find_compact_date(const QString& s)
{
    for (qsizetype i = s.indexOf(QLatin1Char('(')); i >= 0; i = s.indexOf(QLatin1Char('('), i + 1)) {
        const std::optional<int> y = year_at(s, i + 1);
        // Bracket, eight digits and bracket make ten characters, so i + 10 must fit before s[i +
        // 9] is read.
        if (!y || i + 10 > s.size() || s[i + 9] != QLatin1Char(')')) {
            continue;
        }
        bool digits = true;
        for (qsizetype k = i + 5; k < i + 9; ++k) {
            digits = digits && is_digit(s[k]);
        }
        if (!digits) {
            continue;
        }
        // For "(20240305)" with i = 0, characters 5 and 6 give month 3 and characters 7 and 8 give
        // day 5.
        return Ymd{*y, digit(s[i + 5]) * 10 + digit(s[i + 6]), digit(s[i + 7]) * 10 + digit(s[i + 8])};
    }
    return std::nullopt;
}

// The first match of (20\d\d)\.(\d\d) anywhere, e.g. "2024.03" (also inside "2024.03.15").
std::optional<std::pair<int, int>> find_month(const QString& s)
{
    // The search moves on by one character, not past the failed match, so overlapping starts are
    // found: in "202024.03" the start at 0 fails for want of a dot, and the one at 2 gives 2024
    // and 3.
    for (qsizetype i = s.indexOf(QLatin1String("20")); i >= 0; i = s.indexOf(QLatin1String("20"), i + 1)) {
        const std::optional<int> y = year_at(s, i);
        if (!y || i + 7 > s.size() || s[i + 4] != QLatin1Char('.') || !is_digit(s[i + 5]) || !is_digit(s[i + 6])) {
            continue;
        }
        // The month may be anything from 0 to 99; read_date checks its range.
        return std::pair{*y, digit(s[i + 5]) * 10 + digit(s[i + 6])};
    }
    return std::nullopt;
}

// The end of a leading numbering ^\d+(?:-\d+)?\.+\s* ("12. ", "3-1."), or 0 when there is none.
qsizetype numbering_end(const QString& s)
{
    qsizetype p = 0;
    while (p < s.size() && is_digit(s[p])) {
        ++p;
    }
    if (p == 0) {
        return 0;
    }
    // Returns the position after the dots and the blanks behind them, or 0 when there is no dot.
    // Since it is called with a position of at least 1, 0 cannot be mistaken for a real end.
    const auto dots_from = [&s](qsizetype at) -> qsizetype {
        qsizetype q = at;
        while (q < s.size() && s[q] == QLatin1Char('.')) {
            ++q;
        }
        return q > at ? skip_blanks(s, q) : 0;
    };
    // For "3-1. Plan" p is 1 and q stops at 3, the dot; the result is 5, where "Plan" starts. A
    // hyphen without a digit after it is no part of a numbering.
    if (p + 1 < s.size() && s[p] == QLatin1Char('-') && is_digit(s[p + 1])) {
        qsizetype q = p + 1;
        while (q < s.size() && is_digit(s[q])) {
            ++q;
        }
        if (const qsizetype end = dots_from(q)) {
            return end;
        }
    }
    // After a failed hyphen form p still points at the hyphen, so this gives 0 and the whole name
    // is kept, as for "12-3 Plan".
    return dots_from(p);
}

// A regular expression of the duty table: searched anywhere, \s for any blank, as in the table.
QRegularExpression pattern(const QString& text)
{
    // The option widens \s beyond the ASCII blanks. optimize() compiles the expression at once
    // instead of during later matches.
    QRegularExpression re(text, QRegularExpression::UseUnicodePropertiesOption);
    re.optimize();
    return re;
}

// clang-format off
struct Suggestion
{
    // UTF-16 text, because the patterns hold Korean; compiled() turns it into a QString. The duty
    // is plain Latin-1.
    const char16_t* pattern;
    const char* duty;
};
// Titles that close a matter instead of starting one.
constexpr const char16_t* DONE = u"승인\\s*통보|결과\\s*알림|결과\\s*통보|회신|반려|승인\\s*알림|검토의견\\s*알림";
// The first entry whose pattern matches a title gives its duty.
constexpr Suggestion SUGGEST[] = {
    {u"공급원", "E04"},
    {u"변경\\s*시공계획", "E08"},
    {u"시공계획서", "E07"},
    {u"상세도|구조계산|Shop", "E09"},
    {u"실정보고", "E14"},
    {u"물가변동|ESC|에스컬|계약금액\\s*조정", "E15"},
    {u"기성.*검사원|기성부분검사|준공검사원", "E28"},
    {u"하도급", "E35"},
    {u"연기|계약기간\\s*연장|공기연장", "E36"},
    {u"변경\\s*계약|변경\\s*도급", "E48"},
    {u"수정\\s*공정|만회", "E11"},
    {u"품질.*계획", "E05"},
    {u"변경계|선임계|직무대행|변경\\s*신청", "E37"},
    {u"휴일", "E39"},
    {u"작업계획서", "E38"},
    {u"정기안전점검|안전점검\\s*보고", "E41"},
    {u"관급자재|지급자재", "E40"},
    {u"공법\\s*변경|기술\\s*검토", "E12"},
};
// clang-format on

struct Compiled
{
    QRegularExpression done;
    // Keeps the order of SUGGEST, on which the result depends: "변경 시공계획서" fits both E08 and E07,
    // and gets E08 because that entry stands first. A narrower pattern must therefore stay above
    // the wider one.
    std::vector<std::pair<QRegularExpression, QString>> table;
};

const Compiled& compiled()
{
    // Built once, on the first call; C++ makes the initialization of a local static thread-safe,
    // and the result is const afterwards.
    static const Compiled c = [] {
        Compiled out;
        out.done = pattern(QString::fromUtf16(DONE));
        for (const Suggestion& s : SUGGEST) {
            out.table.emplace_back(pattern(QString::fromUtf16(s.pattern)), QString::fromLatin1(s.duty));
        }
        return out;
    }();
    return c;
}

// A document's sort key date: undated documents sort as the earliest possible date.
qint64 day_key(const DocEntry& d)
{
    // Under newest-first order the smallest key puts undated documents at the end of the list.
    return d.date ? d.date->toJulianDay() : std::numeric_limits<qint64>::min();
}

void sort_newest_first(DocList& docs)
{
    std::stable_sort(docs.begin(), docs.end(), [](const DocEntry& a, const DocEntry& b) {
        const qint64 da = day_key(a);
        const qint64 db = day_key(b);
        if (da != db) {
            return da > db;
        }
        // Documents of one day run in descending order of their relative path, which keeps the
        // order independent of how the file system lists them.
        return compare_code_points(a.rel, b.rel) > 0;
    });
}

double file_mtime(const QString& path)
{
    const QDateTime t = QFileInfo(path).lastModified();
    // Seconds since the epoch with milliseconds as the fraction; 0 stands for a time that cannot
    // be read.
    return t.isValid() ? static_cast<double>(t.toMSecsSinceEpoch()) / 1000.0 : 0.0;
}

// The listing memo: (location, stamp) to the list made for it, for the whole run.
struct Memo
{
    // Must be held for each access to lists, both lookup and insertion.
    QMutex lock;
    // The lists are const and shared, so one handed out earlier stays valid and unchanged when a
    // newer stamp adds another entry for the same location.
    std::map<std::pair<QString, double>, std::shared_ptr<const DocList>> lists;
};

Memo& memo()
{
    static Memo m;
    return m;
}

// Viewing copies are extracted one at a time, so two threads opening the same member never
// write the same file at once.
QMutex& view_lock()
{
    static QMutex m;
    return m;
}

void make_folder(const QString& dir)
{
    // mkpath also succeeds when the folder is already there, so callers need not test for it.
    if (!QDir().mkpath(dir)) {
        throw Error(Error::Kind::Io, QStringLiteral("폴더를 만들 수 없습니다: %1").arg(native(dir)));
    }
}

// Writes the item to `target` through a temporary file of a unique name, so that neither a
// failure nor another file of the folder is ever left half-written.
void write_item(const DocItem& item, const QString& target)
{
    // QSaveFile replaces the target only in commit(). If anything below throws, its destructor
    // drops the temporary file and an existing target keeps its content.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) {
        throw Error(Error::Kind::Io,
                    QStringLiteral("파일을 저장할 수 없습니다: %1 (%2)").arg(native(target), out.errorString()));
    }
    item.read([&out, &target](QByteArrayView piece) {
        // A short write counts as a failure. The exception leaves through item.read, which ends
        // the reading as well.
        if (out.write(piece.data(), piece.size()) != piece.size()) {
            throw Error(Error::Kind::Io,
                        QStringLiteral("파일을 저장할 수 없습니다: %1 (%2)").arg(native(target), out.errorString()));
        }
    });
    // The time is set after flush(), as writing buffered data later would change it again, and
    // before commit(), while the file is still open. Items without a time keep the time of
    // writing.
    if (item.mtime && out.flush()) {
        out.setFileTime(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(*item.mtime * 1000.0)),
                        QFileDevice::FileModificationTime);
    }
    if (!out.commit()) {
        throw Error(Error::Kind::Io,
                    QStringLiteral("파일을 저장할 수 없습니다: %1 (%2)").arg(native(target), out.errorString()));
    }
}

} // namespace

// --- Names ---------------------------------------------------------------------------------

QString safe_file_name(const QString& text)
{
    // Replaces one character by one, so the length stays the same, but different names can become
    // equal: "a:b" and "a/b" both give "a_b". Callers that need distinct files must keep them
    // apart by other means, as open_path does with its folder.
    QString out = text;
    for (QChar& c : out) {
        switch (c.unicode()) {
        case u'\\':
        case u'/':
        case u':':
        case u'*':
        case u'?':
        case u'"':
        case u'<':
        case u'>':
        case u'|':
            c = QLatin1Char('_');
            break;
        default:
            break;
        }
    }
    return out;
}

QString site_folder_name(const QString& site_name)
{
    // An empty name would make the inbox path end at its parent, so it gets a fixed folder of its
    // own.
    if (site_name.isEmpty()) {
        return QStringLiteral("현장");
    }
    QString name = safe_file_name(site_name);
    // "." and ".." name the folder above or the inbox itself, and Windows drops dots and blanks
    // at the end of a name, so a name of those alone would lead out of the site's own folder (a
    // package's site named ".." would unpack its letters into the user folder).
    if (std::all_of(name.begin(), name.end(), [](QChar c) { return c == QLatin1Char('.') || c == QLatin1Char(' '); })) {
        // ".." becomes "__"; the length is kept, and a name with any other character in it is left
        // alone.
        name.fill(QLatin1Char('_'));
    }
    return name;
}

// Brings a path into one form so that different spellings of it compare equal. The Windows branch
// works mainly on the text and can run on any system: "C:/Docs/../A/" becomes "c:\a". The other
// branch keeps upper and lower case apart.
QString path_form(const QString& path, bool windows)
{
    if (path.isEmpty()) {
        return {};
    }
    if (!windows) {
        return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    }
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // The leading double slash of a network path is cut off before cleaning and put back after it,
    // so that cleanPath cannot collapse it.
    const bool unc = p.startsWith(QLatin1String("//"));
    const bool drive = p.size() >= 2 && p[1] == QLatin1Char(':') && p[0].isLetter();
    // A path with neither a drive nor a network prefix is taken as relative to the current folder.
    if (!unc && !drive) {
        p = QDir::currentPath() + QLatin1Char('/') + p;
    }
    p = unc ? QStringLiteral("//") + QDir::cleanPath(p.mid(2)) : QDir::cleanPath(p);
    // The length test spares a drive root such as "C:/", which needs its slash.
    if (p.size() > 3 && p.endsWith(QLatin1Char('/'))) {
        p.chop(1);
    }
    p.replace(QLatin1Char('/'), QLatin1Char('\\'));
    // Windows names do not differ by case, so the form drops it.
    return p.toLower();
}

QString path_form(const QString& path)
{
    return path_form(path, platform::is_windows());
}

bool has_doc_ext(const QString& name)
{
    const QString lower = last_component(name).toLower();
    // The name is lowered but EXTS is not, so its entries must be in lower case to match.
    return std::any_of(EXTS.begin(), EXTS.end(), [&lower](const QString& e) { return lower.endsWith(e); });
}

bool _is_doc(const QString& name, bool all_files)
{
    const QString base = last_component(name);
    // "~$" starts the owner files that Office keeps beside an open document. These and SKIP_NAMES
    // are left out even when all_files is set, which lifts only the extension test. SKIP_NAMES
    // must hold lower-case names.
    if (base.startsWith(QLatin1String("~$")) || SKIP_NAMES.contains(base.toLower())) {
        return false;
    }
    return all_files || has_doc_ext(base);
}

namespace {

// Steps 3 and 4 of reading a name: a day date in parentheses of the file's base name, else the
// first year.month anywhere in the relative path.
std::optional<QDate> read_date(const QString& base, const QString& rel)
{
    // The dotted form has precedence; the compact one is looked for only when no dotted form
    // matched at all, even if that match turns out to be no real day.
    std::optional<Ymd> day = find_dotted_date(base);
    if (!day) {
        day = find_compact_date(base);
    }
    if (day) {
        // A match that is no calendar day gives no day date; the month rule may still date it.
        const QDate d(day->y, day->m, day->d);
        // "(20240230)" matches the compact form but is no day, so a file of that name under the
        // folder "2024.02" falls through to the month rule.
        if (d.isValid()) {
            return d;
        }
    }
    // A month stands for its first day: "2024.03/letter.pdf" is dated 1 March 2024. Only the first
    // match is considered, and a month outside 1 to 12 leaves the document undated.
    if (const auto month = find_month(rel); month && month->second >= 1 && month->second <= 12) {
        return QDate(month->first, month->second, 1);
    }
    return std::nullopt;
}

} // namespace

// Fills rel, title and date from the text alone, without touching the disk; callers add what they
// know of member, path, name, times or folder. "3-1. Plan (2024. 3. 5).pdf" gives the title "Plan
// (2024. 3. 5)", with the date left in it, and the date 5 March 2024.
DocEntry _parse(const QString& rel)
{
    DocEntry e;
    e.rel = rel;
    const QString base = split_ext(last_component(rel)).first;
    e.title = base.mid(numbering_end(base));
    // The day rule sees the base name only, while the month rule sees the whole relative path, so
    // a folder name can date the files in it.
    e.date = read_date(base, rel);
    return e;
}

// Follows the same steps as _parse for the title and must change together with it.
QString title_of(const QString& rel)
{
    const QString base = split_ext(last_component(rel)).first;
    return base.mid(numbering_end(base));
}

// Follows the same steps as _parse for the date and must change together with it.
std::optional<QDate> date_of(const QString& rel)
{
    return read_date(split_ext(last_component(rel)).first, rel);
}

std::optional<QString> suggest(const QString& title)
{
    const Compiled& c = compiled();
    // Tested before the table, so a closing title gets no duty even if an entry fits: "하도급 승인 통보"
    // would otherwise give E35.
    if (c.done.match(title).hasMatch()) {
        return std::nullopt;
    }
    for (const auto& [re, duty] : c.table) {
        if (re.match(title).hasMatch()) {
            return duty;
        }
    }
    return std::nullopt;
}

int compare_code_points(const QString& a, const QString& b)
{
    // UTF-16 order differs from code-point order only where a surrogate meets a unit above it;
    // moving the surrogates above the rest of the basic plane mends that.
    const auto fix = [](char16_t u) -> char32_t {
        // Surrogates D800-DFFF move to F800-FFFF and units E000-FFFF move down to D800-F7FF, so
        // the two blocks swap places without overlapping. FF5E becomes F75E and now sorts below
        // the surrogate D83D, which becomes F83D.
        if (u >= 0xD800) {
            return u >= 0xE000 ? char32_t(u) - 0x800 : char32_t(u) + 0x2000;
        }
        return u;
    };
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = a[i].unicode();
        const char16_t y = b[i].unicode();
        if (x != y) {
            return fix(x) < fix(y) ? -1 : 1;
        }
    }
    // All units up to the shorter length are equal here, so the shorter string sorts first. The
    // result is exactly -1, 0 or 1.
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

bool natural_less(const QString& a, const QString& b)
{
    // Runs alternate: text (maybe empty), digits, text, ... Compared run by run; a list that is a
    // prefix of the other sorts first.
    qsizetype i = 0;
    qsizetype j = 0;
    // The first run is always text, empty if the name starts with a digit. Both names thus have
    // runs of the same kind at each step, and text is never compared with a number.
    bool digits = false;
    for (;;) {
        const qsizetype si = i;
        const qsizetype sj = j;
        while (i < a.size() && is_digit(a[i]) == digits) {
            ++i;
        }
        while (j < b.size() && is_digit(b[j]) == digits) {
            ++j;
        }
        // A text run counts as present even when empty, but a digit run needs characters. For "a"
        // and "a1" the texts are equal, then only the second has digits, so "a" sorts first.
        const bool a_has = si < a.size() || !digits;
        const bool b_has = sj < b.size() || !digits;
        if (!a_has || !b_has) {
            return !a_has && b_has;
        }
        QStringView ra = QStringView(a).sliced(si, i - si);
        QStringView rb = QStringView(b).sliced(sj, j - sj);
        if (digits) {
            // Leading zeros are dropped down to one digit, so "007" counts as "7" and "000" as
            // "0". Names that differ only in such zeros are neither less nor greater than each
            // other.
            while (ra.size() > 1 && ra.front() == QLatin1Char('0')) {
                ra = ra.sliced(1);
            }
            while (rb.size() > 1 && rb.front() == QLatin1Char('0')) {
                rb = rb.sliced(1);
            }
            // Without leading zeros the longer number is the larger: "file9" comes before "file10"
            // because 1 digit is fewer than 2. Nothing is converted to an integer, so long digit
            // runs cannot overflow.
            if (ra.size() != rb.size()) {
                return ra.size() < rb.size();
            }
            if (const int c = ra.compare(rb); c != 0) {
                return c < 0;
            }
        } else if (const int c = compare_code_points(ra.toString(), rb.toString()); c != 0) {
            return c < 0;
        }
        // Both names ended with equal runs; a strict order must answer false for equals.
        if (i >= a.size() && j >= b.size()) {
            return false;
        }
        digits = !digits;
    }
}

// --- Listing and opening ------------------------------------------------------------------

QString inbox_dir(const QString& site_name, const QString& kind)
{
    return paths::user_dir() + QLatin1Char('/') + kind + QLatin1Char('/') + site_folder_name(site_name);
}

bool is_zip_path(const QString& path)
{
    return path.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive);
}

std::shared_ptr<const DocList> index(const QString& source)
{
    // Shared by all calls for an empty or missing source, so the result is never null.
    static const auto empty = std::make_shared<const DocList>();
    if (source.isEmpty() || !QFileInfo::exists(source)) {
        return empty;
    }
    const bool zip = is_zip_path(source);

    // The folder walk gives the stamp (the latest time of the folder and every folder below it)
    // and, when the memo has no list for that stamp, the files to list.
    double stamp = 0;
    std::vector<std::pair<QString, QString>> files; // (relative folder, file name)
    if (zip) {
        // An archive is a single file, so its own time shows whether it changed.
        stamp = file_mtime(source);
    } else {
        std::vector<std::pair<QString, QString>> stack{{source, QString()}};
        while (!stack.empty()) {
            // The pair is moved out before pop_back destroys the element.
            auto [dir, rel] = std::move(stack.back());
            stack.pop_back();
            // Times of single files are not asked for, since the stamp uses only folder times. A
            // folder that cannot be read is passed over, and the rest of the tree is still listed.
            const std::optional<FolderRead> read = read_folder(dir, false);
            if (!read) {
                continue;
            }
            // A folder's time changes when an entry is added, removed or renamed in it, which is
            // what alters the list. Editing a file's content need not change the stamp, and the
            // list holds nothing that depends on content.
            if (const std::optional<double> t = folder_mtime(dir)) {
                stamp = std::max(stamp, *t);
            }
            for (const FolderRead::File& f : read->files) {
                files.emplace_back(rel, f.name);
            }
            // Pushed in reverse, so that the stack gives the subfolders back in the order they
            // were read.
            for (auto it = read->dirs.rbegin(); it != read->dirs.rend(); ++it) {
                stack.emplace_back(join(dir, *it), rel.isEmpty() ? *it : join(rel, *it));
            }
        }
    }

    const std::pair<QString, double> key{source, stamp};
    {
        // Held for the lookup only, not while the list is built, so a slow source does not block
        // other threads. Two threads may then build the same list, and the later one simply takes
        // the place of the earlier in the memo.
        QMutexLocker lock(&memo().lock);
        const auto it = memo().lists.find(key);
        if (it != memo().lists.end()) {
            return it->second;
        }
    }

    auto list = std::make_shared<DocList>();
    if (zip) {
        zip::Reader reader(source);
        for (const zip::Entry& e : reader.entries()) {
            if (e.is_dir()) {
                continue;
            }
            QString rel = e.name;
            rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
            if (!has_doc_ext(rel)) {
                continue;
            }
            DocEntry d = _parse(rel);
            // The raw name finds the member again in open_path; rel had its backslashes replaced
            // and may no longer equal the name in the archive.
            d.member = e.raw_name;
            list->push_back(std::move(d));
        }
    } else {
        for (const auto& [rel_dir, name] : files) {
            if (has_doc_ext(name)) {
                list->push_back(_parse(rel_dir.isEmpty() ? name : join(rel_dir, name)));
            }
        }
    }
    sort_newest_first(*list);

    QMutexLocker lock(&memo().lock);
    memo().lists[key] = list;
    return list;
}

QString open_path(const QString& source, const DocEntry& entry)
{
    // A document in a folder is opened in place; only archive members need a copy on disk.
    if (!is_zip_path(source)) {
        return join(source, entry.rel);
    }
    // One folder per archive (as it is now) and member keeps copies of different members apart,
    // also when they share a name; the file keeps the member's name for the user.
    QCryptographicHash md5(QCryptographicHash::Md5);
    // path_form makes different spellings of one archive path share their copies.
    md5.addData(path_form(source).toUtf8());
    // The line break keeps neighbouring parts from running together into the same bytes.
    md5.addData(QByteArrayView("\n"));
    // With the time in the hash, a changed archive leads to a new folder, and an old copy is not
    // taken for the new content.
    md5.addData(QByteArray::number(QFileInfo(source).lastModified().toMSecsSinceEpoch()));
    md5.addData(QByteArrayView("\n"));
    md5.addData(entry.member);
    // The first 16 hexadecimal digits of the hash, 64 bits, name the folder.
    const QString folder = paths::user_dir() + QLatin1Char('/') + VIEW_DIR + QLatin1Char('/')
        + QString::fromLatin1(md5.result().toHex().left(16));
    const QString target = folder + QLatin1Char('/') + safe_file_name(last_component(entry.rel));

    QMutexLocker lock(&view_lock());
    // Tested under the lock, so that a copy another thread is still writing is not taken for a
    // finished one. A copy made earlier is reused.
    if (QFileInfo::exists(target)) {
        return target;
    }
    zip::Reader reader(source);
    const zip::Entry* member = reader.find(entry.member);
    if (!member) {
        throw Error(Error::Kind::Format,
                    QStringLiteral("zip 파일에 그 문서가 없습니다: %1 - %2").arg(native(source), entry.rel));
    }
    // Made only after the member is found, so a failed lookup leaves no empty folder behind.
    make_folder(folder);
    reader.extract(*member, target);
    return target;
}

// Visits the items in the order of paths, and the members of an archive in the order of its
// entries. An exception from visit ends the whole run.
void _iter_docs(const QStringList& paths, bool all_files, const std::function<void(const DocItem&)>& visit)
{
    for (const QString& p : paths) {
        if (is_zip_path(p)) {
            zip::Reader reader(p);
            for (const zip::Entry& e : reader.entries()) {
                if (e.is_dir() || !_is_doc(e.name, all_files)) {
                    continue;
                }
                DocItem item;
                item.name = last_component(e.name);
                // Keeps the folders inside the archive, from which copy_into rebuilds them; a
                // loose file gives its bare name instead.
                item.dating = e.name;
                item.size = e.size;
                // Captures the reader and the entry by reference, so the item can be read only
                // during the visit call and must not be kept for later.
                item.read = [&reader, &e](const std::function<void(QByteArrayView)>& sink) { reader.read(e, sink); };
                if (e.mtime.isValid()) {
                    item.mtime = static_cast<double>(e.mtime.toMSecsSinceEpoch()) / 1000.0;
                }
                visit(item);
            }
            continue;
        }
        if (!_is_doc(p, all_files)) {
            continue;
        }
        const QFileInfo info(p);
        DocItem item;
        item.name = info.fileName();
        item.dating = item.name;
        // Existence is not tested here: a missing file is visited with size 0, and the error comes
        // once its read is called.
        item.size = static_cast<quint64>(std::max<qint64>(info.size(), 0));
        item.mtime = file_mtime(p);
        // Captures the path by value and opens the file only when called, so counting opens no
        // loose file.
        item.read = [p](const std::function<void(QByteArrayView)>& sink) {
            QFile f(p);
            if (!f.open(QIODevice::ReadOnly)) {
                throw Error(Error::Kind::Io,
                            QStringLiteral("파일을 읽을 수 없습니다: %1 (%2)").arg(native(p), f.errorString()));
            }
            QByteArray buf(zip::CHUNK, Qt::Uninitialized);
            for (;;) {
                const qint64 n = f.read(buf.data(), buf.size());
                if (n < 0) {
                    throw Error(Error::Kind::Io,
                                QStringLiteral("파일을 읽을 수 없습니다: %1 (%2)").arg(native(p), f.errorString()));
                }
                // read() gives 0 at the end of the file and a negative value on error.
                if (n == 0) {
                    break;
                }
                sink(QByteArrayView(buf.constData(), n));
            }
        };
        visit(item);
    }
}

// Uses the same filter as copy_into, so the count equals the last number its progress callback
// reports in a full run.
int count_all(const QStringList& paths)
{
    int n = 0;
    _iter_docs(paths, true, [&n](const DocItem&) { ++n; });
    return n;
}

// --- Folder operations of the document box ---------------------------------------------------

FolderList list_dir(const QString& folder)
{
    FolderList out;
    const std::optional<FolderRead> read = read_folder(folder, true);
    // A folder that cannot be read looks the same to the caller as an empty one.
    if (!read) {
        return out;
    }
    for (const QString& d : read->dirs) {
        if (is_entered(d)) {
            out.subs << d;
        }
    }
    // Natural order puts "2" before "10".
    std::sort(out.subs.begin(), out.subs.end(), natural_less);
    for (const FolderRead::File& f : read->files) {
        if (!_is_doc(f.name, true)) {
            continue;
        }
        // Only the file name is parsed, so here a year and month in the folder's name do not date
        // the document.
        DocEntry d = _parse(f.name);
        d.path = join(folder, f.name);
        d.name = f.name;
        d.mtime = f.mtime;
        out.docs.push_back(std::move(d));
    }
    // Undated files sort by the day they were last changed.
    const auto day = [](const DocEntry& d) {
        // Unlike in index, where undated documents come last, these take their place among the
        // dated ones.
        return d.date ? d.date->toJulianDay()
                      : QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(d.mtime * 1000.0)).date().toJulianDay();
    };
    std::stable_sort(out.docs.begin(), out.docs.end(), [&day](const DocEntry& a, const DocEntry& b) {
        const qint64 da = day(a);
        const qint64 db = day(b);
        return da != db ? da > db : compare_code_points(a.name, b.name) > 0;
    });
    return out;
}

DocList search_tree(const QString& folder, const QString& keyword, int limit)
{
    // Applied to the keyword and to each file name, so blanks and case do not matter: "site plan"
    // finds "SitePlan.pdf". A keyword of blanks alone becomes empty and matches each document.
    const auto comparable = [](QString s) {
        s.remove(QLatin1Char(' '));
        return s.toLower();
    };
    const QString key = comparable(keyword);
    DocList out;
    // Top-down: a folder's files, then each of its subfolders in turn, with an explicit stack.
    std::vector<std::pair<QString, QString>> stack{{folder, QStringLiteral(".")}};
    // The limit is tested here and again after each hit, so the result never exceeds it; a limit
    // of 0 or less gives an empty list. Hits stay in walk order and are not sorted by date.
    while (!stack.empty() && static_cast<int>(out.size()) < limit) {
        auto [dir, rel] = std::move(stack.back());
        stack.pop_back();
        const std::optional<FolderRead> read = read_folder(dir, true);
        if (!read) {
            continue;
        }
        for (const FolderRead::File& f : read->files) {
            if (!_is_doc(f.name, true) || !comparable(f.name).contains(key)) {
                continue;
            }
            DocEntry d = _parse(f.name);
            d.path = join(dir, f.name);
            d.name = f.name;
            d.mtime = f.mtime;
            d.folder = rel;
            out.push_back(std::move(d));
            if (static_cast<int>(out.size()) >= limit) {
                break;
            }
        }
        // Reversed for the stack, as in index. The start folder is shown as ".", which is left out
        // of the paths of its subfolders.
        for (auto it = read->dirs.rbegin(); it != read->dirs.rend(); ++it) {
            if (is_entered(*it)) {
                stack.emplace_back(join(dir, *it), rel == QLatin1String(".") ? *it : join(rel, *it));
            }
        }
    }
    return out;
}

DocEntry peek(const QString& path)
{
    // Takes the name from the path text alone, so the file need not exist; path, name and mtime of
    // the entry are not set.
    return _parse(QFileInfo(path).fileName());
}

CopyResult copy_into(const QString& folder, const QStringList& paths, const std::function<void(int)>& progress)
{
    CopyResult result;
    int i = 0;
    _iter_docs(paths, true, [&](const DocItem& item) {
        // Counts from 1 and before any copying, so items that turn out to be present already are
        // reported to progress too.
        ++i;
        if (progress) {
            progress(i);
        }
        QStringList parts = zip::safe_components(item.dating);
        // An item whose name yields no components has no place to go; it is counted neither as
        // added nor as skipped.
        if (parts.isEmpty()) {
            return;
        }
        const QString name = parts.takeLast();
        QString dir = folder;
        for (const QString& p : parts) {
            dir = join(dir, p);
        }
        make_folder(dir);
        const auto [stem, ext] = split_ext(name);
        // Tries "a.pdf", "a (2).pdf", "a (3).pdf" and so on until a name is free or holds the same
        // document. If "a.pdf" has 10 bytes and the item has 20, it becomes "a (2).pdf"; a second
        // run meets that file with 20 bytes and skips the item.
        for (int n = 1;; ++n) {
            const QString candidate = n == 1 ? name : QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(ext);
            const QString target = join(dir, candidate);
            const QFileInfo info(target);
            if (info.exists()) {
                // Name and size decide whether the item is already there; its content is not read
                // for this. A folder of that name never counts as the document, and the next
                // number is tried.
                if (info.isFile() && static_cast<quint64>(info.size()) == item.size) {
                    ++result.skipped;
                    result.present << target;
                    return;
                }
                continue;
            }
            write_item(item, target);
            result.added << target;
            return;
        }
    });
    return result;
}

// Depth 1 looks only at the folders directly in root, depth 2 also at those one level below, and
// so on. The match is a plain, case-sensitive search for word within the name.
QStringList find_named_folders(const QString& root, const QString& word, int depth)
{
    QStringList out;
    if (root.isEmpty() || !QFileInfo(root).isDir()) {
        return out;
    }
    // The depth is the caller's small number, so the recursion stays as shallow.
    const std::function<void(const QString&, int)> visit = [&](const QString& dir, int level) {
        const std::optional<FolderRead> read = read_folder(dir, false);
        if (!read) {
            return;
        }
        QStringList subs;
        for (const QString& d : read->dirs) {
            if (is_entered(d)) {
                subs << d;
            }
        }
        // Sorted at each level, so the result does not depend on the order in which the file
        // system lists the folders.
        std::sort(subs.begin(), subs.end(),
                  [](const QString& a, const QString& b) { return compare_code_points(a, b) < 0; });
        for (const QString& s : subs) {
            const QString full = join(dir, s);
            if (s.contains(word)) {
                // A matching folder is not entered, so further matches inside it are not reported.
                out << full;
            } else if (level < depth) {
                visit(full, level + 1);
            }
        }
    };
    visit(root, 1);
    return out;
}

// --- Shared with the shared-folder index ------------------------------------------------------

bool is_entered(const QString& folder_name)
{
    // Leaves out dot folders, which are hidden by custom on Unix, and names with the "~$" prefix
    // that _is_doc rejects for files.
    return !folder_name.startsWith(QLatin1Char('.')) && !folder_name.startsWith(QLatin1String("~$"));
}

QChar separator()
{
    static const QChar sep = platform::is_windows() ? QLatin1Char('\\') : QLatin1Char('/');
    return sep;
}

QString join(const QString& parent, const QString& name)
{
    // An empty parent leaves the name relative, without a leading separator that would make it
    // absolute.
    if (parent.isEmpty()) {
        return name;
    }
    const QChar last = parent.back();
    // A root such as "/" or "C:\" already ends in a separator and gets no second one. "/" is
    // accepted on Windows too, as Qt paths use it there.
    if (last == separator() || last == QLatin1Char('/')) {
        return parent + name;
    }
    return parent + separator() + name;
}

#if defined(_WIN32)

std::optional<double> folder_mtime(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isDir()) {
        return std::nullopt;
    }
    const QDateTime t = info.lastModified();
    if (!t.isValid()) {
        return std::nullopt;
    }
    return static_cast<double>(t.toMSecsSinceEpoch()) / 1000.0;
}

std::optional<FolderRead> read_folder(const QString& path, bool with_times)
{
    QDir dir(path);
    // No value means the folder is missing or unreadable, whereas an empty folder gives an empty
    // FolderRead; the walks rely on this difference to skip a folder.
    if (!dir.exists() || !dir.isReadable()) {
        return std::nullopt;
    }
    FolderRead out;
    // The file system hands over the times with the listing, so they cost nothing here.
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isDir()) {
            // Linked folders are dropped, because following them could lead the walks in circles.
            if (!info.isSymLink()) {
                out.dirs << info.fileName();
            }
        } else if (info.isFile()) {
            FolderRead::File f{info.fileName(), 0};
            if (with_times) {
                const QDateTime t = info.lastModified();
                // Applies only when times were asked for; without them the file would be listed
                // with mtime 0.
                if (!t.isValid()) {
                    continue;
                }
                f.mtime = static_cast<double>(t.toMSecsSinceEpoch()) / 1000.0;
            }
            out.files.push_back(std::move(f));
        }
    }
    return out;
}

#else

namespace {

double seconds(const struct stat& st)
{
    // Keeps the nanoseconds as the fraction, so that two changes within one second can still give
    // different stamps.
    return static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
}

} // namespace

std::optional<double> folder_mtime(const QString& path)
{
    struct stat st;
    // stat follows links, so a link to a folder gives the time of the folder it points to.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return std::nullopt;
    }
    return seconds(st);
}

std::optional<FolderRead> read_folder(const QString& path, bool with_times)
{
    // One open folder, and each entry examined relative to it: the listing costs what `find`
    // pays for it.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    // On success the stream owns the descriptor and closedir closes both; only on failure must the
    // descriptor be closed by hand.
    DIR* d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return std::nullopt;
    }
    FolderRead out;
    while (const dirent* de = ::readdir(d)) {
        const char* n = de->d_name;
        // Skips "." and ".." alone; other names that start with a dot are kept, and callers filter
        // them.
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) {
            continue;
        }
        unsigned char type = de->d_type;
        struct stat st;
        bool have_stat = false;
        // Some file systems do not report a type with the entry, so those entries need a stat, as
        // links do. For the others the type is known without one.
        if (type == DT_UNKNOWN || type == DT_LNK) {
            // A link counts as what it points to, but a linked folder is not entered: links may
            // form cycles.
            if (::fstatat(fd, n, &st, 0) != 0) {
                // A link without a target, or an entry deleted since it was listed, is left out,
                // and the listing goes on.
                continue;
            }
            have_stat = true;
            if (S_ISDIR(st.st_mode)) {
                // Keeping DT_LNK means that neither branch below takes the entry, which is how a
                // linked folder is dropped.
                type = type == DT_LNK ? DT_LNK : DT_DIR;
            } else if (S_ISREG(st.st_mode)) {
                type = DT_REG;
            } else {
                continue;
            }
        }
        if (type == DT_DIR) {
            out.dirs << QFile::decodeName(n);
        } else if (type == DT_REG) {
            FolderRead::File f{QFile::decodeName(n), 0};
            if (with_times) {
                // The result of the stat above is reused. Where there was none the entry is a
                // plain file, and st is filled only here, so it must not be read before. A file
                // deleted meanwhile is skipped.
                if (!have_stat && ::fstatat(fd, n, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                    continue;
                }
                f.mtime = seconds(st);
            }
            out.files.push_back(std::move(f));
        }
    }
    ::closedir(d);
    return out;
}

#endif

} // namespace core::docbox
