#include "core/documents/doc_index.h"

#include <charconv>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include "core/base/json_io.h"
#include "core/base/paths.h"

namespace core::doc_index {

using docbox::join;

namespace {

std::shared_ptr<DirSnapshot> make_snapshot(double mtime)
{
    auto s = std::make_shared<DirSnapshot>();
    s->mtime = mtime;
    return s;
}

void add_file(DirSnapshot& s, const QString& name, double mtime)
{
    const std::optional<QDate> date = docbox::date_of(name);
    s.files.push_back({name, mtime, date ? date->toJulianDay() : 0});
}

// --- The scan's reader pool -----------------------------------------------------------------

struct Pool
{
    std::mutex m;
    std::condition_variable work;
    std::condition_variable done;
    std::deque<QString> jobs;
    std::vector<std::pair<QString, Snapshot>> finished;
    bool stop = false;
    std::shared_ptr<const SnapshotSet> cache;
    ScanDir scan;
};

void reader(const std::shared_ptr<Pool>& pool)
{
    for (;;) {
        QString path;
        {
            std::unique_lock<std::mutex> lock(pool->m);
            pool->work.wait(lock, [&pool] { return pool->stop || !pool->jobs.empty(); });
            if (pool->stop) {
                return;
            }
            path = std::move(pool->jobs.front());
            pool->jobs.pop_front();
        }
        Snapshot snap;
        try {
            snap = pool->scan(path, pool->cache.get());
        } catch (...) {
            // A folder that cannot be read drops out, whatever the reason.
        }
        {
            std::lock_guard<std::mutex> lock(pool->m);
            if (pool->stop) {
                return;
            }
            pool->finished.emplace_back(std::move(path), std::move(snap));
        }
        pool->done.notify_one();
    }
}

// --- The cache file ---------------------------------------------------------------------------

void put_string(QByteArray& out, const QString& s)
{
    out.append('"');
    const QByteArray u = s.toUtf8();
    for (const char c : u) {
        switch (c) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char esc[8];
                std::snprintf(esc, sizeof esc, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
                out.append(esc);
            } else {
                out.append(c);
            }
        }
    }
    out.append('"');
}

// The shortest text that reads back as exactly this number: snapshot validity compares times
// for equality.
void put_number(QByteArray& out, double v)
{
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr - buf);
}

// Reads the cache file as a stream of parse events, building the snapshots as it goes: the file
// of a large folder never exists as a document tree in memory.
class CacheReader : public nlohmann::json::json_sax_t
{
public:
    using json = nlohmann::json;

    QString root;
    bool have_root = false;
    bool have_dirs = false;
    bool bad = false;
    std::shared_ptr<SnapshotSet> set = std::make_shared<SnapshotSet>();

