#pragma once
// "Scenario Properties": one scenario's name and stored values, and the
// target output for it or for the whole selection; and the slider pop-up
// that sets one input's value.
#include <QDialog>
#include <QTimer>
#include <functional>
#include <optional>

class QComboBox;
class QLineEdit;
class QSlider;
class QTreeWidget;

namespace ks {

class CProject;
class CScenario;
class CVariable;

class CdlgScenario : public QDialog {
    Q_OBJECT
public:
    CdlgScenario(CProject& project, CScenario& scenario, int selectionCount, QWidget* parent = nullptr);
    void accept() override;

    std::int32_t m_iTargetID;
    std::string m_name;
    QLineEdit *nameBox, *countBox;
    QTreeWidget* profile;
    QComboBox* target;
};

class CdlgSliderInput : public QDialog {
    Q_OBJECT
public:
    // setValue gives the input a value: after every move, and with the opening
    // value again on Escape (restoring true). The dialog itself changes nothing.
    using Setter = std::function<void(double value, bool restoring)>;
    CdlgSliderInput(const CVariable& input, Setter setValue, QWidget* parent = nullptr);
    void reject() override;  // Escape: the opening value comes back
    // The input's value at a slider position, and the position of a value.
    double ValueAt(int position) const;
    int PositionOf(double value) const;

    QSlider* slider;
    int m_idleTicks = 0;
    // Where the input alone would change the decision (its value and what
    // it would become), marked on the track; asked again as the value moves.
    struct Mark {
        double value = 0.0;
        QString text;
    };
    std::function<std::optional<Mark>()> flipMark;
    // Says the flip point to screen readers and redraws its mark.
    void UpdateMark();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    static constexpr int kFineSteps = 1000;
    bool Fine() const;  // a Ranged Double: positions are steps of its range
    void OnTick();
    const CVariable& m_input;
    double m_openingValue;
    Setter m_setValue;
    QTimer m_timer;  // timer 12
};

}  // namespace ks
