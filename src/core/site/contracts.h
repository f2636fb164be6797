// Contract histories of a site: the service contract and each work's first (당초) and change
// contracts, and the turning of newly saved change contracts into follow-up duties.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include <QDate>
#include <QString>
#include <QStringList>

#include "core/calendar/dates.h"
#include "core/catalog/catalog.h"
#include "core/base/json_io.h"
#include "core/site/store.h"

namespace core {

// One contract of a history. Dates stay as the text that was stored, so that a value this program
// cannot read is written back unchanged; `date_of`/`end_of` read them strictly.
struct ContractEntry
{
    int no = 0; // 0: the first contract, n: change n
    QString date; // ISO text; always present in entries the dialog writes
    QString amount; // digits grouped by commas, or empty
    QString end; // ISO text or empty
    QString reason; // always empty for no 0
    std::optional<bool> registered; // true once the change's duties were registered; may be missing
    json_io::Json extra = json_io::Json::object(); // members this program does not know

    bool is_registered() const
    {
        return registered.value_or(false);
    }

    bool operator==(const ContractEntry&) const = default;
};

using History = std::vector<ContractEntry>;

// A contract history as an editor holds it: the stored array, kept as it was (elements that are
// no entry included) until an edit hands back a new list.
struct ContractList
{
    json_io::Json stored = json_io::Json::array();
    std::optional<History> edited;

    // The edited list, else the entries read from the stored array.
    History entries() const;
    // What is written back: the edited list, else the stored array as it was ([] when it was
    // no array).
    json_io::Json to_json() const;

    bool operator==(const ContractList&) const = default;
};

namespace contracts {

// The suggested reasons of a change, in the order they are offered.
inline const std::array<QString, 5>& REASONS()
{
    static const std::array<QString, 5> reasons = {
        QStringLiteral("설계변경"), QStringLiteral("공기연장"), QStringLiteral("설계변경·공기연장"),
        QStringLiteral("물가변동"), QStringLiteral("기타"),
    };
    return reasons;
}

// The largest contract number read from a file, either way; beyond it a stored `no` is held at it.
inline constexpr int NO_LIMIT = 1'000'000;

// The catalogue id of the duty "도급 변경계약 체결".
inline const QString CHANGE_TASK = QStringLiteral("E48");

// clang-format off
// Texts of the history dialog's checks and of the site editor's two boxes about changes.
inline const QString MSG_DATE_MISSING      = QStringLiteral("계약일을 넣어주세요.");
inline const QString MSG_AMOUNT_DIGITS     = QStringLiteral("계약금액은 숫자만 넣어주세요 (원 단위).");
inline const QString MSG_DELETE_LAST_ONLY  = QStringLiteral("맨 마지막 차수부터 지울 수 있습니다.");
inline const QString MSG_DELETE_REGISTERED =
    QStringLiteral("이 변경 차수로 등록된 후속 업무는 목록에 그대로 남습니다(필요하면 따로 완료 처리). 지울까요?");
inline const QString TITLE_OLD_CHANGES     = QStringLiteral("지난 변경계약");
inline const QString TITLE_CHANGES_DONE    = QStringLiteral("변경계약 반영");
// clang-format on

// Reading and writing the JSON arrays `svc_contracts` and `contracts`. Elements that are not
// objects are skipped; a `no` stored as text or a fraction is read as a whole number.
ContractEntry entry_from_json(const json_io::Json& j);
json_io::Json entry_to_json(const ContractEntry& e);
History from_json(const json_io::Json& array);
json_io::Json to_json(const History& history);

// An entry's dates, read strictly (dates::strict_iso): anything but YYYY-MM-DD (empty, 2026.9.1,
// 2026-9-1, a blank or line end around it) is no date.
inline std::optional<QDate> date_of(const ContractEntry& e)
{
    return dates::strict_iso(e.date);
}
inline std::optional<QDate> end_of(const ContractEntry& e)
{
    return dates::strict_iso(e.end);
}

// The label of contract number `no`: the first contract's word for 0, else the change with its number.
QString label(int no);
// A new list of the entries in ascending `no` (stable for equal numbers).
History sort(const History& history);
// The highest `no` plus 1; 0 for an empty history.
int next_no(const History& history);
// From the highest `no` downwards, the first valid `end`; absent when no entry has one.
std::optional<QDate> latest_end(const History& history);
// The valid `date` of the entry numbered 0; absent otherwise.
std::optional<QDate> original_date(const History& history);
// Change entries (no >= 1) with a valid date that are not registered yet, in ascending `no`.
History pending_changes(const History& history);

struct PendingChange
{
    const Work* work = nullptr;
    ContractEntry entry;
};
// The pending changes of every work of the site, works in site order; the service history is left out.
std::vector<PendingChange> all_pending(const Site& site);
// Those of `all_pending` dated more than 30 days before today (the "지난 변경계약" question).
std::vector<PendingChange> old_pending(const Site& site, const QDate& today);
// The cut-off given to `register_changes` when the user agrees that old changes were handled.
QDate old_cutoff(const QDate& today);

struct RegisteredChange
{
    QString work_name; // empty when the work has none
    QString label;
    QDate date;
    QStringList companions; // titles of the follow-up duties registered

    bool operator==(const RegisteredChange&) const = default;
};

// Registers every pending change of the site's works: an E48 event done at once on the change's
// date, each companion of E48 as an event from that date (done as well when the date is before
// `cutoff`), and the change's `registered` flag. Without E48 in the catalogue nothing happens and
// the changes stay pending. `site` must be a site held by `store`. All of it is one store
// transaction (one save, or part of the caller's): when the save fails (Error(Io), raised to the
// caller), nothing of it stays in memory.
std::vector<RegisteredChange> register_changes(
    Store& store, Site& site, const CatalogIndex& catalog, const QDate& today, const std::optional<QDate>& cutoff = {});

// The question "지난 변경계약" for the listed changes.
QString old_changes_text(const std::vector<PendingChange>& changes);
// The information text "변경계약 반영" for what `register_changes` returned.
QString registered_text(const std::vector<RegisteredChange>& changes);

// What the edit line of the history dialog holds.
struct EditLine
{
    QString date;
    QString amount;
    QString end;
    QString reason;
};

// The amount as stored: trimmed, "," and "원" removed, digits (full-width ones too) grouped by
// commas; empty stays empty. Throws Error(Input) with MSG_AMOUNT_DIGITS for anything else.
QString normalise_amount(const QString& text);

// Puts the edit line into the working copy as entry `no`: updates that entry (keeping its
// `registered` flag and unknown members) or appends a new one. Throws Error(Input) with the date
// parser's text, MSG_DATE_MISSING or MSG_AMOUNT_DIGITS; the working copy is then unchanged.
void put_entry(History& working, int no, const EditLine& line);

// Whether `no` names an entry of the working copy.
bool has_entry(const History& working, int no);
// Whether `no` is the highest number of the working copy (only that entry may be removed).
bool is_last(const History& working, int no);
// Removes entry `no` from the working copy (the last of that number when a file held two).
void remove_entry(History& working, int no);

// The edit line for a new entry `no`: empty date and amount; end is `default_end` for the first
// contract; the reason "설계변경" for a change.
EditLine new_line(int no, const QString& default_end);
EditLine line_of(const ContractEntry& e);

// The text of the table's first column: the label, and "  ✔반영" for a registered entry.
QString row_label(const ContractEntry& e);

} // namespace contracts
} // namespace core
