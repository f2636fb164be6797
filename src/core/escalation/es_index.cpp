/*
 * Computes the price-escalation rate K of a work from its cost-group coefficients and two dates.
 * auto_k drives the work: it collects a base and a comparison value per group, wages from an HTML
 * page and price indices from a JSON service, then hands them to compute_k, which does the
 * arithmetic without any request. Ratios typed by hand take the place of fetched or estimated
 * ones. Requests go through the Fetch passed in and failures surface as Error. The result also
 * carries the values used and the warnings, so a reader can check how K came about.
 */
#include "core/escalation/es_index.h"

#include <cmath>
#include <set>

#include <QLocale>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

#include "core/base/error.h"
#include "core/base/http.h"
#include "core/base/json_io.h"
#include "core/base/settings.h"
#include "core/calendar/dates.h"

namespace core::es_index {

namespace {

// clang-format off
const QString WAGE_LABEL      = QStringLiteral("A 노무비(시중노임 공사직종 평균)");
const QString WAGE_TEXT       = QStringLiteral("%1원 (%2 공표)");
const QString TYPED_LABEL     = QStringLiteral("A 노무비");
const QString TYPED_TEXT      = QStringLiteral("직접 입력 %1");
const QString NO_WAGE         = QStringLiteral("%1 이전에 공표된 시중노임을 찾지 못했습니다.");
// The reason is appended to this and the next two messages, so they end in a colon and a blank.
const QString NO_ROWS         = QStringLiteral("한국은행 지수를 받지 못했습니다: ");
const QString NOT_JSON        = QStringLiteral("한국은행 응답을 JSON으로 읽지 못했습니다: ");
const QString BAD_VALUE       = QStringLiteral("한국은행 지수 값을 숫자로 읽지 못했습니다: ");
const QString ZERO_WAGE       = QStringLiteral("기준 시점의 시중노임이 0원이라 노무비 변동률을 계산할 수 없습니다.");
// The places take the group's name, the month that was wanted and the month that was used, in that
// order.
const QString UNPUBLISHED     = QStringLiteral("%1: %2 지수가 아직 발표 전이라 %3 지수로 계산했습니다.");
const QString WAGE_PAGE       = QStringLiteral("시중노임 페이지");
// clang-format on

// The safety-cost rates changed with effect from this day.
const QDate SAFETY_RATES_CHANGED(2025, 1, 1);

const QStringList CORE_GROUPS
    = {QStringLiteral("A"), QStringLiteral("C"), QStringLiteral("D"), QStringLiteral("E"), QStringLiteral("F")};

// Cuts a ratio to four decimals instead of rounding: 1.06428 becomes 1.0642.
double trunc4(double r)
{
    // The tiny addend absorbs the floating-point error of ratios such as 1.0357999999.
    return std::trunc(r * 10000 + 0.000000001) / 10000;
}

// Zero stands for "not typed", so a missing key and a typed 0 are treated alike and the caller
// falls back to the fetched or estimated ratio.
double manual_of(const Values& manual, const QString& key, bool* given)
{
    const double v = manual.value(key, 0.0);
    *given = v != 0.0;
    return v;
}

// The character data of every td of every closed tr, as a small HTML reader that sees start
// tags, end tags and text. th cells are not collected. No recursion: the page is read in one pass.
std::vector<QStringList> table_rows(const QString& html)
{
    // A row reaches this list only through its closing tr; one still open when the page or its
    // table ends is dropped.
    std::vector<QStringList> rows;
    std::optional<QStringList> row;
    std::optional<QString> cell;
    // Also ends a cell whose td was never closed, since the next td or tr tag calls it. Without an
    // open row the text is discarded.
    auto close_cell = [&] {
        if (cell && row) {
            row->append(cell->trimmed());
        }
        cell.reset();
    };
    // Text outside a td is ignored. Text inside one may arrive in several pieces, split by inner
    // tags such as span, and is joined here without a separator.
    auto data = [&](QStringView text) {
        if (cell) {
            cell->append(text);
        }
    };
    // The closing semicolon is required, so a bare "&" in the text stays as it is.
    static const QRegularExpression entity(QStringLiteral("&(#[0-9]+|#[xX][0-9a-fA-F]+|[a-zA-Z]+);"));
    auto decoded = [](QStringView raw) -> QString {
        QString out;
        qsizetype at = 0;
        QRegularExpressionMatchIterator it = entity.globalMatch(raw);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            out += raw.mid(at, m.capturedStart() - at);
            const QString name = m.captured(1);
            char32_t code = 0;
            if (name.startsWith(QLatin1String("#x")) || name.startsWith(QLatin1String("#X"))) {
                code = name.mid(2).toUInt(nullptr, 16);
            } else if (name.startsWith(QLatin1Char('#'))) {
                code = name.mid(1).toUInt();
            } else if (name == QLatin1String("nbsp")) {
                code = 0xA0;
            } else if (name == QLatin1String("amp")) {
                code = '&';
            } else if (name == QLatin1String("lt")) {
                code = '<';
            } else if (name == QLatin1String("gt")) {
                code = '>';
            } else if (name == QLatin1String("quot")) {
                code = '"';
            }
            // Code 0 marks a name not listed above or a number that did not convert. Such an
            // entity, like one beyond the Unicode range, is kept as written so that no text is
            // lost.
            if (code != 0 && code <= 0x10FFFF) {
                out += QString::fromUcs4(&code, 1);
            } else {
                out += m.captured(0);
            }
            at = m.capturedEnd();
        }
        out += raw.mid(at);
        return out;
    };

