#pragma once
// "Why": how much each input's value moves the decided output's action value
// away from what the project's scenarios give on average (its Shapley value),
// a signed bar per input, largest first, and the value at which each input
// alone would change the decision. Worked out on a thread of its own from a
// copy of the network, so the window never waits for it; the same is given
// to screen readers as text.
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "files/explain.h"

namespace ks {

class CSession;

class CWhyPanel : public QWidget {
    Q_OBJECT
public:
    explicit CWhyPanel(CSession& session, QWidget* parent = nullptr);
    ~CWhyPanel() override;

    // Works out the explanation again when the inputs' values or the network
    // have changed since the last one (and the panel is shown, or held).
    void Refresh();
    // Keeps the explanation current while the panel is hidden (a slider
    // pop-up shows its input's flip point), until the returned hold goes.
    std::shared_ptr<void> Hold();
    // Where input `index` alone would change the decision, and to what, as
    // last worked out; nothing when it would not, or nothing is known yet.
    struct FlipMark {
        double value = 0.0;
        QString text;  // "Decline at 6.95"
    };
    std::optional<FlipMark> FlipOf(int index) const;
    // The rows as a screen reader gets them (also for tests).
    QString Text() const { return m_text; }
    // True while an explanation is being worked out (for tests).
    bool Busy() const;

    QSize sizeHint() const override { return {180, 220}; }

signals:
    // A new explanation is shown (a slider redraws its flip mark).
    void Explained();

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override { Refresh(); }

private:
    struct Row {
        std::string name, value, flip;
        double contribution = 0.0;
        int index = 0;            // the input's place in the project's list
        double flipValue = 0.0;   // where `flip` is not empty
    };
    struct Result {
        std::uint64_t key = 0;
        std::string decision;
        double value = 0.0, background = 0.0;
        std::vector<Row> rows;
        std::string why;  // when nothing is explained
    };
    struct Job {
        std::uint64_t key = 0;
        std::shared_ptr<const CExplainer> explainer;
        std::vector<double> x;
        std::vector<std::string> names, values, outputNames;
        std::vector<std::int32_t> outputIds;
        std::vector<std::vector<std::string>> items;  // a Descriptor List's items, per input
    };
    std::uint64_t Key() const;
    std::optional<Job> MakeJob(std::uint64_t key, std::string& why);
    static Result Work(const Job& job);
    void Start(Job job);
    void Collect();  // shows what the worker has worked out
    void Show(const Result& r);

    CSession& m_session;
    int m_holds = 0;
    std::uint64_t m_shownKey = 0, m_wantedKey = 0;
    std::uint64_t m_networkKey = 0;  // of the explainer below
    std::shared_ptr<const CExplainer> m_explainer;
    Result m_result;
    QString m_text;

    mutable std::mutex m_lock;  // guards the four below
    std::thread m_worker;
    bool m_running = false;
    std::optional<Job> m_next;     // asked for while the worker ran
    std::optional<Result> m_ready;  // worked out, not yet shown
    QTimer m_poll;  // while the worker runs: picks up what it has worked out
};

}  // namespace ks