    bool null() override
    {
        return scalar(Kind::Other);
    }
    bool boolean(bool) override
    {
        return scalar(Kind::Other);
    }
    bool number_integer(number_integer_t v) override
    {
        number_ = static_cast<double>(v);
        return scalar(Kind::Number);
    }
    bool number_unsigned(number_unsigned_t v) override
    {
        number_ = static_cast<double>(v);
        return scalar(Kind::Number);
    }
    bool number_float(number_float_t v, const string_t&) override
    {
        number_ = v;
        return scalar(Kind::Number);
    }
    bool string(string_t& v) override
    {
        text_ = QString::fromUtf8(v.data(), static_cast<qsizetype>(v.size()));
        return scalar(Kind::String);
    }
    bool binary(binary_t&) override
    {
        return scalar(Kind::Other);
    }
    bool key(string_t& k) override
    {
        key_ = k;
        if (!stack_.empty() && stack_.back() == Ctx::Dirs) {
            dir_path_ = QString::fromUtf8(k.data(), static_cast<qsizetype>(k.size()));
        }
        return true;
    }
    bool start_object(std::size_t) override
    {
        if (stack_.empty()) {
            stack_.push_back(Ctx::Top);
            return true;
        }
        switch (stack_.back()) {
        case Ctx::Top:
            if (key_ == "dirs") {
                have_dirs = true;
                stack_.push_back(Ctx::Dirs);
                return true;
            }
            return skip(key_ == "root");
        case Ctx::Dirs:
            dir_ = make_snapshot(0);
            dir_has_ = 0;
            stack_.push_back(Ctx::Dir);
            return true;
        case Ctx::Files:
            file_name_.clear();
            file_has_ = 0;
            stack_.push_back(Ctx::File);
            return true;
        case Ctx::Dir:
            return skip(key_ == "mtime" || key_ == "files" || key_ == "subs");
        case Ctx::File:
            return skip(key_ == "name" || key_ == "mtime");
        case Ctx::Subs:
            return skip(true);
        case Ctx::Skip:
            return skip(false);
        }
        return false;
    }
    bool end_object() override
    {
        const Ctx c = stack_.back();
        stack_.pop_back();
        if (c == Ctx::Dir) {
            if (dir_has_ != 7) { // mtime, files and subs
                return fail();
            }
            set->add(dir_path_, dir_);
            dir_.reset();
        } else if (c == Ctx::File) {
            if (file_has_ != 3) { // name and mtime
                return fail();
            }
            add_file(*dir_, file_name_, file_mtime_);
        }
        return true;
    }
    bool start_array(std::size_t) override
    {
        if (stack_.empty()) {
            return fail();
        }
        switch (stack_.back()) {
        case Ctx::Dir:
            if (key_ == "files") {
                dir_has_ |= 2;
                stack_.push_back(Ctx::Files);
                return true;
            }
            if (key_ == "subs") {
                dir_has_ |= 4;
                stack_.push_back(Ctx::Subs);
                return true;
            }
            return skip(key_ == "mtime");
        case Ctx::Top:
            return skip(key_ == "root" || key_ == "dirs");
        case Ctx::File:
            return skip(key_ == "name" || key_ == "mtime");
        case Ctx::Files:
        case Ctx::Subs:
        case Ctx::Dirs:
            return fail();
        case Ctx::Skip:
            return skip(false);
        }
        return false;
    }
    bool end_array() override
    {
        stack_.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override
    {
        return fail();
    }

private:
    enum class Ctx
    {
        Top,
        Dirs,
        Dir,
        Files,
        File,
        Subs,
        Skip,
    };
    enum class Kind
    {
        Number,
        String,
        Other,
    };

    bool fail()
    {
        bad = true;
        return false;
    }

    // A nested value where none is expected: wrong when the member must be something else,
    // otherwise an unknown member that is passed over.
    bool skip(bool wrong)
    {
        if (wrong) {
            return fail();
        }
        stack_.push_back(Ctx::Skip);
        return true;
    }

    bool scalar(Kind kind)
    {
        if (stack_.empty()) {
            return fail(); // the document is no object
        }
        switch (stack_.back()) {
        case Ctx::Top:
            if (key_ == "root") {
                if (kind != Kind::String) {
                    return fail();
                }
                root = text_;
                have_root = true;
            } else if (key_ == "dirs") {
                return fail();
            }
            return true;
        case Ctx::Dirs:
        case Ctx::Files:
            return fail();
        case Ctx::Dir:
            if (key_ == "mtime") {
                if (kind != Kind::Number) {
                    return fail();
                }
                dir_->mtime = number_;
                dir_has_ |= 1;
            } else if (key_ == "files" || key_ == "subs") {
                return fail();
            }
            return true;
        case Ctx::File:
            if (key_ == "name") {
                if (kind != Kind::String) {
                    return fail();
                }
                file_name_ = text_;
                file_has_ |= 1;
            } else if (key_ == "mtime") {
                if (kind != Kind::Number) {
                    return fail();
                }
                file_mtime_ = number_;
                file_has_ |= 2;
            }
            return true;
        case Ctx::Subs:
            if (kind != Kind::String) {
                return fail();
            }
            dir_->subs << text_;
            return true;
        case Ctx::Skip:
            return true;
        }
        return false;
    }

    std::vector<Ctx> stack_;
    std::string key_;
    QString text_;
    double number_ = 0;
    QString dir_path_;
    std::shared_ptr<DirSnapshot> dir_;
    int dir_has_ = 0;
    QString file_name_;
    double file_mtime_ = 0;
    int file_has_ = 0;
};

} // namespace