    const qsizetype n = html.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype lt = html.indexOf(QLatin1Char('<'), i);
        if (lt < 0) {
            data(decoded(QStringView(html).mid(i)));
            break;
        }
        if (lt > i) {
            data(decoded(QStringView(html).mid(i, lt - i)));
        }
        // Comments are tested before tags because they may contain ">" or whole tags, which would
        // otherwise be read as part of the table. An unclosed comment swallows the rest of the
        // page.
        if (QStringView(html).mid(lt).startsWith(QLatin1String("<!--"))) {
            const qsizetype end = html.indexOf(QLatin1String("-->"), lt + 4);
            i = end < 0 ? n : end + 3;
            continue;
        }
        const qsizetype gt = html.indexOf(QLatin1Char('>'), lt + 1);
        // A tag cut off at the end of the page ends the reading; the rows completed so far are
        // still returned.
        if (gt < 0) {
            break;
        }
        QStringView tag = QStringView(html).mid(lt + 1, gt - lt - 1).trimmed();
        i = gt + 1;
        const bool closing = tag.startsWith(QLatin1Char('/'));
        if (closing) {
            tag = tag.mid(1).trimmed();
        }
        qsizetype name_end = 0;
        while (name_end < tag.size() && (tag[name_end].isLetterOrNumber())) {
            ++name_end;
        }
        const QString name = tag.left(name_end).toString().toLower();
        if (name == QLatin1String("script") || name == QLatin1String("style")) {
            if (!closing) {
                // Their content is not page text; skip to the end tag.
                const qsizetype end = html.indexOf(QStringLiteral("</") + name, i, Qt::CaseInsensitive);
                // Stops at the end tag, not after it, so the next turn reads it as a closing tag
                // and passes over it. Markup inside script strings thus never becomes a row.
                i = end < 0 ? n : end;
            }
            continue;
        }
        if (name == QLatin1String("tr")) {
            // The cell must be closed before the row is stored or replaced, or the last cell of a
            // row without a closing td would be missing and the cell count that parse_labor relies
            // on would be off.
            close_cell();
            if (closing) {
                if (row) {
                    rows.push_back(*row);
                }
                row.reset();
            } else {
                row = QStringList(); // an open row that never closed is dropped here
            }
        } else if (name == QLatin1String("td")) {
            close_cell();
            // A td outside a row opens no cell, so its text is ignored.
            if (!closing && row) {
                cell = QString();
            }
        } else if (name == QLatin1String("table") && closing) {
            close_cell();
            row.reset();
        }
    }
    return rows;
}

