/*
 * Explains the network's decision for the current inputs by each input's contribution against a
 * baseline over sampled scenarios. Refresh hashes the inputs and network into a key. When the key
 * changes, Refresh builds a Job under the session lock, and Start runs it on a worker thread. The
 * worker posts its Result under m_lock, and a 20 ms timer on the GUI thread collects it, shows it
 * as text and accessible description, and paints bars. Results whose key is no longer wanted are
 * dropped. The explainer is shared between jobs and rebuilt only when the network or the scenario
 * count changes.
 */
#include "ui/why_panel.h"

#include <QAccessible>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "model/project.h"
#include "model/text.h"
#include "session/session.h"

namespace ks {

namespace {

// Scenarios the explanation compares with, evenly spread over the list: the
// mean over them is the baseline, and their number bounds the work.
constexpr std::size_t kBackgroundCases = 100;

// Settings that keep an explanation within a fraction of a second: exact up
// to ten inputs, sampled beyond.
ExplainSettings PanelSettings() {
    ExplainSettings s;
    s.exactUpTo = 10;
    s.targetError = 0.02;
    s.maxSamples = 20000;
    return s;
}

// Combining is order-dependent, so the same values in another order give a different key.
std::uint64_t Mix(std::uint64_t h, std::uint64_t v) {
    h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return h;
}

// Returns the value's raw bits, so the key changes on any change in the exact double.
std::uint64_t Bits(double d) {
    std::uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

// The network's structure and weights.
std::uint64_t NetworkKey(const CReceptorMgr& m) {
    // The structure version seeds the hash, and the weights are folded in connection order.
    std::uint64_t h = m.m_structureVersion;
    for (const auto& c : m.m_connections) h = Mix(h, Bits(c->Weight()));
    return h;
}

}  // namespace

// The timer only collects results. Start starts it, and Collect stops it once the worker is idle.
CWhyPanel::CWhyPanel(CSession& session, QWidget* parent) : QWidget(parent), m_session(session) {
    setAccessibleName("Why");
    setMinimumHeight(140);
    setToolTip("How far each input's value moves the decided output from what the project's scenarios give on "
               "average, largest first; and where that input alone would change the decision");
    m_text = "Nothing to explain yet.";
    setAccessibleDescription(m_text);
    connect(&m_poll, &QTimer::timeout, this, [this] { Collect(); });
}

// Drops any queued job so the worker stops after its current one. The thread is moved out under
// the lock but joined outside it, because the worker needs m_lock to post its result.
CWhyPanel::~CWhyPanel() {
    std::thread worker;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_next.reset();
        worker = std::move(m_worker);
    }
    if (worker.joinable()) worker.join();
}

bool CWhyPanel::Busy() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_running;
}

// The inputs' values and the network (its structure and weights): what an explanation depends on.
std::uint64_t CWhyPanel::Key() const {
    // The key is read under the session lock. Open and closed projects seed it differently, so
    // closing a project changes the key.
    return m_session.Locked([&] {
        const CProject& p = m_session.Project();
        std::uint64_t h = p.m_bOpen ? 1 : 2;
        for (const auto& v : p.m_inputs.m_items) h = Mix(h, Bits(v->m_dValue));
        if (const CReceptorMgr* m = p.Model()) h = Mix(h, NetworkKey(*m));
        return h;
    });
}

// Returns no job, with the reason in why, when there is nothing to explain.
std::optional<CWhyPanel::Job> CWhyPanel::MakeJob(std::uint64_t key, std::string& why) {
    return m_session.Locked([&]() -> std::optional<Job> {
        CProject& p = m_session.Project();
        if (!p.m_bOpen || !p.Model() || p.m_inputs.Count() == 0) {
            why = "Nothing to explain: the project has no network with inputs yet.";
            return std::nullopt;
        }
        CScenarioMgr* sm = p.Scenarios();
        if (!sm || sm->Count() == 0) {
            why = "Nothing to explain against: the project has no scenarios yet.";
            return std::nullopt;
        }
        Job job;
        job.key = key;
        // Each input gets an entry in items, empty unless it is a descriptor list, so every job
        // vector lines up with the input index.
        for (const auto& v : p.m_inputs.m_items) {
            job.x.push_back(v->m_dValue);
            job.names.push_back(v->m_name);
            job.values.push_back(v->ValueText());
            std::vector<std::string> items;
            if (v->m_iType == kDescriptorList)
                for (const auto& item : v->m_items) items.push_back(item->text);
            job.items.push_back(items);
        }
        for (const auto& o : p.m_outputs.m_items) {
            job.outputIds.push_back(o->m_ID);
            job.outputNames.push_back(o->m_name);
        }
        // The network changes less often than the inputs: its copy is kept until it does.
        const std::uint64_t network = Mix(NetworkKey(*p.Model()), static_cast<std::uint64_t>(sm->Count()));
        if (!m_explainer || network != m_networkKey) {
            std::vector<std::vector<double>> background;
            // The step is the scenario count divided by 100, at least 1. For example, 250
            // scenarios give step 2 and take scenarios 0, 2, and so on up to 198, which is 100
            // cases. 50 scenarios give step 1 and take all 50.
            const std::size_t n = static_cast<std::size_t>(sm->Count()), step = std::max<std::size_t>(n / kBackgroundCases, 1);
            for (std::size_t i = 0; i < n && background.size() < kBackgroundCases; i += step)
                background.push_back(ScenarioInputs(p, *sm->Scenarios()[i]));
            // A job already running keeps the old explainer alive through its own shared pointer.
            m_explainer = std::make_shared<const CExplainer>(p, std::move(background));
            m_networkKey = network;
        }
        // This is checked on every job, since a cached explainer keeps its refusal.
        if (!m_explainer->Refusal().empty()) {
            why = "Nothing to explain: " + m_explainer->Refusal() + ".";
            return std::nullopt;
        }
        job.explainer = m_explainer;
        return job;
    });
}