// --- SnapshotSet and DocView ------------------------------------------------------------------

DocEntry entry_of(const QString& folder, const FileSnap& file)
{
    DocEntry d;
    d.rel = file.name;
    d.name = file.name;
    d.title = docbox::title_of(file.name);
    if (file.day) {
        d.date = QDate::fromJulianDay(file.day);
    }
    d.path = join(folder, file.name);
    d.mtime = file.mtime;
    return d;
}

Snapshot SnapshotSet::find(const QString& path) const
{
    const auto it = where_.constFind(path);
    return it == where_.cend() ? nullptr : items_[*it].second;
}

void SnapshotSet::add(const QString& path, Snapshot snapshot)
{
    const auto it = where_.constFind(path);
    if (it != where_.cend()) {
        files_ -= items_[*it].second->files.size();
        files_ += snapshot->files.size();
        items_[*it].second = std::move(snapshot);
        return;
    }
    files_ += snapshot->files.size();
    where_.insert(path, items_.size());
    items_.emplace_back(path, std::move(snapshot));
}

DocView::const_iterator::const_iterator(const std::vector<SnapshotSet::Item>* items, size_t dir, size_t file)
    : items_(items)
    , dir_(dir)
    , file_(file)
{
    settle();
}

void DocView::const_iterator::settle()
{
    while (items_ && dir_ < items_->size() && file_ >= (*items_)[dir_].second->files.size()) {
        ++dir_;
        file_ = 0;
    }
}

DocView::const_iterator::reference DocView::const_iterator::operator*() const
{
    const SnapshotSet::Item& item = (*items_)[dir_];
    current_ = entry_of(item.first, item.second->files[file_]);
    return current_;
}

DocView::const_iterator& DocView::const_iterator::operator++()
{
    ++file_;
    settle();
    return *this;
}

DocView::const_iterator DocView::const_iterator::operator++(int)
{
    const_iterator before = *this;
    ++*this;
    return before;
}

DocView::DocView(std::shared_ptr<const SnapshotSet> dirs)
    : dirs_(std::move(dirs))
{
}

size_t DocView::size() const
{
    return dirs_ ? dirs_->file_count() : 0;
}

DocView::const_iterator DocView::begin() const
{
    return dirs_ ? const_iterator(&dirs_->items(), 0, 0) : const_iterator();
}

DocView::const_iterator DocView::end() const
{
    return dirs_ ? const_iterator(&dirs_->items(), dirs_->items().size(), 0) : const_iterator();
}

std::vector<DocEntry> DocView::to_vector() const
{
    std::vector<DocEntry> out;
    out.reserve(size());
    for (const DocEntry& d : *this) {
        out.push_back(d);
    }
    return out;
}

// --- Scanning -----------------------------------------------------------------------------------

Snapshot _scan_dir(const QString& path, const SnapshotSet* cache)
{
    const std::optional<double> mtime = docbox::folder_mtime(path);
    if (!mtime) {
        return nullptr;
    }
    if (cache) {
        if (Snapshot known = cache->find(path); known && known->mtime == *mtime) {
            return known;
        }
    }
    const std::optional<docbox::FolderRead> read = docbox::read_folder(path, true);
    if (!read) {
        return nullptr;
    }
    std::shared_ptr<DirSnapshot> s = make_snapshot(*mtime);
    s->files.reserve(read->files.size());
    for (const docbox::FolderRead::File& f : read->files) {
        if (docbox::_is_doc(f.name, true)) {
            add_file(*s, f.name, f.mtime);
        }
    }
    for (const QString& d : read->dirs) {
        if (docbox::is_entered(d)) {
            s->subs << d;
        }
    }
    return s;
}