// Removes every kind of white space, including the no-break space that table_rows makes of
// "&nbsp;", so labels and dates compare equal however the page spaces them.
QString without_spaces(const QString& s)
{
    QString out;
    out.reserve(s.size());
    for (QChar c : s) {
        if (!c.isSpace()) {
            out += c;
        }
    }
    return out;
}

// False for an empty text, so an empty first cell is not taken for a year.
bool all_digits(const QString& s)
{
    if (s.isEmpty()) {
        return false;
    }
    for (QChar c : s) {
        if (!c.isDigit()) {
            return false;
        }
    }
    return true;
}

// UTF-8 is tried first because it is strict: Korean text in the older code page hardly ever passes
// as valid UTF-8, while the reverse order could accept a UTF-8 page as wrong characters. Gives
// nothing when neither decoding is free of errors or the second decoder is not available.
std::optional<QString> decode_page(const QByteArray& html)
{
    {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = utf8(html);
        if (!utf8.hasError()) {
            return text;
        }
    }
    // ICU's "cp949" is IBM-949, not Windows' code page; "windows-949" is the one pages use.
    QStringDecoder cp949("windows-949", QStringDecoder::Flag::Stateless);
    if (!cp949.isValid()) {
        return std::nullopt;
    }
    QString text = cp949(html);
    if (cp949.hasError()) {
        return std::nullopt;
    }
    return text;
}

QString ppi_value_text(const PpiValue& v)
{
    const QString m = v.month;
    const QString dotted = m.size() == 6 ? m.left(4) + QLatin1Char('.') + m.mid(4) : m;
    return number_text(v.value) + QStringLiteral(" (") + dotted + QLatin1Char(')');
}

// Prefers the code and message of an error object, then a plain string, and otherwise writes out
// the whole value, so the error text has something to show whatever the answer's shape.
QString result_text(const json_io::Json& result)
{
    if (result.is_object()) {
        const QString code = json_io::str(result, "CODE");
        const QString message = json_io::str(result, "MESSAGE");
        if (!code.isEmpty() || !message.isEmpty()) {
            return QString(code + QLatin1Char(' ') + message).trimmed();
        }
    }
    if (result.is_string()) {
        return json_io::qstr(result.get<std::string>());
    }
    return QString::fromUtf8(json_io::dump(result, -1));
}

} // namespace

// Padded to six characters, as in "202502", the form the request path takes and auto_k compares
// with the month received.
QString Month::text() const
{
    return QStringLiteral("%1%2").arg(year, 4, 10, QLatin1Char('0')).arg(month, 2, 10, QLatin1Char('0'));
}

QString Month::dotted() const
{
    return QStringLiteral("%1.%2").arg(year, 4, 10, QLatin1Char('0')).arg(month, 2, 10, QLatin1Char('0'));
}

// Counts months from year 0 with January as 0, so the step crosses year ends by itself: 2025-01
// minus 1 gives 24300 - 1 = 24299, that is year 2024, remainder 11, December.
Month Month::minus(int n) const
{
    const int count = year * 12 + month - 1 - n;
    return {count / 12, count % 12 + 1};
}

// A month counts only once it is complete: 2025-03-31 gives March 2025, but 2025-03-30 gives
// February.
Month index_month(const QDate& d)
{
    const Month m{d.year(), d.month()};
    return d.day() == d.daysInMonth() ? m : m.minus(1);
}

