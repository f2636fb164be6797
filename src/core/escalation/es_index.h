// The index adjustment rate K (지수조정률): the cost-group coefficients weighted over the change of
// the producer price indices (Bank of Korea statistics API) and of the market wage (시중노임)
// between a base date and a comparison date. Keeps no state; the web is reached only through
// the fetch operation handed in, so any thread (or a test) may drive it.
#pragma once

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QDate>
#include <QMap>
#include <QString>
#include <QStringList>

namespace core::es_index {

struct Group
{
    QString key;
    QString name;
    QString hint; // empty when the group has none
};

// The nine cost groups that are entered, in display and summation order. A tenth, Z (기타), takes
// the weight 1 minus their sum.
const std::vector<Group>& GROUPS();
// (key, name) of GROUPS, for labelling groups in texts.
const std::vector<std::pair<QString, QString>>& GROUPS_NAMES();
// The name of a group key, or the key itself when it is none of GROUPS.
QString group_name(const QString& key);
// The groups whose change ratio may be typed by hand (labour first: without the wage page its
// typed ratio stands for the two wages).
const QStringList& MANUAL_OK();
// The statistics API item code of each material group (table 404Y014), in the order C, D, E, F.
const std::vector<std::pair<QString, QString>>& PPI_ITEMS();

inline const QString DEFAULT_ECOS_HOST = QStringLiteral("https://ecos.bok.or.kr");
inline const QString DEFAULT_KEY = QStringLiteral("sample");
// The page of the market-wage site that holds the table.
inline const QString LABOR_PATH = QStringLiteral("/infomation04.htm");

// clang-format off
// The warnings about groups that were estimated.
inline const QString WARN_B       = QStringLiteral("기계경비(B)는 노무비 변동률로 추정했습니다(직접 넣으면 그 값 사용).");
inline const QString WARN_G       = QStringLiteral("표준시장단가(G)는 종합 변동률로 추정했습니다 — 보고서의 G 지수를 넣으면 정확해집니다.");
inline const QString WARN_I       = QStringLiteral("산업안전보건관리비(I)는 노무비 변동률로 추정했습니다.");
// The labour ratio was typed (%1 the ratio), so no wage was fetched.
inline const QString WARN_A_TYPED = QStringLiteral("노무비(A) 변동률은 직접 입력한 %1로 계산했습니다 — 시중노임을 받지 않았습니다.");
// The last line of a failure to get the wages when the labour ratio was not typed.
inline const QString TYPE_LABOUR  = QStringLiteral("시중노임을 받을 수 없으면 [📊 계수 입력]에서 노무비(A)의 지수변동율을 직접 넣어주세요.");
// Appended to WARN_I when the period spans the safety-cost rate change.
inline const QString WARN_I_RATES = QStringLiteral(
    " ※ 이 기간에 안전관리비 요율이 바뀌었습니다(2025-01-01 시행) — 실제 I 지수가 크게 다를 수 있으니 "
    "시공사 보고서의 I 지수변동율을 넣으세요.");
// clang-format on

// A month: year and month 1-12.
struct Month
{
    int year = 0;
    int month = 0;

    // YYYYMM
    QString text() const;
    // YYYY.MM
    QString dotted() const;
    // The month n months before this one.
    Month minus(int n) const;

    bool operator==(const Month&) const = default;
};

// The month that has ended by `d`: d's month when d is its last day, otherwise the month before.
Month index_month(const QDate& d);

// Given a URL, the response body; throws core::Error on any transport or HTTP error.
using Fetch = std::function<QByteArray(const QString& url)>;
// The default: an HTTP GET with User-Agent "Mozilla/5.0" and a 15-second time-out.
Fetch default_fetch();

// The addresses of the two sources; a host may carry its scheme. An empty wage host means the
// market-wage page is not configured.
struct Hosts
{
    QString ecos = DEFAULT_ECOS_HOST;
    QString wage;
};

struct PpiValue
{
    double value = 0;
    QString month; // YYYYMM of the row used
};

// The producer price index of a material group for the month that has ended by `d` (or the latest
// earlier month published within the six before it). `key` empty means DEFAULT_KEY. Throws
// Error(Format) when the answer is not JSON or holds no rows, and what `fetch` throws; in every
// such text the key reads "***".
PpiValue fetch_ppi(const QString& group,
                   const QDate& d,
                   const QString& key,
                   const Fetch& fetch,
                   const QString& host = DEFAULT_ECOS_HOST);

struct LaborEntry
{
    QDate date; // publication date
    qint64 wage = 0; // average wage of the construction trades, won

    bool operator==(const LaborEntry&) const = default;
};
using LaborTable = std::vector<LaborEntry>;

// The wage table of the market-wage page (UTF-8, else CP949; empty when neither decodes),
// ascending by publication date.
LaborTable parse_labor(const QByteArray& html);
// Fetches the page from `host` and parses it. Throws Error(Network) when no host is configured,
// and what `fetch` throws.
LaborTable fetch_labor_table(const Fetch& fetch, const QString& host);
// The latest entry published on or before `d`; throws Error(Format) with the "이전에 공표된
// 시중노임을 찾지 못했습니다" text when there is none.
LaborEntry labor_at(const LaborTable& table, const QDate& d);

// Group key -> number: coefficients, index levels (A is the wage in won) or manual ratios.
using Values = QMap<QString, double>;

struct UsedIndex
{
    QString label;
    QString base;
    QString comp; // empty for a value that was typed, not fetched (base then says so)

    bool operator==(const UsedIndex&) const = default;
};

struct KResult
{
    double k = 0; // percent, truncated toward zero to two decimals
    double sum = 0; // the weighted total of the truncated ratios
    Values weights; // the ten weights, Z included
    Values ratios; // the ten change ratios, truncated to four decimals
    std::vector<UsedIndex> used; // only from auto_k
    QStringList warns; // only from auto_k
};

// K from the weights, the base and comparison levels and the manual ratios (a missing or zero
// manual ratio counts as not given; a manual A replaces the wages). Throws Error(Format) when the
// base wage is 0 or missing and A was not typed.
KResult compute_k(const Values& coef, const Values& base, const Values& comp, const Values& manual);

// Fetches what is needed (the wage page once unless A was typed, two index months per material
// group with a weight) and computes K, with the indices used and the warnings. The first failure
// propagates; one about the wages ends with the line TYPE_LABOUR.
KResult auto_k(const Values& coef,
               const QDate& base_date,
               const QDate& comp_date,
               const Values& manual,
               const QString& key,
               const Fetch& fetch,
               const Hosts& hosts);

// The shortest decimal text that reads back to the same number, with at least one decimal
// (120.0, 118.47, 1.0358).
QString number_text(double v);
// Whole won with thousands separators (285,000).
QString won(qint64 v);

} // namespace core::es_index