std::optional<ScanResult> scan_tree(const QString& root,
                                    std::shared_ptr<const SnapshotSet> cache,
                                    const std::function<void(qint64)>& progress,
                                    const std::function<bool()>& cancel,
                                    int workers,
                                    const ScanDir& scan_dir)
{
    auto pool = std::make_shared<Pool>();
    pool->cache = cache ? std::move(cache) : std::make_shared<const SnapshotSet>();
    pool->scan = scan_dir;
    pool->jobs.push_back(root);
    // Detached: a reader busy with a slow network folder must not hold the program at its end.
    const auto end_pool = [&pool] {
        {
            std::lock_guard<std::mutex> lock(pool->m);
            pool->stop = true;
            pool->jobs.clear();
        }
        pool->work.notify_all();
    };
    try {
        for (int i = 0; i < std::max(workers, 1); ++i) {
            std::thread([pool] { reader(pool); }).detach();
        }
    } catch (...) {
        end_pool();
        throw;
    }

    auto set = std::make_shared<SnapshotSet>();
    size_t pending = 1;
    qint64 total = 0;
    std::vector<std::pair<QString, Snapshot>> got;
    std::vector<QString> next;
    while (pending > 0) {
        if (cancel && cancel()) {
            end_pool();
            return std::nullopt;
        }
        got.clear();
        {
            // The readers hand finished folders over through this queue; nothing walks the
            // folders still pending.
            std::unique_lock<std::mutex> lock(pool->m);
            pool->done.wait_for(lock, std::chrono::milliseconds(WAIT_MS), [&pool] { return !pool->finished.empty(); });
            got.swap(pool->finished);
        }
        next.clear();
        for (auto& [path, snap] : got) {
            --pending;
            if (!snap) {
                continue;
            }
            total += static_cast<qint64>(snap->files.size());
            for (const QString& sub : snap->subs) {
                next.push_back(join(path, sub));
            }
            set->add(path, std::move(snap));
        }
        if (!next.empty()) {
            {
                std::lock_guard<std::mutex> lock(pool->m);
                for (QString& n : next) {
                    pool->jobs.push_back(std::move(n));
                }
            }
            pending += next.size();
            pool->work.notify_all();
        }
        if (progress) {
            progress(total);
        }
    }
    end_pool();
    return ScanResult{DocView(set), set};
}

DocView docs_from_dirs(std::shared_ptr<const SnapshotSet> dirs)
{
    return DocView(std::move(dirs));
}

// --- The cache file ---------------------------------------------------------------------------

QString cache_path(const QString& root)
{
    const QByteArray digest
        = QCryptographicHash::hash(docbox::path_form(root).toUtf8(), QCryptographicHash::Md5).toHex().left(16);
    return paths::user_dir() + QStringLiteral("/색인/") + QString::fromLatin1(digest) + QStringLiteral(".json");
}

QByteArray cache_text(const QString& root, const SnapshotSet& dirs)
{
    QByteArray out;
    out.reserve(static_cast<qsizetype>(dirs.file_count() * 64 + dirs.size() * 96 + 256));
    out.append("{\"root\":");
    put_string(out, docbox::path_form(root));
    out.append(",\"dirs\":{");
    bool first_dir = true;
    for (const auto& [path, snap] : dirs.items()) {
        if (!first_dir) {
            out.append(',');
        }
        first_dir = false;
        put_string(out, path);
        out.append(":{\"mtime\":");
        put_number(out, snap->mtime);
        out.append(",\"files\":[");
        bool first = true;
        for (const FileSnap& f : snap->files) {
            out.append(first ? "{\"name\":" : ",{\"name\":");
            first = false;
            put_string(out, f.name);
            out.append(",\"mtime\":");
            put_number(out, f.mtime);
            out.append('}');
        }
        out.append("],\"subs\":[");
        first = true;
        for (const QString& s : snap->subs) {
            if (!first) {
                out.append(',');
            }
            first = false;
            put_string(out, s);
        }
        out.append("]}");
    }
    out.append("}}");
    return out;
}

std::shared_ptr<const SnapshotSet> load_index_cache(const QString& root)
{
    static const auto empty = std::make_shared<const SnapshotSet>();
    QFile f(cache_path(root));
    if (!f.open(QIODevice::ReadOnly)) {
        return empty;
    }
    const QByteArray text = f.readAll();
    f.close();
    CacheReader reader;
    const bool parsed = nlohmann::json::sax_parse(text.constBegin(), text.constEnd(), &reader);
    if (!parsed || reader.bad || !reader.have_root || !reader.have_dirs || reader.root != docbox::path_form(root)) {
        return empty;
    }
    return reader.set;
}