// Fixes both the set of weighted groups and their order in the sum. compute_k gives whatever these
// weights leave short of 1 to Z, which is not in this list. Being a function-local static, the
// table is built on first use and can be called for while other statics are still being set up.
const std::vector<Group>& GROUPS()
{
    // clang-format off
    static const std::vector<Group> groups = {
        {QStringLiteral("A"),   QStringLiteral("노무비 (직접+간접)"),              QStringLiteral("산출표 '노무비 합계' 계수")},
        {QStringLiteral("INS"), QStringLiteral("보험료·퇴직공제 (H·J·K·L·M·N)"),  QStringLiteral("산재·고용·퇴직공제·건강·연금·요양 계수 합")},
        {QStringLiteral("B"),   QStringLiteral("기계경비 (B)"),                    {}},
        {QStringLiteral("C"),   QStringLiteral("광산품 (C)"),                      {}},
        {QStringLiteral("D"),   QStringLiteral("공산품 (D)"),                      {}},
        {QStringLiteral("E"),   QStringLiteral("전력·수도·가스 (E)"),              {}},
        {QStringLiteral("F"),   QStringLiteral("농림수산품 (F)"),                  {}},
        {QStringLiteral("G"),   QStringLiteral("표준시장단가 (G1~G5)"),            QStringLiteral("G 합계")},
        {QStringLiteral("I"),   QStringLiteral("산업안전보건관리비 (I)"),          {}},
    };
    // clang-format on
    return groups;
}

// Built from GROUPS once, so the names cannot drift apart from that table.
const std::vector<std::pair<QString, QString>>& GROUPS_NAMES()
{
    static const std::vector<std::pair<QString, QString>> names = [] {
        std::vector<std::pair<QString, QString>> v;
        for (const Group& g : GROUPS()) {
            v.emplace_back(g.key, g.name);
        }
        return v;
    }();
    return names;
}

// An unknown key is returned unchanged, so a label is never blank for lack of a name.
QString group_name(const QString& key)
{
    for (const auto& [k, name] : GROUPS_NAMES()) {
        if (k == key) {
            return name;
        }
    }
    return key;
}

// The keys compute_k looks up among the typed ratios. A typed A also sets INS; values typed for C,
// D, E or F would have no effect.
const QStringList& MANUAL_OK()
{
    static const QStringList keys
        = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("G"), QStringLiteral("I")};
    return keys;
}

// Pairs a group with the item code that ends the request path. auto_k also walks this list to
// decide which indices to fetch, so a group absent here is never asked for.
const std::vector<std::pair<QString, QString>>& PPI_ITEMS()
{
    static const std::vector<std::pair<QString, QString>> items = {
        {QStringLiteral("C"), QStringLiteral("2AA")},
        {QStringLiteral("D"), QStringLiteral("3AA")},
        {QStringLiteral("E"), QStringLiteral("4AA")},
        {QStringLiteral("F"), QStringLiteral("1AA")},
    };
    return items;
}

Fetch default_fetch()
{
    return [](const QString& url) {
        http::Options o;
        o.user_agent = QStringLiteral("Mozilla/5.0");
        o.timeout_ms = 15000;
        return http::fetch(url, o);
    };
}

