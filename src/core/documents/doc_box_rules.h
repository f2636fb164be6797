// The document box's rules without its window: where a site's documents are (its document folder,
// its inboxes, its earlier locations), what each list row and the status line say, the searches
// (through the whole-tree index below the document folder, a folder walk elsewhere, a zip's own
// list), and the title, date and reference of a chosen document.
#pragma once

#include <optional>
#include <vector>

#include <QDate>
#include <QString>
#include <QStringList>

#include "core/catalog/catalog.h"
#include "core/documents/doc_index.h"
#include "core/documents/docbox.h"
#include "core/duties/planner.h"
#include "core/site/store.h"

namespace core::doc_box {

using docbox::DocEntry;
using docbox::DocList;

// The list shows at most this many rows; a search outside the document folder finds at most
// search_tree's 1,000.
inline constexpr int MAX_ROWS = 3000;
// A search through an index of at least PARALLEL_FILES files filters it on up to
// MAX_SEARCH_THREADS threads.
inline constexpr size_t PARALLEL_FILES = 20000;
inline constexpr size_t MAX_SEARCH_THREADS = 8;
// The poll: every 4 s, every 0.7 s while a search waits for the index.
inline constexpr int POLL_MS = 4000;
inline constexpr int POLL_WAITING_MS = 700;
// The first poll.
inline constexpr int FIRST_POLL_MS = 1000;
// The suggested duty's title is cut to this many characters in its column.
inline constexpr int SUGGESTION_CHARS = 26;
// A memo made from a document title keeps this many characters.
inline constexpr int MEMO_CHARS = 60;

// clang-format off
inline const QString TITLE_NOTICE     = QStringLiteral("안내");
inline const QString NO_SITE          = QStringLiteral("먼저 현장을 등록해주세요.");
inline const QString STORE_NODE       = QStringLiteral("🗄 프로그램 보관함 (내보내기에 포함)");
inline const QString PREVIOUS_NODE    = QStringLiteral("🔗 예전에 지정한 위치");
inline const QString PLACEHOLDER      = QStringLiteral("…");
inline const QString HINT_NO_ROOT     = QStringLiteral("[현장 정보 수정]에서 '현장 문서 폴더'(공유폴더)를 지정하면 대분류·소분류 폴더가 여기 그대로 보입니다.");
inline const QString PICK_FOLDER      = QStringLiteral("왼쪽에서 문서를 넣을 폴더를 먼저 골라주세요.");
inline const QString PUT_TITLE        = QStringLiteral("문서 넣기");
inline const QString PUT_RUNNING      = QStringLiteral("문서 넣는 중");
inline const QString PUT_DONE_TITLE   = QStringLiteral("문서 넣기 완료");
inline const QString OPEN_TITLE       = QStringLiteral("열기");
inline const QString ONE_TO_REGISTER  = QStringLiteral("업무로 등록할 문서를 하나만 선택해주세요.");
inline const QString NEW_DOC_TITLE    = QStringLiteral("새로 받은 문서 선택 (지금 고른 폴더에 넣고 업무로 등록)");
inline const QString ONE_TO_COMPLETE  = QStringLiteral("완료 근거가 되는 문서(보낸 공문 등)를 하나 선택해주세요.");
inline const QString PICK_TO_KEEP     = QStringLiteral("내 자료함에 보관할 문서를 오른쪽 목록에서 골라주세요(여러 개 가능).");
inline const QString KEEP_TITLE       = QStringLiteral("내 자료함");
inline const QString HINT_BUTTONS     = QStringLiteral("받은 공문 → [업무로 등록](문서를 안 고르면 새 파일을 골라 지금 폴더에 넣고 등록), 보낸 공문 → [관련 업무 완료 처리]. 더블클릭하면 열립니다. 폴더의 파일은 지우거나 옮기지 않습니다.");
inline const QString SEARCH_LABEL     = QStringLiteral("검색 (선택한 폴더와 그 아래 전체)");
// clang-format on

// Where the window finds a site's documents.
struct Places
{
    QString root_dir; // the site's doc_root without surrounding blanks
    bool has_root = false; // not empty and an existing folder
    QString recv_inbox; // inbox_dir of the site for "접수문서"
    QString send_inbox; // and "발송문서"
    QStringList locations; // recv_source then send_source, existing, each once
};

// The places of a site; the two inbox folders are created when missing.
Places gather(const Site& site);
// The earlier locations: the pieces of recv_source, then of send_source, split at ";", trimmed,
// empty and missing ones dropped, each taken once in first-seen order.
QStringList previous_locations(const Site& site);

// "📁 문서함 — {name}", and "   ({root_dir})" with a document folder.
QString window_title(const Site& site, const Places& places);
// The last component of a path without trailing separators, or the whole path when that is empty.
QString last_name(const QString& path);

// Whether `folder` is the document folder or lies below it (the platform's path form).
bool lies_below(const QString& folder, const Places& places);
// A folder list's label: its path relative to the document folder when it lies below it, its last
// component otherwise.
QString list_label(const QString& folder, const Places& places);
// The status line of a list: "{base}  —  문서 {count:,}건", " (앞 3,000건만 표시)" past MAX_ROWS, and
// "  ·  하위 폴더 {n}개 — 왼쪽에서 펼쳐 보세요" with subfolders.
QString list_status(const QString& base, qint64 count, int subfolders);
// The waiting search's line.
QString waiting_text(qint64 count);
// The status line without a document folder: the hint when none is set, the connection message
// when it is set but cannot be reached; empty with a reachable folder.
QString no_root_status(const Places& places);

// The list's "날짜": the entry's date, else the local date of its mtime when not 0, as ISO; else empty.
QString date_text(const DocEntry& entry);
// The catalogue title of suggest(name); empty without a suggestion or when the catalogue lacks it.
QString suggested_title(const QString& name, const CatalogIndex& catalog);
// The list's "추천 업무": the first 26 characters of that title.
QString suggestion_text(const QString& name, const CatalogIndex& catalog);
// The list's "폴더": empty for none and for ".".
QString folder_text(const DocEntry& entry);

// The window's entries of a zip's members (index of the zip): name, path "zip|rel", date, mtime 0,
// zip, folder (the folder part of rel), and the member itself for opening.
DocList zip_entries(const QString& zip, const DocList& members);

// Whether a name matches a keyword: the keyword without ASCII spaces and lower-cased occurs in the
// name made the same way; an empty keyword matches every name.
bool name_matches(const QString& name, const QString& keyword);

// Newest first: by date (an undated entry by the local day of its mtime), then by name, both
// descending.
void sort_newest(DocList& entries);

struct Found
{
    DocList shown; // sorted newest first, at most MAX_ROWS of them
    qint64 total = 0; // all hits
};

// The hits of the index below `folder` (the folder itself and every folder under it) with
// `folder` set relative to the searched folder; without building an entry for files that do not
// match, and with only the shown ones made in full.
Found search_index(const doc_index::DocView& docs, const QString& folder, const QString& keyword);
// The matching entries of a list (a zip's), sorted; `folder` kept.
Found search_list(const DocList& entries, const QString& keyword);
// A folder outside the document folder: search_tree (at most 1,000 hits), `folder` relative, sorted.
Found search_folder(const QString& folder, const QString& keyword);
// The label of search results: "'{kw}' 검색 — {where} 아래", or "{where} — 하위 폴더까지 전체, 최신순"
// for an empty keyword.
QString search_label(const QString& keyword, const QString& where);

// What a folder shows: its subfolder names and the (name, mtime) of its files. A change of it
// makes the poll show the list again.
struct Signature
{
    QStringList subs;
    std::vector<std::pair<QString, double>> files;
    bool operator==(const Signature&) const = default;
};
Signature signature(const docbox::FolderList& list);

// A document's title (name without its last extension) and date (its date, else the local date
// of its mtime when not 0, else today).
QString doc_title(const DocEntry& entry);
QDate doc_date(const DocEntry& entry, const QDate& today);
// The entry of a file just put into a folder: name, path, peek's date and the file's mtime (0
// when it does not exist).
DocEntry file_entry(const QString& path);

// --- The two dialogs ---------------------------------------------------------------------------

// A duty of the event drop-down: "{title}  ({due_label})".
QString duty_label(const TaskDef& task);
// An open duty of the completion drop-down: "{due in fmt}  {title}".
QString open_label(const planner::Item& item);
// The memo of an event registered from a document: the title's first 60 characters.
QString event_memo(const QString& title);
// The memo of a completion by a document: "문서: " and the title's first 60 characters.
QString done_memo(const QString& title);
// "등록 완료": the duty's title, "기한: " and its deadline; then for each companion a blank line,
// "함께 등록: " and its title, and "기한: " with its deadline and its due label in parentheses.
QString registered_text(const std::vector<const TaskDef*>& duties, const QDate& base);
// "완료 처리": the duty's title and "처리일: " with the date.
QString completed_text(const planner::Item& item, const QDate& date);

// The message after "📂 이 폴더에 문서 넣기".
QString put_done_text(int added, int skipped);
// Its confirmation.
QString put_question(const QString& folder);
// Its file dialog's title.
QString put_dialog_title(const QString& folder);

} // namespace core::doc_box