void save_index_cache(const QString& root, const SnapshotSet& dirs)
{
    try {
        json_io::write_atomic(cache_path(root), cache_text(root, dirs));
    } catch (...) {
        // A cache that cannot be written stays as it was.
    }
}

// --- Build state --------------------------------------------------------------------------------

IndexState::IndexState(QString root)
    : root_(std::move(root))
{
}

std::optional<DocView> IndexState::docs() const
{
    std::lock_guard<std::mutex> lock(lock_);
    return docs_;
}

void IndexState::set_docs(DocView docs)
{
    std::lock_guard<std::mutex> lock(lock_);
    docs_ = std::move(docs);
}

std::shared_ptr<const SnapshotSet> IndexState::dirs() const
{
    std::lock_guard<std::mutex> lock(lock_);
    return dirs_;
}

void IndexState::set_dirs(std::shared_ptr<const SnapshotSet> dirs)
{
    std::lock_guard<std::mutex> lock(lock_);
    dirs_ = std::move(dirs);
}

bool build_due(const IndexState& state, bool force, double now)
{
    if (state.building) {
        return false;
    }
    if (force) {
        return true;
    }
    if (state.stopped) {
        return false;
    }
    return !(state.docs() && now - state.at < FRESH_SECONDS);
}

void run_build(IndexState& state, const std::function<double()>& now, const ScanDir& scan_dir)
{
    // Without a readable root the list known so far stays, and the count says how long it is.
    const auto keep_known = [&state] {
        if (const std::optional<DocView> known = state.docs()) {
            state.count = static_cast<qint64>(known->size());
        }
    };
    try {
        if (!state.dirs()) {
            std::shared_ptr<const SnapshotSet> loaded = load_index_cache(state.root());
            state.set_dirs(loaded);
            // Searches work on the last run's index while the folder is read again.
            if (!loaded->empty() && !state.docs()) {
                state.set_docs(docs_from_dirs(loaded));
            }
        }
        if (!QFileInfo(state.root()).isDir()) {
            keep_known(); // unreachable
        } else {
            std::optional<ScanResult> r = scan_tree(
                state.root(), state.dirs(), [&state](qint64 n) { state.count = n; },
                [&state] { return state.cancel.load(); }, WORKERS, scan_dir);
            if (!r) {
                state.stopped = true;
            } else if (!r->dirs->find(state.root())) {
                // The root was there at the first look but could not be read itself (the share
                // went away meanwhile, or it refuses its listing): that is no tree of no files,
                // and must neither replace the list and its cache nor be told as read.
                keep_known();
            } else {
                state.set_docs(r->docs);
                state.set_dirs(r->dirs);
                state.count = static_cast<qint64>(r->docs.size());
                save_index_cache(state.root(), *r->dirs);
            }
        }
    } catch (...) {
        // A failed build leaves the earlier list; the next tick tries again.
    }
    state.at = now();
    state.building = false;
}