namespace {

PpiValue
fetch_ppi_with(const QString& group, const QDate& d, const QString& key, const Fetch& fetch, const QString& host)
{
    // Stays empty for a group outside PPI_ITEMS; callers are expected to pass one of its keys.
    QString item;
    for (const auto& [g, code] : PPI_ITEMS()) {
        if (g == group) {
            item = code;
        }
    }
    const Month e = index_month(d);
    // Asks for seven months, the wanted one and the six before it, so that an older index can
    // stand in while the wanted one is unpublished. Seven monthly rows fit within the ten
    // requested.
    const Month s = e.minus(6);
    // The places are filled by one arg() call on purpose: a percent-encoded key can contain text
    // such as "%2F", which chained calls would take for a place marker.
    const QString path = QStringLiteral("/api/StatisticSearch/%1/json/kr/1/10/404Y014/M/%2/%3/%4")
                             .arg(QString::fromLatin1(QUrl::toPercentEncoding(key)), s.text(), e.text(), item);
    const QByteArray body
        = fetch(http::url_on(host.trimmed().isEmpty() ? DEFAULT_ECOS_HOST : host, QStringLiteral("https"), path));

    // Writing a value into a message recurses once per level: an answer nested deeper than any
    // the service gives is refused before it is read.
    const bool too_deep = json_io::nesting_depth(body) > json_io::MAX_DEPTH;
    // A body nested too deep becomes the same discarded value that a failed parse gives without
    // throwing, so both end in the one error below, which quotes at most 300 bytes.
    const json_io::Json doc = too_deep
        ? json_io::Json(json_io::Json::value_t::discarded)
        : json_io::Json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
    if (doc.is_discarded()) {
        throw Error(Error::Kind::Format, NOT_JSON + QString::fromUtf8(body.left(300)));
    }
    const json_io::Json* rows = nullptr;
    if (doc.is_object() && doc.contains("StatisticSearch") && doc["StatisticSearch"].is_object()) {
        const json_io::Json& ss = doc["StatisticSearch"];
        if (ss.contains("row") && ss["row"].is_array()) {
            rows = &ss["row"];
        }
    }
    // An answer without rows may carry its reason in RESULT at the top or inside StatisticSearch;
    // failing both, the whole body is quoted.
    if (!rows || rows->empty()) {
        QString why;
        if (doc.is_object() && doc.contains("RESULT")) {
            why = result_text(doc["RESULT"]);
        } else if (doc.is_object() && doc.contains("StatisticSearch") && doc["StatisticSearch"].is_object()
                   && doc["StatisticSearch"].contains("RESULT")) {
            why = result_text(doc["StatisticSearch"]["RESULT"]);
        } else {
            why = QString::fromUtf8(body);
        }
        throw Error(Error::Kind::Format, NO_ROWS + why);
    }
    // The last row is taken as the newest published month in the range. Its month is returned with
    // the value, which lets auto_k notice that it is not the month it wanted.
    const json_io::Json& last = rows->back();
    PpiValue v;
    bool ok = false;
    if (last.is_object() && last.contains("DATA_VALUE")) {
        const json_io::Json& dv = last["DATA_VALUE"];
        if (dv.is_number()) {
            v.value = dv.get<double>();
            // The value may come as a number or as text. Infinite and NaN values are refused in
            // both forms, as they would spread through every ratio.
            ok = std::isfinite(v.value);
        } else if (dv.is_string()) {
            v.value = QString::fromStdString(dv.get<std::string>()).trimmed().toDouble(&ok);
            ok = ok && std::isfinite(v.value);
        }
    }
    if (!ok) {
        throw Error(Error::Kind::Format, BAD_VALUE + QString::fromUtf8(json_io::dump(last, -1)));
    }
    v.month = last.is_object() ? json_io::str(last, "TIME") : QString();
    return v;
}

} // namespace

PpiValue fetch_ppi(const QString& group, const QDate& d, const QString& key, const Fetch& fetch, const QString& host)
{
    // The key is a piece of the request's path and so of every text that may quote the address (a
    // transport error, a page echoing the request): the user's key never reaches a message. A key
    // written by hand with "/" or "?" in it is sent encoded, so it cannot change the path.
    const QString used = key.trimmed().isEmpty() ? DEFAULT_KEY : key.trimmed();
    try {
        return fetch_ppi_with(group, d, used, fetch, host);
    } catch (const Error& e) {
        // The error kind is kept, so a caller can still tell a transport failure from a bad
        // answer.
        throw Error(e.kind(), hide_secret(e.text(), used));
    }
}