// Runs on the worker thread and reads only the job's copies, never the project.
CWhyPanel::Result CWhyPanel::Work(const Job& job) {
    Result r;
    r.key = job.key;
    const Explanation e = job.explainer->Explain(job.x, PanelSettings());
    auto outputName = [&](std::int32_t id) {
        for (std::size_t i = 0; i < job.outputIds.size(); ++i)
            if (job.outputIds[i] == id) return job.outputNames[i];
        return std::string("no decision");
    };
    // A negative action means no output was decided, so there are no rows.
    if (e.action < 0) {
        r.why = "The network decides nothing for these inputs.";
        return r;
    }
    r.decision = outputName(e.decision);
    r.value = e.value;
    r.background = e.backgroundValue;
    for (std::size_t i = 0; i < job.x.size(); ++i) {
        // The row keeps the input's position in index, so FlipOf can find it after the sort.
        Row row{job.names[i], job.values[i], {}, e.contributions[i], static_cast<int>(i), 0.0};
        if (i < e.flips.size() && e.flips[i].found) {
            const Explanation::Flip& f = e.flips[i];
            // For a descriptor list the flip value is rounded to an item index. For example, 2.0
            // names the third item. An index past the list, or any other input, is shown as a
            // number.
            const auto item = static_cast<std::size_t>(std::llround(f.value));
            const std::string at = !job.items[i].empty() && item < job.items[i].size() ? job.items[i][item] : Format("%.3g", f.value);
            row.flip = outputName(f.decision) + " at " + at;
            row.flipValue = f.value;
        }
        r.rows.push_back(row);
    }
    // Rows are ordered by magnitude, largest first, and equal magnitudes keep the inputs' order.
    std::stable_sort(r.rows.begin(), r.rows.end(),
                     [](const Row& a, const Row& b) { return std::fabs(a.contribution) > std::fabs(b.contribution); });
    return r;
}

// While a job runs, only the latest queued job is kept; earlier queued ones are replaced.
void CWhyPanel::Start(Job job) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_running) {
        m_next = std::move(job);  // the latest wins; the one running finishes first
        return;
    }
    // A previous worker has finished by now, but it must be joined before m_worker is reassigned.
    if (m_worker.joinable()) m_worker.join();
    m_running = true;
    // The result goes back through the lock, picked up by the poll on this thread.
    m_worker = std::thread([this, job = std::move(job)]() mutable {
        for (;;) {
            Result r = Work(job);
            std::lock_guard<std::mutex> hold(m_lock);
            m_ready = std::move(r);
            if (!m_next) {
                m_running = false;
                return;
            }
            job = std::move(*m_next);
            m_next.reset();
        }
    });
    m_poll.start(20);
}

// The result and the running flag are taken together, so a result posted just before the worker
// stops is still shown. Show runs outside the lock.
void CWhyPanel::Collect() {
    std::optional<Result> ready;
    bool running = false;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        ready = std::move(m_ready);
        m_ready.reset();
        running = m_running;
    }
    if (!running) m_poll.stop();
    if (ready) Show(*ready);
}

// While any returned token lives, Refresh works even when the panel is hidden. The QPointer makes
// a token released after the panel is destroyed do nothing.
std::shared_ptr<void> CWhyPanel::Hold() {
    ++m_holds;
    QPointer<CWhyPanel> self(this);
    return std::shared_ptr<void>(nullptr, [self](void*) {
        if (self) --self->m_holds;
    });
}

std::optional<CWhyPanel::FlipMark> CWhyPanel::FlipOf(int index) const {
    // Flip marks come only from a result for the inputs currently wanted.
    if (m_shownKey != m_wantedKey) return std::nullopt;  // the inputs have moved on
    for (const Row& row : m_result.rows)
        if (row.index == index && !row.flip.empty()) return FlipMark{row.flipValue, QString::fromStdString(row.flip)};
    return std::nullopt;
}