double now_seconds()
{
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

Indexes::Indexes(std::function<double()> clock)
    : clock_(std::move(clock))
{
}

Indexes::~Indexes()
{
    stop_all();
}

std::shared_ptr<IndexState> Indexes::doc_index(const QString& root)
{
    const QString key = docbox::path_form(root);
    auto it = states_.find(key);
    if (it == states_.end()) {
        it = states_.insert(key, std::make_shared<IndexState>(root));
    }
    return *it;
}

std::shared_ptr<IndexState> Indexes::start(const QString& root, bool force)
{
    std::shared_ptr<IndexState> state = doc_index(root);
    if (!build_due(*state, force, clock_())) {
        return state;
    }
    // Set here, before the thread exists, so a second request meanwhile sees the build.
    state->building = true;
    state->cancel = false;
    state->stopped = false;
    state->count = 0;
    try {
        std::thread([state, clock = clock_] { run_build(*state, clock); }).detach();
    } catch (...) {
        state->building = false;
    }
    return state;
}

std::vector<std::shared_ptr<IndexState>> Indexes::running() const
{
    std::vector<std::shared_ptr<IndexState>> out;
    for (const std::shared_ptr<IndexState>& s : states_) {
        if (s->building) {
            out.push_back(s);
        }
    }
    return out;
}

void Indexes::stop_all()
{
    for (const std::shared_ptr<IndexState>& s : states_) {
        if (s->building) {
            s->cancel = true;
        }
    }
}

bool folder_changed(const QString& before, const QString& after)
{
    const QString now = after.trimmed();
    return !now.isEmpty() && docbox::path_form(now) != docbox::path_form(before.trimmed());
}

// --- What the main window shows of the builds --------------------------------------------------

namespace {

// clang-format off
const QString STATUS_STOPPING  = QStringLiteral("⏳ 멈추는 중…");
const QString STATUS_READING   = QStringLiteral("⏳ 현장 문서 폴더 읽는 중… 파일 %1개 — 그동안 프로그램은 그대로 쓰실 수 있습니다");
const QString HEAD_READING     = QStringLiteral("⏳ 현장 문서 폴더를 읽는 중입니다");
const QString TEXT_READING     = QStringLiteral("처음에는 폴더 전체를 읽느라 파일 수와 네트워크 속도에 따라 몇 분 걸릴 수 있습니다.\n"
                                                "그동안에도 프로그램은 그대로 쓰실 수 있습니다. (다음부터는 켤 때 뒤에서 조용히 읽어 둡니다)");
const QString COUNT_STOPPING   = QStringLiteral("멈추는 중…");
const QString COUNT_READING    = QStringLiteral("파일 %1개 읽음");
const QString HEAD_STOPPED     = QStringLiteral("■ 읽기를 중지했습니다");
const QString COUNT_STOPPED    = QStringLiteral("파일 %1개까지 읽고 멈췄습니다.");
const QString TEXT_STOPPED     = QStringLiteral("📁 문서함에서 폴더를 눌러 보는 것은 그대로 됩니다(검색만 전체가 안 됨).\n"
                                                "다시 읽으려면 [현장 정보 수정]에서 저장하거나 프로그램을 다시 켜세요.");
const QString HEAD_FAILED      = QStringLiteral("⚠ 폴더를 읽지 못했습니다");
const QString TEXT_FAILED      = QStringLiteral("네트워크(공유폴더) 연결을 확인해주세요.");
const QString HEAD_DONE        = QStringLiteral("✔ 읽기 완료");
const QString COUNT_DONE       = QStringLiteral("파일 %1개");
const QString TEXT_DONE        = QStringLiteral("이제 📁 문서함에서 바로 검색됩니다.");
// clang-format on

} // namespace

QString group_digits(qint64 n)
{
    static const QLocale grouped(QLocale::English, QLocale::UnitedStates);
    return grouped.toString(n);
}

QString status_text(const std::vector<std::shared_ptr<IndexState>>& running)
{
    if (running.empty()) {
        return {};
    }
    qint64 n = 0;
    for (const std::shared_ptr<IndexState>& s : running) {
        if (s->cancel) {
            return STATUS_STOPPING;
        }
        n += s->count;
    }
    return STATUS_READING.arg(group_digits(n));
}

NoticeText notice_text(const IndexState& state)
{
    NoticeText t;
    t.path = state.root();
    const QString count = group_digits(state.count);
    if (state.building) {
        t.heading = HEAD_READING;
        t.explanation = TEXT_READING;
        t.count = state.cancel ? COUNT_STOPPING : COUNT_READING.arg(count);
        return t;
    }
    t.ended = true;
    if (state.stopped) {
        t.heading = HEAD_STOPPED;
        t.count = COUNT_STOPPED.arg(count);
        t.explanation = TEXT_STOPPED;
    } else if (!state.docs()) {
        t.heading = HEAD_FAILED;
        t.explanation = TEXT_FAILED;
    } else {
        t.heading = HEAD_DONE;
        t.count = COUNT_DONE.arg(count);
        t.explanation = TEXT_DONE;
    }
    return t;
}

} // namespace core::doc_index