// Reads one wage per half-year from the page and returns the entries by ascending publication
// date. Rows that do not fit are skipped without an error, and an undecodable page gives an empty
// table, which labor_at then reports as no wage found.
LaborTable parse_labor(const QByteArray& html)
{
    const std::optional<QString> text = decode_page(html);
    if (!text) {
        return {};
    }
    static const QRegularExpression date_re(QStringLiteral("(\\d{4})\\s*\\.\\s*(\\d{1,2})\\s*\\.\\s*(\\d{1,2})"));
    static const QRegularExpression paren_re(QStringLiteral("^\\([^)]*\\)"));
    static const QRegularExpression number_re(QStringLiteral("\\d[\\d,]*"));

    LaborTable table;
    std::set<std::pair<QString, QString>> taken;
    // Carries the year down from the last nine-cell row, because the eight-cell rows after it lack
    // the year cell.
    std::optional<QString> year;
    for (const QStringList& raw : table_rows(*text)) {
        QStringList cells;
        for (const QString& c : raw) {
            cells << without_spaces(c);
        }
        QString y, half, pub, wage;
        // Nine cells starting with a number open a new year. Eight cells belong to the year
        // already open, with each column one place further left, so the wage moves from index 4 to
        // 3.
        if (cells.size() == 9 && all_digits(cells[0])) {
            year = cells[0];
            y = cells[0];
            half = cells[1];
            pub = cells[2];
            wage = cells[4];
        } else if (cells.size() == 8 && year) {
            y = *year;
            half = cells[0];
            pub = cells[1];
            wage = cells[3];
        } else {
            continue;
        }
        if ((half != QStringLiteral("상반기") && half != QStringLiteral("하반기")) || taken.count({y, half})) {
            continue; // the first row of a half-year wins
        }
        const QRegularExpressionMatch dm = date_re.match(pub);
        if (!dm.hasMatch()) {
            continue;
        }
        const QDate date(dm.captured(1).toInt(), dm.captured(2).toInt(), dm.captured(3).toInt());
        QString w = wage;
        // A leading bracket may hold digits of its own and has to go before the number search:
        // "(3.1)274,286" would otherwise yield 3 instead of 274286.
        w.remove(paren_re);
        const QRegularExpressionMatch nm = number_re.match(w);
        if (!date.isValid() || !nm.hasMatch()) {
            continue;
        }
        bool ok = false;
        const qint64 value = nm.captured(0).remove(QLatin1Char(',')).toLongLong(&ok);
        if (!ok) {
            continue;
        }
        // Marked only after the whole row was read, so an unreadable row does not block a later
        // one for the same half-year.
        taken.insert({y, half});
        table.push_back({date, value});
    }
    // labor_at depends on this ascending order. Being stable, the sort leaves entries of equal
    // date in page order.
    std::stable_sort(table.begin(), table.end(),
                     [](const LaborEntry& a, const LaborEntry& b) { return a.date < b.date; });
    return table;
}

LaborTable fetch_labor_table(const Fetch& fetch, const QString& host)
{
    // Refused before any request, as there is no default host for the wage page.
    if (host.trimmed().isEmpty()) {
        throw Error(Error::Kind::Network, Settings::not_configured_text(WAGE_PAGE));
    }
    return parse_labor(fetch(http::url_on(host, QStringLiteral("http"), LABOR_PATH)));
}

// Returns the wage in force on the day, the last entry published on or before it: with entries of
// 2024-09-01 and 2025-01-01, the day 2024-12-31 gets the first and 2025-01-01 the second. The
// table must be sorted by date.
LaborEntry labor_at(const LaborTable& table, const QDate& d)
{
    const LaborEntry* best = nullptr;
    for (const LaborEntry& e : table) {
        if (e.date <= d) {
            best = &e;
        }
    }
    if (!best) {
        throw Error(Error::Kind::Format, NO_WAGE.arg(dates::iso(d)));
    }
    return *best;
}