// A hidden panel with no holds does nothing. An unchanged key returns early, so repeated calls
// cost only the hash.
void CWhyPanel::Refresh() {
    if (!isVisible() && m_holds == 0) return;
    const std::uint64_t key = Key();
    if (key == m_wantedKey) return;
    m_wantedKey = key;
    std::string why;
    std::optional<Job> job = MakeJob(key, why);
    // Without a job, the reason is shown at once and no thread is started.
    if (!job) {
        Result r;
        r.key = key;
        r.why = why;
        Show(r);
        return;
    }
    Start(std::move(*job));
}

void CWhyPanel::Show(const Result& r) {
    // A result for an older key is dropped, and the panel keeps showing its last one.
    if (r.key != m_wantedKey) return;  // inputs moved on since: the next result is on its way
    m_result = r;
    m_shownKey = r.key;
    QString text;
    if (!r.why.empty()) {
        text = QString::fromStdString(r.why);
    } else {
        text = QString::fromStdString(Format("Decided %s: %.3f, against %.3f on average over the scenarios.",
                                             r.decision.c_str(), r.value, r.background));
        for (const Row& row : r.rows) {
            text += QString::fromStdString(Format("\n%s = %s: %+.3f", row.name.c_str(), row.value.c_str(), row.contribution));
            if (!row.flip.empty()) text += QString::fromStdString("; alone it would change the decision to " + row.flip);
        }
    }
    m_text = text;
    setAccessibleDescription(text);
    // Tells screen readers that the description changed.
    QAccessibleEvent changed(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&changed);
    update();
    emit Explained();
}

void CWhyPanel::paintEvent(QPaintEvent*) {
    QPainter g(this);
    const QFontMetrics fm(font());
    const int line = fm.height();
    int y = 0;
    g.setPen(palette().color(QPalette::WindowText));
    const QRect area = rect().adjusted(2, 2, -2, -2);
    // A reason or an empty result shows only the first line of the text.
    if (!m_result.why.empty() || m_result.rows.empty()) {
        g.drawText(area, Qt::TextWordWrap, m_text.section('\n', 0, 0));
        return;
    }
    const QString head = QString::fromStdString("Why " + m_result.decision + ":");
    g.drawText(area.left(), area.top() + fm.ascent(), fm.elidedText(head, Qt::ElideRight, area.width()));
    y = area.top() + line + 2;
    double largest = 0.0;
    for (const Row& row : m_result.rows) largest = std::max(largest, std::fabs(row.contribution));
    const int mid = area.left() + area.width() / 2, half = area.width() / 2 - 2;
    std::size_t shown = 0;
    QFont small = font();
    small.setPointSizeF(std::max(6.0, small.pointSizeF() - 1.5));
    const QFontMetrics sm(small);
    for (const Row& row : m_result.rows) {
        // Each row takes a line for the name, half a line for the bar plus padding, and a small
        // line if it has a flip.
        const int height = line + line / 2 + 4 + (row.flip.empty() ? 0 : sm.height());
        // Stops when the row and a line for the remainder note would not fit. A row that is the
        // last one left is still drawn, since the note would need as much room.
        if (y + height + line > area.bottom() && shown + 1 < m_result.rows.size()) break;
        // The name, elided to leave room for the figure at the right.
        const QString figure = QString::fromStdString(Format("%+.3f", row.contribution));
        const int figureWidth = fm.horizontalAdvance(figure);
        g.setPen(palette().color(QPalette::WindowText));
        g.drawText(area.left(), y + fm.ascent(),
                   fm.elidedText(QString::fromStdString(row.name), Qt::ElideRight, area.width() - figureWidth - 6));
        g.drawText(area.right() - figureWidth, y + fm.ascent(), figure);
        y += line;
        // The largest contribution fills half the width. For example, with half at 100, a largest
        // of 0.4 and a row of 0.1, the bar is 25 px.
        const int w = largest > 0 ? static_cast<int>(std::lround(half * std::fabs(row.contribution) / largest)) : 0;
        // Positive contributions grow right of the middle and negative ones left.
        const QRect bar = row.contribution >= 0 ? QRect(mid, y + 1, w, line / 2) : QRect(mid - w, y + 1, w, line / 2);
        g.fillRect(bar, row.contribution >= 0 ? QColor(0x2E, 0x8B, 0x3E) : QColor(0xC0, 0x39, 0x2B));
        g.setPen(palette().color(QPalette::Mid));
        g.drawLine(mid, y, mid, y + line / 2 + 2);
        y += line / 2 + 4;
        if (!row.flip.empty()) {  // where this input alone would change the decision
            g.setFont(small);
            g.setPen(palette().color(QPalette::PlaceholderText));
            g.drawText(area.left() + 6, y + sm.ascent(),
                       sm.elidedText(QString::fromStdString("\xe2\x86\x92 " + row.flip), Qt::ElideRight, area.width() - 6));
            g.setFont(font());
            y += sm.height();
        }
        y += 2;
        ++shown;
    }
    // Counts the rows that did not fit.
    if (shown < m_result.rows.size()) {
        g.setPen(palette().color(QPalette::WindowText));
        g.drawText(area.left(), y + fm.ascent(),
                   QString("and %1 more, smaller").arg(static_cast<int>(m_result.rows.size() - shown)));
    }
}

}  // namespace ks