// Turns weights and index values into K. For example, with weights A 0.5 and C 0.2, a labour ratio
// of 1.05 and an index going from 100 to 110, the composite is 74.5 / 70, cut to 1.0642. Z takes
// the remaining 0.3, the sum is 0.525 + 0.22 + 0.31926 = 1.06426, and K is 6.42 percent.
KResult compute_k(const Values& coef, const Values& base, const Values& comp, const Values& manual)
{
    Values w;
    double weight_sum = 0;
    for (const Group& g : GROUPS()) {
        w[g.key] = coef.value(g.key, 0.0);
        weight_sum += w[g.key];
    }

    bool typed_a = false;
    const double manual_a = manual_of(manual, QStringLiteral("A"), &typed_a);
    const double base_wage = base.value(QStringLiteral("A"), 0.0);
    // Without a typed ratio the base wage is a divisor, so a missing or zero wage stops here. With
    // a typed one the wages may be absent.
    if (!typed_a && base_wage == 0.0) {
        throw Error(Error::Kind::Format, ZERO_WAGE);
    }
    Values r;
    // A typed labour ratio stands for the two wages.
    const double ra = typed_a ? manual_a : comp.value(QStringLiteral("A"), 0.0) / base_wage;
    r[QStringLiteral("A")] = ra;
    r[QStringLiteral("INS")] = ra;
    for (const QString& g : {QStringLiteral("C"), QStringLiteral("D"), QStringLiteral("E"), QStringLiteral("F")}) {
        const double b = base.value(g, 0.0);
        // A zero or missing base counts as no change. This also covers groups auto_k did not fetch
        // because they weigh nothing.
        r[g] = b != 0.0 ? comp.value(g, 0.0) / b : 1.0;
    }

    double s0 = 0;
    double s1 = 0;
    for (const QString& g : CORE_GROUPS) {
        if (w[g] <= 0) {
            continue;
        }
        if (g == QLatin1String("A")) {
            // Labour enters as an index with base 100; wages in won are so much larger than price
            // indices that they would drown the other groups.
            s0 += w[g] * 100;
            s1 += w[g] * 100 * ra;
        } else {
            s0 += w[g] * base.value(g, 0.0);
            s1 += w[g] * comp.value(g, 0.0);
        }
    }
    const double composite = s0 != 0.0 ? s1 / s0 : 1.0;
    bool given = false;
    const double manual_g = manual_of(manual, QStringLiteral("G"), &given);
    r[QStringLiteral("G")] = given ? manual_g : composite;
    // G is added only after the composite was taken, so that Z covers it too. When G is itself the
    // composite, the quotient for Z stays the same; only a typed G shifts it.
    if (w[QStringLiteral("G")] > 0) {
        s0 += 100 * w[QStringLiteral("G")];
        s1 += 100 * w[QStringLiteral("G")] * r[QStringLiteral("G")];
    }
    r[QStringLiteral("Z")] = s0 != 0.0 ? s1 / s0 : 1.0;
    for (const QString& g : {QStringLiteral("B"), QStringLiteral("I")}) {
        const double m = manual_of(manual, g, &given);
        r[g] = given ? m : ra;
    }
    // Z receives what the listed coefficients leave over, so all weights add up to 1.
    w[QStringLiteral("Z")] = 1.0 - weight_sum;

    KResult k;
    double total = 0;
    QStringList order;
    for (const Group& g : GROUPS()) {
        order << g.key;
    }
    order << QStringLiteral("Z");
    for (const QString& g : order) {
        // The sum uses the ratios already cut to four decimals, the same ones the result shows, so
        // K can be recomputed by hand from the displayed figures.
        k.ratios[g] = trunc4(r[g]);
        total += w[g] * k.ratios[g];
    }
    k.weights = w;
    k.sum = total;
    // The same tiny addend as for the ratios: without it a total of 0.9604, stored as 0.96039999...,
    // would give -3.95 instead of -3.96, and a K of exactly -3.00 would miss the threshold.
    k.k = total >= 1 ? std::trunc((total - 1) * 10000 + 0.000000001) / 100
                     : -std::trunc((1 - total) * 10000 + 0.000000001) / 100;
    return k;
}

// Gathers the inputs over the network, runs compute_k and attaches the sources and warnings. A
// failed request or unreadable index ends the whole calculation with an Error instead of a partial
// K.
KResult auto_k(const Values& coef,
               const QDate& base_date,
               const QDate& comp_date,
               const Values& manual,
               const QString& key,
               const Fetch& fetch,
               const Hosts& hosts)
{
    Values w;
    for (const Group& g : GROUPS()) {
        w[g.key] = coef.value(g.key, 0.0);
    }
    Values base;
    Values comp;
    std::vector<UsedIndex> used;
    QStringList warns;

    bool typed_a = false;
    const double manual_a = manual_of(manual, QStringLiteral("A"), &typed_a);
    if (typed_a) {
        // The labour ratio was typed: the wage page is not asked at all.
        used.push_back({TYPED_LABEL, TYPED_TEXT.arg(number_text(manual_a)), QString()});
        warns << WARN_A_TYPED.arg(number_text(manual_a));
    } else {
        try {
            const LaborTable table = fetch_labor_table(fetch, hosts.wage);
            const LaborEntry wb = labor_at(table, base_date);
            const LaborEntry wc = labor_at(table, comp_date);
            base[QStringLiteral("A")] = static_cast<double>(wb.wage);
            comp[QStringLiteral("A")] = static_cast<double>(wc.wage);
            used.push_back({WAGE_LABEL, WAGE_TEXT.arg(won(wb.wage), dates::iso(wb.date)),
                            WAGE_TEXT.arg(won(wc.wage), dates::iso(wc.date))});
        } catch (const Error& e) {
            // Without the wage page the supervisor can still type the ratio from the report.
            throw Error(e.kind(), e.text() + QLatin1Char('\n') + TYPE_LABOUR);
        }
    }

    const Month wanted = index_month(comp_date);
    for (const auto& [g, item] : PPI_ITEMS()) {
        // Weightless groups cost no request and cannot make the calculation fail.
        if (w[g] <= 0) {
            continue;
        }
        const PpiValue b = fetch_ppi(g, base_date, key, fetch, hosts.ecos);
        const PpiValue c = fetch_ppi(g, comp_date, key, fetch, hosts.ecos);
        base[g] = b.value;
        comp[g] = c.value;
        used.push_back({group_name(g), ppi_value_text(b), ppi_value_text(c)});
        // For a comparison date of 2025-03-15 the wanted month is 202502; if the newest row is
        // 202501, the calculation goes on with it and the warning names both months.
        if (c.month != wanted.text()) {
            const QString got = c.month.size() == 6 ? c.month.left(4) + QLatin1Char('.') + c.month.mid(4) : c.month;
            warns << UNPUBLISHED.arg(group_name(g), wanted.dotted(), got);
        }
    }

    KResult k = compute_k(coef, base, comp, manual);
    // An estimate is worth a warning only where the group weighs something.
    auto estimated = [&](const QString& g) -> bool {
        // Follows the same zero rule as compute_k, so a ratio typed as 0 is still reported as an
        // estimate.
        bool given = false;
        manual_of(manual, g, &given);
        return w[g] > 0 && !given;
    };
    if (estimated(QStringLiteral("B"))) {
        warns << WARN_B;
    }
    if (estimated(QStringLiteral("G"))) {
        warns << WARN_G;
    }
    if (estimated(QStringLiteral("I"))) {
        QString warn = WARN_I;
        // Applies only when the change falls between the two dates; with both on the same side,
        // the same rates hold for both.
        if (base_date < SAFETY_RATES_CHANGED && comp_date >= SAFETY_RATES_CHANGED) {
            warn += WARN_I_RATES;
        }
        warns << warn;
    }
    k.used = std::move(used);
    k.warns = std::move(warns);
    return k;
}

// Writes the shortest digits that read back as the same number, with at least one decimal: 3
// becomes "3.0" and 118.56 stays. Infinity and NaN get no decimal.
QString number_text(double v)
{
    QString s = QString::number(v, 'f', QLocale::FloatingPointShortest);
    if (!s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('e')) && !s.contains(QLatin1String("inf"))
        && !s.contains(QLatin1String("nan"))) {
        s += QStringLiteral(".0");
    }
    return s;
}

QString won(qint64 v)
{
    QString digits = QString::number(v < 0 ? -v : v);
    // Works from the right so that earlier insertions do not shift the later positions: 1234567
    // becomes 1234,567 and then 1,234,567. The sign is added afterwards, so it never counts as a
    // digit.
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3) {
        digits.insert(i, QLatin1Char(','));
    }
    return v < 0 ? QLatin1Char('-') + digits : digits;
}

} // namespace core::es_index
